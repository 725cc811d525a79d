/*
 * Arranges fasteners until a required gap is met, either by filling empty holes alone or by also
 * moving those already installed. Both entry points log their settings, stop with 14 when there is
 * no current stage, fill one parameter set, collect candidate holes and take a snapshot of the
 * scene before an engine works on it. The plain run makes one engine pass; the variant adds first
 * and then rearranges what the addition left in place. The chosen holes travel in one vector
 * through the steps, and the snapshot goes with them to the installer, which ends the run.
 */
#include "kyArrangeByGap.h"

#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeParams.h"
#include "arrangement/kyArrangeProgress.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcSolveRun.h"

namespace {

// Six significant digits, trailing zeros dropped: 0.25 gives 0.25 and 1234567 gives 1.23457e+06.
QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

// Follows the algorithm number without a space, so algorithm 2 is logged as 2(0 - Initial
// positioning, ...
const QString kLegend =
    QStringLiteral("(0 - Initial positioning, 1 - const. radius, 2 - desc. radius, 3 - local opt.)");

// Sets what both runs have in common. The candidate holes are not set here: a collector has to be
// called afterwards with the same parameters.
void fill(kyArrangeParams& params, kyNetScene& scene, float requiredGap, float radius, int algorithm, int iterations,
          bool useGapCloud, const QString& folder)
{
    params.kind = 1;
    params.algorithm = algorithm;
    // A negative count becomes 0 for the engine, while the log header still prints the number as
    // it was passed.
    params.iterations = std::max(0, iterations);
    params.radius = radius;
    params.installedCount = scene.stageTermCount();
    params.newCount = 0;
    params.requiredGap = requiredGap;
    // A negative threshold stands for minimizing the maximum gap, not a percentage of points, as
    // the header of the arrangement by number words it.
    params.gapThreshold = -1.0f;
    params.useGapCloud = useGapCloud;
    params.gapCloudFolder = folder;
}

} // namespace

// Returns 14 before the scene is touched when there is no current stage. Otherwise the engine's
// code goes through the installer, and 3 is the one code passed on as complete.
int kyArrangeByGap::arrangeByGap(bool selectedOnly, kyNetScene& scene, float requiredGap, float radius,
                                 int algorithm, int iterations, bool useGapCloud, const QString& gapCloudFolder,
                                 kyArrangeEngine* engine)
{
    // A stop asked of an earlier run must not end this one.
    arrangeStopRequested = false;
    // The arrangement solves the project many times: one run over all.
    const kyCalcSolveRun solveRun(scene.getCalcNetSet());
    QString t = QStringLiteral("+++ ARRANGE BY GAP +++ ==> \r\n");
    t += QStringLiteral("  required gap                         = ") + num(requiredGap) + QStringLiteral("\r\n");
    const kyArrangeEngine::StageFixtures stage = kyArrangeEngine::stageFixtures(scene);
    t += QStringLiteral("  number of pre-installed fasteners    = ") + QString::number(stage.fasteners)
         + QStringLiteral("\r\n");
    // The 36 matches the label column of the other lines: the pre-installed label has 33
    // characters and 3 spaces of padding before the equals sign.
    t += kyArrangeEngine::otherFixturesLine(QStringLiteral("number of other fixtures"), 36, stage.others);
    t += QStringLiteral("  algorithm number                     = ") + QString::number(algorithm) + kLegend
         + QStringLiteral("\r\n");
    t += QStringLiteral("  number of iterations                 = ") + QString::number(iterations) + QStringLiteral("\r\n");
    t += QStringLiteral("  localization radius                  = ") + num(radius) + QStringLiteral("\r\n");
    t += useGapCloud ? QStringLiteral("  optimization over gap cloud from ") + gapCloudFolder + QStringLiteral("\r\n")
                     : QStringLiteral("  optimization for initial gap\r\n");
    // Logged ahead of the stage check, so a run refused with 14 still leaves its settings in the
    // log.
    kyArrangeEngine::arrangeLog(t);
    if (!scene.currentStagePtr())
        return 14;
    kyArrangeParams params;
    fill(params, scene, requiredGap, radius, algorithm, iterations, useGapCloud, gapCloudFolder);
    kyArrangeEngine::collectEmptyCandidateHoles(selectedOnly, scene, params);
    // Has to be taken before the engine runs, since it holds the state that the scene is given
    // back to.
    const kyArrangeSnapshot before(scene);
    // Used when the caller passes no engine; one that is passed takes its place.
    kyArrangeEngine own(scene);
    kyArrangeEngine& run = engine ? *engine : own;
    QVector<int> holes;
    const int code = run.arrangeNewFastenersByGap(params, holes);
    return kyArrangeInstaller::finish(code, code == 3, scene, before, {}, holes);
}

// Works in two stages: an addition to the empty holes, then a rearrangement that may move or
// remove installed fasteners. Algorithm 0 or below ends after the addition, where 7 means
// complete; the full run is complete with 3.
int kyArrangeByGap::arrangeByGapWithInstalled(bool selectedOnly, kyNetScene& scene, float requiredGap, float radius,
                                              int algorithm, int iterations, bool useGapCloud,
                                              const QString& gapCloudFolder, kyArrangeEngine* engine)
{
    arrangeStopRequested = false;
    // The arrangement solves the project many times: one run over all.
    const kyCalcSolveRun solveRun(scene.getCalcNetSet());
    QString t = QStringLiteral("+++ ARRANGE BY GAP +++ ==>\r\n");
    t += QStringLiteral("  required gap                                   = ") + num(requiredGap) + QStringLiteral("\r\n");
    const kyArrangeEngine::StageFixtures stage = kyArrangeEngine::stageFixtures(scene);
    t += QStringLiteral("  number of pre-installed fasteners in all model = ") + QString::number(stage.fasteners)
         + QStringLiteral("\r\n");
    t += kyArrangeEngine::otherFixturesLine(QStringLiteral("number of other fixtures in all model"), 46, stage.others);
    t += QStringLiteral("  algorithm number                               = ") + QString::number(algorithm) + kLegend
         + QStringLiteral(" \r\n");
    t += QStringLiteral("  number of iterations                           = ") + QString::number(iterations)
         + QStringLiteral("\r\n");
    t += QStringLiteral("  localization radius                            = ") + num(radius) + QStringLiteral("\r\n");
    t += QStringLiteral("  use only selected holes                        = ") + QString::number(selectedOnly ? 1 : 0)
         + QStringLiteral("\r\n");
    t += useGapCloud ? QStringLiteral("  optimization over gap cloud from ") + gapCloudFolder + QStringLiteral("\r\n")
                     : QStringLiteral("  optimization for initial gap \r\n");
    kyArrangeEngine::arrangeLog(t);
    if (!scene.currentStagePtr())
        return 14;
    kyArrangeParams params;
    fill(params, scene, requiredGap, radius, algorithm, iterations, useGapCloud, gapCloudFolder);
    kyArrangeEngine::collectEmptyCandidateHoles(selectedOnly, scene, params);
    const kyArrangeSnapshot before(scene);
    kyArrangeEngine own(scene);
    kyArrangeEngine& run = engine ? *engine : own;
    QVector<int> holes;
    const int first = run.addFastenersUntilGap(params, holes);
    if (algorithm <= 0)
        return kyArrangeInstaller::finish(first, first == 7, scene, before, {}, holes);
    // Stop ends the run: nothing is rearranged after it.
    if (first == 11)
        return kyArrangeInstaller::finish(first, false, scene, before, {}, {});

    // The addition passed no arrangement within the required gap, and
    // fastening every candidate did not decide that none reaches it (more
    // fasteners can raise the largest gap): nothing is said yet. The
    // installed fasteners are rearranged with the first 0, 1, ... holes the
    // addition chose, and the first arrangement that reaches the required
    // gap is where the rearrangement below starts; when none does, it
    // starts from the installed fasteners alone, as after an addition that
    // cannot reach it.
    const bool search = first == 10 && run.allFastenedMissed();
    // Both conditions are needed: code 10 alone may also mean that fastening every candidate
    // settled the matter.
    if (search) {
        kyArrangeEngine::clearUnreachableNote();
        // A copy of its own, because the callback below reads it while the engine is at work.
        const QVector<int> order = run.additionOrder();
        const int found = run.rearrangeWithAdditions(params, selectedOnly,
                                                     [&](int k) {
                                                         // Each trial starts from the snapshot, or the
                                                         // additions of the trial before would pile up. With
                                                         // the order 12, 5, 9 and k = 2, the scene is
                                                         // restored and holes 12 and 5 are fastened; k = 0
                                                         // leaves the installed fasteners alone.
                                                         before.restore(scene);
                                                         for (int i = 0; i < k; ++i)
                                                             scene.setHoleFastened(order.at(i), true);
                                                     },
                                                     holes);
        // 0 means a starting arrangement was found and 1 that there was none; any other code ends
        // the run with nothing installed.
        if (found != 0 && found != 1)
            return kyArrangeInstaller::finish(found, false, scene, before, {}, {});
        // The scene and the hole list are reset together, so that the list names no hole the scene
        // no longer has fastened by the search.
        if (found == 1) {
            before.restore(scene);
            holes.clear();
        }
    } else {
        // The rearrangement starts from the fasteners the addition chose, in
        // place (outside the undo history: the run ends as one step).
        kyArrangeInstaller::keepFirstStage(first, first == 7, scene, before, holes);
    }
    // Counted again from the scene, because the first stage may have changed its fasteners since
    // the parameters were filled.
    params.newCount = 0;
    params.installedCount = kyArrangeEngine::countPreinstalled(scene, selectedOnly);
    // Replaces the candidates of the addition, which were empty holes: fastened holes must take
    // part now, or the installed fasteners could not be moved.
    kyArrangeEngine::collectCandidateHoles(selectedOnly, scene, params);
    const int second = run.rearrangeAndReduceFasteners(params, holes, selectedOnly);
    // After a search this miss is reported as 10, out of reach. Without one, the code goes on
    // unchanged to the last return.
    if (search && second == kyArrangeCode::GapNotReached) {
        // Nothing the run evaluated reached the required gap: said once, with
        // what was searched and the best found.
        const int added = run.additionOrder().size();
        // With 5 holes added the note reads 0 to 4; the lower bound keeps it at 0 when nothing was
        // added.
        kyArrangeEngine::noteUnreachable(run.unreachableNote(
            kyArrangeEngine::searchedByAddition(added)
                + QStringLiteral("; then the installed fasteners moved with the first 0 to %1 of those added, and "
                                 "with fewer fasteners than were installed")
                      .arg(std::max(0, added - 1)),
            useGapCloud));
        arrangeSetProgressBar(100);
        return kyArrangeInstaller::finish(10, false, scene, before, {}, {});
    }
    // Besides the new holes, the installer gets the candidate holes that were fastened before the
    // run, as the new arrangement replaces their fixtures. They are read from the snapshot, since
    // the scene has changed by now.
    return kyArrangeInstaller::finish(second, second == 3, scene, before, before.fastenedHoles(params.candidates),
                                      holes);
}
