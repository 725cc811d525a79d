#pragma once
// One group of the arrangement by probability: fasteners placed one at a
// time until the estimated probability that a gap of the current net is at
// most the required gap reaches the required level. The estimate solves
// the current net for every gap of the cloud and counts the non-negative
// layer gaps at or below the required gap; each gap of the cloud whose
// largest main-part hole gap is above the required gap adds that hole's
// position to the open holes, and the next fastener goes into the empty
// candidate hole where a kernel density of the open holes is highest.
//
// The cloud's files are listed and read once, when the worker is created,
// which also runs the scene's trial-point check: the gap bounds of the
// verification file and, while a trial selection is on, the sub-areas the
// estimate counts over.
// Fasteners are placed in the current stage directly; the caller decides
// how the result reaches the model.

#include "common/kyV3d.h"

#include <QString>
#include <QVector>

#include <functional>

class kyArrangeSnapshot;
class kyNetScene;

class kyArrangeProbWorker
{
public:
    // aborted is polled after every cloud gap's calculation.
    kyArrangeProbWorker(kyNetScene& scene, const QString& cloudFolder, int mainPart, float requiredGap,
                        float requiredProbability, const QString& outputFolder, std::function<bool()> aborted);

    // One step: 0 done (a fastener placed, or the level reached: hole -1),
    // 1 failure (calculation, no hole, no open hole below the level,
    // installation), 2 the cloud cannot be read, 3 aborted. probability is
    // the estimate before the step: the share of the counted layer gaps at
    // or below the required gap, whether or not a hole is open.
    int run(float& probability, int& hole);
    // The estimate for the fixtures installed now; rebuilds the open holes.
    int findNextSlavePosition(float& probability);
    // The empty main-part candidate with the highest density; false when
    // none (hole -1).
    bool findMaxPosition(int& hole);
    void removeCandidate(int hole);
    // Two groups: the stage given back as the snapshot of before the run
    // holds it (the fixtures installed then, as they were), then this
    // group's fasteners installed at its end in the order chosen.
    void resetFasteners(const kyArrangeSnapshot& before);
    void writeHoleIndexes();
    void writeOutLine(const QString& text);

    static float kernelDensityAt(const kyV3d& point, const QVector<kyV3d>& positions, float factor);

    int gapCount() const { return m_cloud.size(); }
    const QVector<int>& chosenHoles() const { return m_chosen; }
    const QVector<int>& preinstalledHoles() const { return m_preinstalled; }
    const QVector<kyV3d>& openHolePositions() const { return m_open; }
    // Counted gaps and hits of the last estimate.
    qint64 countedGaps() const { return m_counted; }
    qint64 hitGaps() const { return m_hits; }
    // The standard error of the last estimate over the members of the
    // cloud (see findNextSlavePosition); -1 with fewer than two members.
    double standardError() const { return m_standardError; }
    int solveCount() const { return m_solves; }
    qint64 solveNanoseconds() const { return m_solveNanos; }

    // Why the last step returned 1.
    // NoOpenHole: the estimate is below the level while no main-part hole
    // has a gap above the required gap for any member of the cloud.
    enum Failure { NoFailure, CalculationFailed, NothingCounted, NoEmptyHole, NoHoleFound, InstallFailed, NoOpenHole };
    Failure failure() const { return m_failure; }

    static QString outputFileName() { return QStringLiteral("Arrange_by_probability_Out.txt"); }
    static QString verificationFileName() { return QStringLiteral("Arrange_by_probability_Verification.txt"); }

private:
    kyNetScene& m_scene;
    QString m_folder;
    QString m_outputFolder;
    int m_mainPart = 0;
    float m_requiredGap = 0.0f;
    float m_requiredProbability = 0.0f;
    float m_bandwidthFactor = 0.2f;
    std::function<bool()> m_aborted;
    QVector<QVector<QVector<float>>> m_cloud;
    bool m_cloudRead = false;
    QVector<kyV3d> m_open;
    QVector<int> m_chosen;
    QVector<int> m_candidates;
    QVector<int> m_preinstalled;
    qint64 m_counted = 0;
    qint64 m_hits = 0;
    double m_standardError = -1.0;
    int m_solves = 0;
    qint64 m_solveNanos = 0;
    Failure m_failure = NoFailure;
};
