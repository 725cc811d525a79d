// Flat lists of the current gaps of a net's sub-areas for the statistics
// and verification tools.

#include "kyCalcNet.h"

#include "kyComplexNode.h"
#include "kySubArea.h"

#include "assembly/kyNetScene.h"

namespace {

// The sub-areas of the net that the lists use: all, or only those the
// trial-point selection chose while it is on.
QVector<int> usedSubAreas(const kyCalcNet& net, const kyNetScene& scene)
{
    if (!scene.trialDataLoaded)
        return net.subAreas;
    QVector<int> used;
    for (int s : net.subAreas)
        if (scene.trialSubAreas.contains(s))
            used.append(s);
    return used;
}

int partOf(const kyNetScene& scene, int node)
{
    return (node >= 0 && node < scene.complexNodes.size()) ? scene.complexNodes.at(node).partIndex : -1;
}

} // namespace

void kyCalcNet::collectGaps(QVector<float>& list, int leaveOut) const
{
    const kyNetScene& scene = *m_scene;
    for (int s : usedSubAreas(*this, scene)) {
        if (s < 0 || s >= scene.subAreas.size())
            continue;
        for (const kyLayerGap& g : scene.subAreas.at(s).gaps)
            if (partOf(scene, g.node1) != leaveOut && partOf(scene, g.node2) != leaveOut)
                list.append(g.gap);
    }
}

void kyCalcNet::collectGapStatistics(QVector<float>& gaps, QVector<float>& tangential) const
{
    gaps.clear();
    tangential.clear();
    const kyNetScene& scene = *m_scene;
    for (int s : usedSubAreas(*this, scene)) {
        if (s < 0 || s >= scene.subAreas.size())
            continue;
        const kySubArea& sub = scene.subAreas.at(s);
        for (const kyLayerGap& g : sub.gaps) {
            if (partOf(scene, g.node1) == -1 || partOf(scene, g.node2) == -1)
                continue;
            gaps.append(g.gap);
            if (scene.solve3d && scene.complexNodes.at(g.node1).is3D)
                tangential.append(sub.relTangDispExtreme(true, scene.complexNodes));
        }
    }
}
