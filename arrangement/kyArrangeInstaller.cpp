/*
 * Ends an arrangement run by turning its hole lists into stage changes. finish() and a complete
 * keepFirstStage() both restore the snapshot first, so whatever is installed starts from the state
 * before the run. finish() then goes through replace(), which prefers the registered hook over
 * replaceDirectly(), while keepFirstStage() fastens the holes itself, without the hook.
 */
#include "kyArrangeInstaller.h"

#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeSnapshot.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"

namespace {

kyArrangeInstaller::Hook replaceHook = nullptr;

} // namespace

void kyArrangeInstaller::setHook(Hook hook)
{
    replaceHook = hook;
}

void kyArrangeInstaller::replace(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed)
{
    if (replaceHook)
        replaceHook(scene, emptied, installed);
    else
        replaceDirectly(scene, emptied, installed);
    scene.setCalcOutdated(true, true);
}

void kyArrangeInstaller::replaceDirectly(kyNetScene& scene, const QVector<int>& emptied,
                                         const QVector<int>& installed)
{
    for (int h : emptied) {
        const kyHoleTerm* hole = scene.holeAt(h);
        // The position is looked up again for each hole, since a removal shifts the terms behind
        // it.
        const int position = hole ? scene.indexOfStageTerm(hole->installedFixture) : -1;
        if (position >= 0)
            scene.removeStageTermAt(position, true);
    }
    for (int h : installed) {
        const kyHoleTerm* hole = scene.holeAt(h);
        // A hole that still holds a fixture is passed over, so nothing is installed on top of it.
        if (hole && !hole->installedFixture)
            scene.installFixtureInHole(scene.fixtureLibrary.findByName(hole->defaultFastenerName()), h);
    }
    scene.relinkHolesToStage();
}

int kyArrangeInstaller::finish(int code, bool install, kyNetScene& scene, const kyArrangeSnapshot& before,
                               const QVector<int>& emptied, const QVector<int>& holes)
{
    // The gap the unreachable-gap messages report, and why a calculation
    // failed.
    const float reported = scene.lastMaxGap;
    // Both values must be read before restore(), which overwrites lastMaxGap and marks the
    // calculation outdated.
    const QString failure = kyArrangeEngine::lastSolveMessage(scene);
    before.restore(scene);
    if (install) {
        replace(scene, emptied, holes);
    } else {
        // Nothing changed: the results and the indicator as before the run,
        // before its report is shown.
        before.putResultsBack(scene);
        // Only codes that install nothing reach the shared report.
        if (code != 1 && code != 3 && code != 7)
            code = kyArrangeEngine::showArrangeLog(code, scene, {}, reported, failure);
    }
    kyArrangeEngine::settleResults(scene);
    // With install unset, this may be the code showArrangeLog() returned rather than the one
    // passed in.
    return code;
}

void kyArrangeInstaller::keepFirstStage(int code, bool complete, kyNetScene& scene, const kyArrangeSnapshot& before,
                                        const QVector<int>& holes)
{
    if (!complete) {
        finish(code, false, scene, before, {}, {});
        return;
    }
    before.restore(scene);
    for (int h : holes)
        scene.setHoleFastened(h, true);
}
