/*
 * Runs up to two stages on one engine and hands the outcome to kyArrangeInstaller. The settings
 * are logged first, a snapshot of the scene is taken, new fasteners are placed in empty holes, and
 * for an algorithm above 0 the candidates are collected afresh, filled holes included, for a
 * rearrangement. The same params and hole list pass through both stages, so the counts and
 * candidates have to be set for a stage just before its call. Once the snapshot exists, a return
 * goes through finish unless there was nothing to place or rearrange.
 */
#include "kyArrangeByNumberInstalled.h"

#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeParams.h"
#include "arrangement/kyArrangeProgress.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcSolveRun.h"

namespace {

QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

} // namespace

int kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(bool selectedOnly, kyNetScene& scene, int newCount,
                                                             float radius, int algorithm, int iterations,
                                                             float gapThreshold, bool useGapCloud,
                                                             const QString& gapCloudFolder, kyArrangeEngine* engine)
{
    // A stop asked for during an earlier run must not end this one.
    arrangeStopRequested = false;
    // The arrangement solves the project many times: one run over all.
    const kyCalcSolveRun solveRun(scene.getCalcNetSet());
    QString t = QStringLiteral("+++ ARRANGE BY NUMBER +++ ==> \r\n");
    t += QStringLiteral("  number of fasteners to set = ") + QString::number(newCount) + QStringLiteral("\r\n");
    const kyArrangeEngine::StageFixtures stage = kyArrangeEngine::stageFixtures(scene);
    t += QStringLiteral("  number of pre-installed    = ") + QString::number(stage.fasteners) + QStringLiteral("\r\n");
    t += kyArrangeEngine::otherFixturesLine(QStringLiteral("number of other fixtures"), 26, stage.others);
    t += QStringLiteral("  algorithm number           = ") + QString::number(algorithm)
         + QStringLiteral("(0 - Initial positioning, 1 - const. radius, 2 - desc. radius, 3 - local opt.) \r\n");
    t += QStringLiteral("  number of iterations       = ") + QString::number(iterations) + QStringLiteral("\r\n");
    t += QStringLiteral("  localization radius        = ") + num(radius) + QStringLiteral("\r\n");
    t += QStringLiteral("  use only selected holes    = ") + QString::number(selectedOnly ? 1 : 0) + QStringLiteral("\r\n");
    t += gapThreshold < 0.0f
             ? QStringLiteral("  minimizing maximum gap \r\n")
             : QStringLiteral("  minimizing % of points with gap >= ") + num(gapThreshold) + QStringLiteral("\r\n");
    t += useGapCloud ? QStringLiteral("  optimization over gap cloud from ") + gapCloudFolder + QStringLiteral("\r\n")
                     : QStringLiteral("  optimization for initial gap \r\n");
    kyArrangeEngine::arrangeLog(t);
    // Without a current stage the header is still in the log, but no snapshot is taken and no
    // engine is built.
    if (!scene.currentStagePtr())
        return 14;

    kyArrangeParams params;
    params.kind = 0;
    params.algorithm = algorithm;
    params.iterations = std::max(0, iterations);
    params.radius = radius;
    params.installedCount = scene.stageTermCount();
    params.newCount = newCount;
    params.requiredGap = 0.0f;
    params.gapThreshold = gapThreshold;
    params.useGapCloud = useGapCloud;
    params.gapCloudFolder = gapCloudFolder;
    // Has to come before the first placement: finish and the list of holes fastened at the start
    // both go back to this state.
    const kyArrangeSnapshot before(scene);
    kyArrangeEngine own(scene);
    kyArrangeEngine& run = engine ? *engine : own;

    QVector<int> holes;
    int first = 1;
    if (newCount != 0) {
        kyArrangeEngine::collectEmptyCandidateHoles(selectedOnly, scene, params);
        first = run.autoPlaceNewFasteners(params, holes);
        // Only code 7 counts as a complete placement; the last argument is the list of holes it
        // chose.
        if (algorithm <= 0)
            return kyArrangeInstaller::finish(first, first == 7, scene, before, {}, holes);
        // Stop ends the run: nothing is rearranged after it.
        if (first == 11)
            return kyArrangeInstaller::finish(first, false, scene, before, {}, {});
        // The rearrangement starts from the placed fasteners, in place
        // (outside the undo history: the run ends as one step).
        kyArrangeInstaller::keepFirstStage(first, first == 7, scene, before, holes);
    } else if (algorithm <= 0) {
        return 1;
    }
    // The fasteners placed above now stand on the stage, so they count as installed and none is
    // new: with 3 terms before and 2 placed, installedCount becomes 5 when selectedOnly is off.
    // The candidates are collected again because the first list left out the filled holes.
    params.newCount = 0;
    params.installedCount = kyArrangeEngine::countPreinstalled(scene, selectedOnly);
    kyArrangeEngine::collectCandidateHoles(selectedOnly, scene, params);
    const int second = run.optimizeInstalledFasteners(params, holes, false);
    return kyArrangeInstaller::finish(second, second == 1, scene, before, before.fastenedHoles(params.candidates),
                                      holes);
}
