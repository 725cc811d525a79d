/*
 * Copies the stage's terms, friction records and gaps on construction and writes them back on
 * restore(). The snapshot keeps its own copies and hands the stage new ones, so it can be restored
 * more than once. fastenedHoles() answers from the flags taken at construction, whatever the run
 * has installed since.
 */
#include "kyArrangeSnapshot.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyTermFunctions.h"
#include "assembly/kyThroughConnectionTerm.h"

kyArrangeSnapshot::kyArrangeSnapshot(const kyNetScene& scene)
    : m_results(scene)
{
    // Without a current stage m_hasStage stays false, and restore() then leaves the terms alone
    // and puts back only the gaps.
    if (const kyStage* stage = scene.currentStagePtr()) {
        m_hasStage = true;
        for (const kyThroughConnectionTerm* t : stage->terms())
            if (kyThroughConnectionTerm* copy = t ? exactCopy(*t) : nullptr)
                m_terms.append(copy);
        m_friction = stage->frictionStates;
    }
    scene.getSubAreaGaps(m_gaps);
    m_maxGap = scene.lastMaxGap;
    for (const kyHoleTerm* h : scene.holes)
        m_fastened.append(h->installedFixture != nullptr);
}

kyArrangeSnapshot::~kyArrangeSnapshot()
{
    qDeleteAll(m_terms);
}

void kyArrangeSnapshot::restore(kyNetScene& scene) const
{
    kyStage* stage = scene.currentStagePtr();
    if (m_hasStage && stage) {
        // Every term back with every value (a clone would drop some of a
        // fixture's values: a run that installs nothing changed them once).
        stage->clearTerms();
        for (const kyThroughConnectionTerm* t : m_terms)
            stage->addTerm(exactCopy(*t));
        stage->frictionStates = m_friction;
        // The holes were linked to the terms just cleared, so they are tied to the new copies.
        scene.relinkHolesToStage();
    }
    scene.setSubAreaGaps(m_gaps);
    scene.lastMaxGap = m_maxGap;
    scene.setCalcOutdated(true, true);
}

QVector<int> kyArrangeSnapshot::fastenedHoles(const QVector<int>& holes) const
{
    QVector<int> out;
    for (int h : holes)
        if (h >= 0 && h < m_fastened.size() && m_fastened.at(h))
            out.append(h);
    return out;
}
