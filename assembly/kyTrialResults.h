#pragma once
// The results a calculation leaves in the scene, kept before a run over
// trial inputs (an arrangement tried, a gap cloud verified or modulated,
// forces perturbed) and put back when the run ends having left the
// calculation's inputs as they were: the contact nodes and sub-areas with
// their results, the holes' gaps, the largest gap, the monitor values, the
// nets whose results are current with the stamp of the results
// (kyCalcNetSet::resultsStamp), the outcome of the last solve, what the
// solves left in the problem set (kySolveState: the problems' solutions and
// active sets, which the contact bulk data and the force computations read)
// and what the results were calculated for (kyContactModel::CalculatedFor).
// The view, the result tables, the exports, the clamps' and probes' values
// and the calculation indicator then show what they showed before the run.
//
// Whether the inputs are as they were is told by the fingerprint of what a
// solve reads (kyContactModel::calculationInputDigest).

#include "calculation/kyComplexNode.h"
#include "calculation/kyContactModel.h"
#include "calculation/kySubArea.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class kyNetScene;
class kySolveState;

class kyTrialResults
{
public:
    explicit kyTrialResults(const kyNetScene& scene);

    // When the scene's inputs are those it had when the results were kept,
    // puts the results and what they were calculated for back and returns
    // true;
    // otherwise (or when the scene's nodes, sub-areas or holes changed in
    // number, or its problem set or problems were replaced) marks the
    // calculation outdated and returns false. Either way
    // the indicator shows the flag at once, also inside a run of solves
    // (whose solves are over when a run ends).
    bool restore(kyNetScene& scene) const;
    // Whether the scene's inputs are those it had when the results were kept.
    bool inputsAsKept(const kyNetScene& scene) const;
    bool wasOutdated() const { return m_outdated; }

private:
    QByteArray m_digest;
    bool m_outdated = true;
    kyContactModel::CalculatedFor m_calculatedFor;
    QVector<kyComplexNode> m_nodes;
    QVector<kySubArea> m_subAreas;
    QVector<float> m_holeGaps;
    float m_lastMaxGap = 0.0f;
    QVector<QVector<float>> m_monitorValues;
    QVector<int> m_currentNets;
    quint64 m_resultsStamp = 0;
    int m_lastStatus = 0;
    QString m_lastMessage;
    QStringList m_unattached;
    // Null when the scene had no problem set.
    std::shared_ptr<const kySolveState> m_solves;
};
