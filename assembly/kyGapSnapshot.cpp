/*
 * Copies the gaps of the sub-areas and holes and lastMaxGap on construction, and writes them back
 * through restore(), which the destructor calls if nobody did. The scene is held by reference and
 * must outlive the snapshot.
 */
#include "kyGapSnapshot.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"

kyGapSnapshot::kyGapSnapshot(kyNetScene& scene) : m_scene(scene), m_results(scene)
{
    m_gaps.reserve(scene.subAreas.size());
    for (const kySubArea& s : scene.subAreas)
        m_gaps.append(s.gaps);
    for (const kyHoleTerm* h : scene.holes)
        m_holeGaps.append(h->gap);
    m_lastMaxGap = scene.lastMaxGap;
}

kyGapSnapshot::~kyGapSnapshot()
{
    if (!m_restored)
        restore();
}

bool kyGapSnapshot::restore()
{
    // Set before the checks, so the destructor does not retry a refused restore.
    m_restored = true;
    if (m_scene.subAreas.size() != m_gaps.size())
        return false;
    // Compares every size before the first write, so a mismatch cannot leave the scene half
    // restored.
    for (int i = 0; i < m_gaps.size(); ++i) {
        if (m_scene.subAreas.at(i).gaps.size() != m_gaps.at(i).size())
            return false;
    }
    for (int i = 0; i < m_gaps.size(); ++i)
        m_scene.subAreas[i].gaps = m_gaps.at(i);
    if (m_scene.holes.size() == m_holeGaps.size())
        for (int i = 0; i < m_holeGaps.size(); ++i)
            m_scene.holes[i]->gap = m_holeGaps.at(i);
    m_scene.lastMaxGap = m_lastMaxGap;
    m_results.restore(m_scene);
    return true;
}
