// The solve of a net whose project marks a part "Free": the inputs as for a
// plain solve, the model data the free-part loop needs, the loop, and the
// results stored at the nodes only when it succeeded.

#include "kyCalcNetSet.h"

#include "kyCalcNet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyProblemSet.h"
#include "kySubArea.h"

#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyFreePartSceneData.h"
#include "solver/kyQuadraticProblemFreePart.h"

// Builds two lists that run parallel to the net's getDofNodes(false) order: entry v of each
// describes the same node, and layerVariables refers to other nodes by their index in that order,
// not by model node index.
kyFreePartSceneData kyCalcNetSet::freePartSceneData(const kyContactModel& model, const kyCalcNet& net)
{
    kyFreePartSceneData data;
    data.open = true;
    data.freePartIndex = model.freePartIndex;
    const QVector<int> dof = net.getDofNodes(false);
    const QHash<int, int> position = kyProblemSet::firstPositions(dof);
    data.variables.resize(size_t(dof.size()));
    data.layerVariables.resize(size_t(dof.size()));
    for (int v = 0; v < dof.size(); ++v) {
        const int node = dof.at(v);
        // Skipping leaves a default entry in place, so later entries keep their index and the
        // layer references stay right.
        if (node < 0 || node >= model.complexNodes.size())
            continue;
        const kyComplexNode& c = model.complexNodes.at(node);
        kyFreePartSceneData::Node& out = data.variables[size_t(v)];
        out.position = c.position;
        out.normal = c.normal;
        out.nodeId = c.nodeId;
        out.partIndex = c.partIndex;
        out.subAreaId = c.subAreaId;
        // The layers of the node's location in this net.
        const int s = model.subAreaOfNodeInNet(node, net.index());
        if (s >= 0 && s < model.subAreas.size())
            for (int z : model.subAreas.at(s).nodes)
                data.layerVariables[size_t(v)].push_back(z >= 0 ? position.value(z, -1) : -1);
    }
    const QVector<kyMotionGroup> groups = model.partKindList();
    data.partGroups.assign(groups.begin(), groups.end());
    return data;
}

// Returns true only for a solved net with stored results. A plain success does not write
// lastStatus, so the caller's value stands and must not be a leftover SolvedWithUnattached, which
// is tested at the end.
bool kyCalcNetSet::solveFreePartNet(kyCalcNet* net)
{
    kyContactModel* model = m_model;
    kyProblemSet* set = model->problemSet;
    const int i = net->index();
    auto fail = [this, i](const QString& reason) {
        lastStatus = Failed;
        lastMessage = QStringLiteral("Net %1: %2").arg(i).arg(reason);
        sessionLog.writeLine(lastMessage);
        return false;
    };
    // The cast gives null for a missing problem and for one of another type, so both end in the
    // same refusal.
    auto* P = dynamic_cast<kyQuadraticProblemFreePart*>(set->findProblem(i, 0, false, 0));
    if (!P)
        return fail(QStringLiteral("the net has no problem of its freely moving part"));
    // Checked before the solutions and fixture loads are reset, so a refusal here leaves both as
    // they were.
    if (P->loads.empty() || P->gaps.empty() || P->blocks.empty())
        return fail(QStringLiteral("the problem data of the net was never prepared"));

    set->resetSolutions();
    // Fixtures without a load do not stop the solve; a later failure or stop overwrites this
    // status.
    if (!net->attachFixtures(&unattachedFixtures))
        lastStatus = SolvedWithUnattached;
    if (!set->applyGravity(i) || !set->loadInitialGaps(i)) {
        const QString load = set->gravityRefusal(i);
        return fail(load.isEmpty() ? QStringLiteral("the loads or gaps do not fit the problem") : load);
    }

    const kyFreePartSceneData data = freePartSceneData(*model, *net);
    // Cleared so that the tests below cannot read the status of an earlier run.
    P->status = 0;
    P->solveWithFreeParts(i, data);
    // Tested before the general failure, since a stopped run would otherwise count as failed and
    // raise the warning.
    if (P->status == kyStatusStopped) {
        lastStatus = Stopped;
        lastMessage = stoppedText(i);
        sessionLog.writeLine(lastMessage);
        return false;
    }
    if (P->status != kyStatusSolved) {
        const QString text = QStringLiteral("The free part could not be solved: ") + P->freePartMessage + QStringLiteral(".");
        fail(text);
        prompts().warning(nullptr, QStringLiteral("Warning"), text);
        return false;
    }
    sessionLog.writeLine(QStringLiteral("Net %1: free part solved in %2 passes").arg(i).arg(P->passes));
    // The answer is the primal problem's, its forces on the active set.
    const kySolveSettings settings = model->solveSettings;
    // These settings belong to the whole model, so any exit added before they are put back would
    // leave them changed for later solves.
    model->solveSettings.problemType = kyPRIMAL;
    model->solveSettings.solverMethod = kyASM;
    model->solveSettings.relativeProblem = false;
    set->storeResults(i);
    model->solveSettings = settings;
    if (lastStatus == SolvedWithUnattached)
        lastMessage = QStringLiteral("Net %1: fixtures without load: %2").arg(i).arg(unattachedFixtures.join(", "));
    return true;
}
