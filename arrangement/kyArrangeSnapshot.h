#pragma once
// What an arrangement run may change in the scene, kept before the run: the
// current stage's terms (copies) with their friction records, the initial
// gaps of the sub-areas and the stored maximum gap. restore() gives the
// scene back exactly as it was, whatever the run did to the stage, so that a
// stopped or failed run leaves no trace and a complete one is installed as
// one undo step from the state before it. The calculation's results are
// kept too, for a run that ends having changed nothing.

#include "assembly/kyTrialResults.h"
#include "calculation/kyFrictionRecord.h"

#include <QVector>

class kyNetScene;
class kyThroughConnectionTerm;

class kyArrangeSnapshot
{
public:
    explicit kyArrangeSnapshot(const kyNetScene& scene);
    ~kyArrangeSnapshot();
    kyArrangeSnapshot(const kyArrangeSnapshot&) = delete;
    kyArrangeSnapshot& operator=(const kyArrangeSnapshot&) = delete;

    // Puts the kept terms, records and gaps back; the calculation is marked
    // outdated.
    void restore(kyNetScene& scene) const;
    // At the end of a run that installs nothing, after restore(): the
    // results and the outdated flag as they were before the run, so that
    // the view and the indicator show what they showed (kyTrialResults);
    // false, the calculation marked outdated, when the inputs differ from
    // the kept ones after all.
    bool putResultsBack(kyNetScene& scene) const { return m_results.restore(scene); }
    // The holes among the listed ones that held a fixture.
    QVector<int> fastenedHoles(const QVector<int>& holes) const;

private:
    bool m_hasStage = false;
    QVector<kyThroughConnectionTerm*> m_terms; // owned copies
    QVector<kyFrictionRecord> m_friction;
    QVector<QVector<float>> m_gaps;
    float m_maxGap = 0.0f;
    QVector<bool> m_fastened; // per scene hole
    kyTrialResults m_results;
};
