/*
 * Places a given number of new fasteners in the empty holes of the current stage and reports the
 * outcome. The run logs its settings, fills the parameters, and hands them to the geodesic
 * placement or to the general engine, depending on the algorithm. Results and initial gaps are
 * saved beforehand: the gaps are put back after each evaluation, the results when nothing is to be
 * installed. There is no early return, so a refused run also passes through the report and the
 * final settling of results.
 */
#include "kyArrangeByNumber.h"

#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeGeodesic.h"
#include "arrangement/kyArrangeParams.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyTrialResults.h"
#include "calculation/kyCalcSolveRun.h"

namespace {

QString num(float v)
{
    return QString::number(double(v), 'g', 6);
}

} // namespace

// Builds the text from its arguments alone and prints them as passed, so a negative iteration
// count shows here although the run uses 0.
QString kyArrangeByNumber::headerText(int newCount, int preinstalled, int others, int algorithm, int iterations,
                                      float radius, float gapThreshold, bool useGapCloud,
                                      const QString& gapCloudFolder)
{
    QString t = QStringLiteral("+++ ARRANGE BY NUMBER +++ ==> \r\n");
    t += QStringLiteral("  number of fasteners to set = ") + QString::number(newCount) + QStringLiteral("\r\n");
    t += QStringLiteral("  number of pre-installed    = ") + QString::number(preinstalled) + QStringLiteral("\r\n");
    t += kyArrangeEngine::otherFixturesLine(QStringLiteral("number of other fixtures"), 26, others);
    t += QStringLiteral("  algorithm number           = ") + QString::number(algorithm)
         + QStringLiteral("(0 - Initial positioning, 1 - geodesic positioning, 2 - const. radius, 3 - desc. "
                          "radius, 4 - local opt.) \r\n");
    t += QStringLiteral("  number of iterations       = ") + QString::number(iterations) + QStringLiteral("\r\n");
    t += QStringLiteral("  localization radius        = ") + num(radius) + QStringLiteral("\r\n");
    // The sign selects the goal: -1 gives the maximum gap, while 0.3 gives the percentage of
    // points with a gap of 0.3 or more.
    if (gapThreshold < 0.0f)
        t += QStringLiteral("  minimizing maximum gap \r\n");
    else
        t += QStringLiteral("  minimizing % of points with gap >= ") + num(gapThreshold) + QStringLiteral("\r\n");
    if (useGapCloud)
        t += QStringLiteral("  optimization over gap cloud from ") + gapCloudFolder + QStringLiteral("\r\n");
    else
        t += QStringLiteral("  optimization for initial gap \r\n");
    return t;
}

// Algorithms 1 and 5 use the geodesic placement and ignore a passed engine; every other number
// goes to the engine.
int kyArrangeByNumber::arrangeByNumber(bool selectedOnly, kyNetScene& scene, int newCount, float radius,
                                       int algorithm, int iterations, float gapThreshold, bool useGapCloud,
                                       const QString& gapCloudFolder, kyArrangeEngine* engine)
{
    arrangeStopRequested = false;
    // The arrangement solves the project many times: one run over all.
    const kyCalcSolveRun solveRun(scene.getCalcNetSet());
    // The results as they stand, given back when nothing is installed.
    const kyTrialResults kept(scene);
    // The stage's terms, after which the run's fasteners are numbered.
    const int preinstalled = scene.stageTermCount();
    // Fasteners and other fixtures are counted apart for the log, whereas the numbering above goes
    // by all the stage's terms.
    const kyArrangeEngine::StageFixtures stage = kyArrangeEngine::stageFixtures(scene);
    kyArrangeEngine::arrangeLog(headerText(newCount, stage.fasteners, stage.others, algorithm, iterations, radius,
                                           gapThreshold, useGapCloud, gapCloudFolder));
    kyArrangeParams params;
    params.kind = 0;
    params.algorithm = algorithm;
    params.iterations = std::max(0, iterations);
    params.radius = radius;
    params.newCount = newCount;
    // No gap is required here: the number of fasteners bounds the run.
    params.requiredGap = 0.0f;
    params.installedCount = preinstalled;
    params.gapThreshold = gapThreshold;
    params.useGapCloud = useGapCloud;
    params.gapCloudFolder = gapCloudFolder;
    kyArrangeEngine::collectEmptyCandidateHoles(selectedOnly, scene, params);

    QVector<int> holes;
    int code = 0;
    // Checked before the stage, so when both are lacking the code is 15, not 14.
    if (!kyArrangeEngine::candidatesHaveDefaultFasteners(scene, params)) {
        code = 15;
    } else if (!scene.currentStagePtr()) {
        code = 14;
    } else {
        // The initial gaps are given back whatever the run evaluated.
        kyGapVector saved;
        // Paired with the call after the branches; a return added between the two would leave the
        // scene with the run's gaps.
        scene.getSubAreaGaps(saved);
        if (algorithm == 1 || algorithm == 5) {
            kyArrangeGeodesic geodesic(scene);
            code = algorithm == 1 ? geodesic.arrangeGeodesic(params, holes)
                                  : geodesic.arrangeGeodesicTwoPatterns(params);
        } else {
            kyArrangeEngine own(scene);
            kyArrangeEngine& run = engine ? *engine : own;
            code = run.arrangeNewFasteners(params, holes, false);
        }
        scene.setSubAreaGaps(saved);
    }
    // The two patterns are files: nothing to install.
    const bool patterns = algorithm == 5 && code == 1;
    // A run that installs nothing leaves the results and the indicator as
    // they were, before its report is shown; the report names the gap the
    // run found and why its calculation failed.
    const float reported = scene.lastMaxGap;
    // Read before the restore below, which could otherwise replace what the run left behind.
    const QString failure = kyArrangeEngine::lastSolveMessage(scene);
    if (patterns || !kyArrangeEngine::installsFor(code))
        kept.restore(scene);
    // The report may change the code, so callers get its answer; the two patterns skip it and
    // return 1.
    if (!patterns)
        code = kyArrangeEngine::showArrangeLog(code, scene, holes, reported, failure);
    // Comes last, once the results have been either restored or kept and the report is done.
    kyArrangeEngine::settleResults(scene);
    return code;
}
