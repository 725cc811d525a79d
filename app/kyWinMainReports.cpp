// Results computed beyond the contact calculation: fastener forces that
// reach a target gap (written into the fasteners, undoable), forces in the
// calculation nodes, contact pressure, and the monitor-point report.
//
// Each action needs the results of a calculation: a project whose current
// net has no solved problem is refused with a message and nothing changes.

#include "kyWinMain.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyForceFileReader.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kyTermKind.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "calculation/kyForceTargetGap.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"

#include <QUndoStack>

namespace {

const char* const kForcesTitle = "Calculate forces";
const char* const kNoResults = "The project has no calculation results: calculate it first.";

// Why the computation asked for cannot run on the scene's current net at
// all (refused before anything is asked), naming it; empty when it can.
QString forceRefusal(const kyNetScene* scene, kyProblemSet::ForceAction action)
{
    const kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    return net && scene->problemSet ? scene->problemSet->forceRefusal(net->index(), action) : QString();
}

// The reason the last force computation gave nothing, else the fallback.
QString forceFailure(const kyNetScene* scene, const QString& fallback)
{
    const QString why = scene->problemSet ? scene->problemSet->forceFailure : QString();
    return why.isEmpty() ? fallback : why;
}

} // namespace

void kyWinMain::onActionCalculateForces()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString refusal = forceRefusal(scene, kyProblemSet::FastenerForces);
    if (!refusal.isEmpty()) {
        prompts().warning(this, tr(kForcesTitle), refusal);
        return;
    }
    int fasteners = 0;
    for (int i = 0; i < scene->stageTermCount(); ++i)
        if (const kyThroughConnectionTerm* t = scene->stageTermAt(i))
            fasteners += t->type == kyTERM_FASTENER ? 1 : 0;
    if (fasteners == 0) {
        prompts().warning(this, tr(kForcesTitle), tr("No fasteners, forces can't be calculated"));
        return;
    }
    if (prompts().warning(this, tr("Calculate forces in fasteners"),
                          tr("Are you sure that you want to calculate forces in fasteners? \n All current forces "
                             "will be lost."),
                          kyPromptService::Ok | kyPromptService::Cancel)
        != kyPromptService::Ok)
        return;
    bool ok = false;
    const float delta = float(kyForceTargetGap::ask(this, &ok));
    if (!ok)
        return;
    kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    if (!net || !scene->problemSet) {
        prompts().warning(this, tr(kForcesTitle), tr(kNoResults));
        return;
    }
    // The per-hole lists start again: this calculation is the only one they
    // hold (a cloud's sums or maxima, or an earlier run's, are no part of it).
    const int holes = scene->holes.size();
    net->maxHoleForces.fill(0.0f, holes);
    net->meanHoleForces.fill(0.0f, holes);
    net->holeForces.fill(0.0f, holes);
    net->holeForceSums.fill(0.0f, holes);
    net->holeMaxForces.fill(0.0f, holes);
    net->holeForceCounts.fill(0, holes);
    const QVector<QPair<float, float>> pairs = scene->problemSet->computeFastenerForces(net->index(), delta);
    if (pairs.isEmpty()) {
        const QString why = scene->problemSet->forceFailure;
        prompts().information(this, tr(kForcesTitle),
                              why.isEmpty() ? tr("Force couldn't be achieved")
                                            : tr("Force couldn't be achieved") + QStringLiteral(":\n") + why);
        return;
    }
    // The mean and maximum force displays show the force this calculation
    // gives each hole.
    net->meanHoleForces = net->holeForces;
    net->maxHoleForces = net->holeForces;
    // Every diameter must hold fasteners before any force changes; the
    // forces of all diameters are one undo step.
    QVector<QVector<int>> terms;
    for (const auto& p : pairs) {
        terms.append(scene->fastenersOfHoleDiameter(p.first));
        if (terms.last().isEmpty()) {
            prompts().warning(this, tr(kForcesTitle),
                              tr("No fastener is installed in holes of diameter %1: no force was changed.")
                                  .arg(kyShownNumber(double(p.first))));
            return;
        }
    }
    if (undoStack) {
        undoStack->beginMacro(tr("Calculate forces in fasteners"));
        for (int k = 0; k < pairs.size(); ++k) {
            kyDrillTerm templ;
            templ.forceN = float(kyForceFileReader::roundedForce(pairs.at(k).second));
            undoStack->push(new kyCommandModiFixtureSet(terms.at(k), 512, templ));
        }
        undoStack->endMacro();
    }
    // The figures in the user's locale's form, as the question took them.
    QString text = tr("Forces are calculated") + QStringLiteral("\r\n") + QStringLiteral("(delta = ")
                   + kyShownNumber(double(delta));
    if (scene->solveSettings.solve3d)
        text += QStringLiteral(", tau = ") + kyShownNumber(scene->solveSettings.tangentialGapLimit);
    text += QStringLiteral(")");
    prompts().information(this, tr(kForcesTitle), text);
    scene->setCalcOutdated(true);
    setCalcState(1);
}

void kyWinMain::onActionCalculateForcesInNodes()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    if (!net || !scene->problemSet) {
        prompts().warning(this, tr("Calculate forces in nodes"), tr(kNoResults));
        return;
    }
    const QString refusal = forceRefusal(scene, kyProblemSet::NodeForces);
    if (!refusal.isEmpty()) {
        prompts().warning(this, tr("Calculate forces in nodes"), refusal);
        return;
    }
    const QVector<int> nodes = net->getDofNodes(false);
    int part = 1;
    for (int n : nodes)
        if (n >= 0 && n < scene->complexNodes.size() && scene->complexNodes.at(n).partIndex == 0) {
            part = 0;
            break;
        }
    bool ok = false;
    const double target = prompts().real(this, tr("Forces calculation"), tr("The gap should be reduced to ... [mm]:"),
                                         0.0, 0.0, 10.0, 5, &ok);
    if (!ok)
        return;
    const QVector<QPair<float, float>> pairs = scene->problemSet->computeNodeForces(net->index(), float(target));
    if (pairs.isEmpty() && !nodes.isEmpty()) {
        prompts().warning(this, tr("Calculate forces in nodes"), forceFailure(scene, tr(kNoResults)));
        return;
    }
    net->nodeForces.clear();
    for (const auto& p : pairs)
        if (p.first == float(part))
            net->nodeForces.append(float(double(p.second) * 0.1));
    // The forces are a result of their own, for the gap given: no input of
    // the calculation changed, so the indicator stays as it was (and a
    // Calculate does not undo them). Shown at once when they are the
    // result shown.
    if (scene->displayedField == kyFIELD_FORCE_IN_NODES)
        reshowNodeField();
    reportDone(tr("Forces in %1 nodes calculated (result type Force in nodes)").arg(net->nodeForces.size()));
}

void kyWinMain::onActionCalculatePressure()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString refusal = forceRefusal(scene, kyProblemSet::Pressure);
    if (!refusal.isEmpty()) {
        prompts().warning(this, tr("Calculate pressure"), refusal);
        return;
    }
    // The first active net is the current one (the default net when none is
    // active); its own index names it to the problem set. Without one there
    // is nothing to calculate the pressure from.
    const kyCalcNet* net = scene->netSet ? scene->netSet->currentNet() : nullptr;
    if (!net || !scene->problemSet) {
        prompts().warning(this, tr("Calculate pressure"), tr(kNoResults));
        return;
    }
    // The pressure comes from the results of the project as it stands: out
    // of date results are calculated first.
    if (scene->calcOutdated) {
        onActionCalculate();
        // A calculation stopped said so itself.
        if (scene->calcOutdated && scene->netSet && scene->netSet->lastStatus == kyCalcNetSet::Stopped)
            return;
        if (scene->calcOutdated) {
            prompts().warning(this, tr("Calculate pressure"),
                              tr("The results are out of date and the calculation failed: the pressure is not "
                                 "calculated."));
            return;
        }
    }
    if (!scene->problemSet->computePressure(net->index())) {
        prompts().warning(this, tr("Calculate pressure"), forceFailure(scene, tr(kNoResults)));
        return;
    }
    prompts().information(this, tr("Calculate pressure"), tr("Pressure is calculated"));
}

void kyWinMain::onActionReportMonitor()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString name = prompts().saveFileName(this, tr("Save Report Monitor..."), dataPath(),
                                                tr("Text files (*.txt);;All Files (*)"));
    if (name.isEmpty())
        return;
    if (!scene->writeMonitorReport(name)) {
        prompts().warning(this, tr("Report monitor results"), tr("Can't write the report to %1").arg(shownPath(name)));
        return;
    }
    reportDone(tr("Monitor results written to %1").arg(shownPath(name)));
}
