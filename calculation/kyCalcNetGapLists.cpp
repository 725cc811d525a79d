// Flat lists of the current gaps of a net's sub-areas for the statistics
// and verification tools: the records of the net (a further net's copies of
// the default net's sub-areas also hold records of nodes it does not have,
// which get no result from its solve).

#include "kyCalcNet.h"

#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kySubArea.h"

namespace {

// The sub-areas of the net that the lists use: all, or only those the
// trial-point selection chose while it is on.
QVector<int> usedSubAreas(const kyCalcNet& net, const kyContactModel& model)
{
    if (!model.trialDataLoaded)
        return net.subAreas;
    QVector<int> used;
    for (int s : net.subAreas)
        if (model.trialSubAreas.contains(s))
            used.append(s);
    return used;
}

int partOf(const kyContactModel& model, int node)
{
    return (node >= 0 && node < model.complexNodes.size()) ? model.complexNodes.at(node).partIndex : -1;
}

} // namespace

void kyCalcNet::collectGaps(QVector<float>& list, int leaveOut) const
{
    const kyContactModel& model = *m_model;
    const std::vector<unsigned char> inNet = nodeMask();
    for (int s : usedSubAreas(*this, model)) {
        if (s < 0 || s >= model.subAreas.size())
            continue;
        for (const kyLayerGap& g : model.subAreas.at(s).gaps)
            if (joinsNetNode(inNet, g.node1, g.node2) && partOf(model, g.node1) != leaveOut
                && partOf(model, g.node2) != leaveOut)
                list.append(g.gap);
    }
}

void kyCalcNet::collectGapStatistics(QVector<float>& gaps, QVector<float>& tangential) const
{
    gaps.clear();
    tangential.clear();
    const kyContactModel& model = *m_model;
    const std::vector<unsigned char> inNet = nodeMask();
    for (int s : usedSubAreas(*this, model)) {
        if (s < 0 || s >= model.subAreas.size())
            continue;
        const kySubArea& sub = model.subAreas.at(s);
        for (const kyLayerGap& g : sub.gaps) {
            if (!joinsNetNode(inNet, g.node1, g.node2) || partOf(model, g.node1) == -1
                || partOf(model, g.node2) == -1)
                continue;
            gaps.append(g.gap);
            if (model.solveSettings.solve3d && model.complexNodes.at(g.node1).is3D)
                tangential.append(sub.relTangDispExtreme(true, model.complexNodes));
        }
    }
}
