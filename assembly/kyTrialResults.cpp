/*
 * Copies a scene's calculation results in the constructor and writes them back in restore, which
 * leaves the copies intact. Holes and monitor points are matched by position, so their order has
 * to stay the same in between. All conditions for refusing are tested before the first write, so a
 * refusal changes only the outdated flag and the indicator.
 */
#include "kyTrialResults.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kySolveState.h"
#include "common/kyMainServices.h"
#include "view3d/kyMonitorPointBase.h"

kyTrialResults::kyTrialResults(const kyNetScene& scene)
    : m_digest(scene.calculationInputDigest())
    , m_outdated(scene.calcOutdated)
    , m_calculatedFor(scene.calculatedFor())
    , m_nodes(scene.complexNodes)
    , m_subAreas(scene.subAreas)
    , m_lastMaxGap(scene.lastMaxGap)
{
    for (const kyHoleTerm* h : scene.holes)
        m_holeGaps.append(h->gap);
    for (int p = 0; p < scene.monitorPoints.count(); ++p)
        m_monitorValues.append(static_cast<const kyMonitorPointBase*>(scene.monitorPoints.at(p))->values);
    if (const kyCalcNetSet* nets = scene.getCalcNetSet()) {
        m_currentNets = nets->currentNetIndexes();
        m_resultsStamp = nets->resultsStamp();
        m_lastStatus = int(nets->lastStatus);
        m_lastMessage = nets->lastMessage;
        m_unattached = nets->unattachedFixtures;
    }
    if (scene.problemSet)
        m_solves = std::make_shared<const kySolveState>(*scene.problemSet);
}

bool kyTrialResults::inputsAsKept(const kyNetScene& scene) const
{
    return scene.calculationInputDigest() == m_digest;
}

bool kyTrialResults::restore(kyNetScene& scene) const
{
    // The sizes are compared first, so 4 kept holes against 5 present ones end the test before the
    // digest is computed. The problem set must be there both times or missing both times.
    const bool same = scene.complexNodes.size() == m_nodes.size() && scene.subAreas.size() == m_subAreas.size()
                      && scene.holes.size() == m_holeGaps.size() && inputsAsKept(scene)
                      && (scene.problemSet ? m_solves && m_solves->fits(*scene.problemSet) : !m_solves);
    if (!same) {
        scene.calcOutdated = true;
        mainServices().setCalcState(1);
        return false;
    }
    if (scene.problemSet)
        m_solves->restore(*scene.problemSet);
    scene.complexNodes = m_nodes;
    scene.subAreas = m_subAreas;
    for (int i = 0; i < m_holeGaps.size(); ++i)
        scene.holes[i]->gap = m_holeGaps.at(i);
    scene.lastMaxGap = m_lastMaxGap;
    // A different number of monitor points does not refuse the restore: their present values stay
    // and the rest is still put back.
    if (scene.monitorPoints.count() == m_monitorValues.size())
        for (int p = 0; p < m_monitorValues.size(); ++p)
            static_cast<kyMonitorPointBase*>(scene.monitorPoints.at(p))->values = m_monitorValues.at(p);
    // If the scene had no net set when the results were kept, one present now gets the defaults:
    // no current nets, stamp 0, status 0 and empty texts.
    if (kyCalcNetSet* nets = scene.getCalcNetSet()) {
        nets->setCurrentNetIndexes(m_currentNets);
        nets->setResultsStamp(m_resultsStamp);
        nets->lastStatus = kyCalcNetSet::RunStatus(m_lastStatus);
        nets->lastMessage = m_lastMessage;
        nets->unattachedFixtures = m_unattached;
    }
    scene.setCalculatedFor(m_calculatedFor);
    mainServices().setCalcState(scene.resultsCurrent() ? 0 : 1);
    return true;
}
