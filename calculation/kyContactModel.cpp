#include "kyContactModel.h"

#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyCalcQuad.h"
#include "kyPartRecord.h"
#include "kyProblemSet.h"

#include "common/kyMainServices.h"

#include <algorithm>

kyContactModel::kyContactModel(kyCalcAssembly* assembly)
    : m_assembly(assembly)
{
    problemSet = new kyProblemSet(this);
}

kyContactModel::~kyContactModel()
{
    qDeleteAll(partRecords);
    partRecords.clear();
    complexNodes.clear();
    subAreas.clear();
    delete netSet;
    netSet = nullptr;
    delete problemSet;
    problemSet = nullptr;
}

void kyContactModel::setCalcOutdated(bool outdated, bool /*running*/)
{
    calcOutdated = outdated;
    // "Running" only while a run of solves is in progress, whatever changes
    // within it (the run's trials and what it puts back); outside one (an
    // undo or redo of an arrangement, an edit) nothing calculates, and the
    // indicator shows the results as they are.
    if (netSet && netSet->inSolveRun())
        mainServices().setCalcState(2);
    else
        mainServices().setCalcState(outdated ? 1 : 0);
}

void kyContactModel::addNodeSubArea(int nodeIndex, int subAreaIndex)
{
    if (nodeIndex < 0 || nodeIndex >= complexNodes.size() || subAreaIndex < 0
        || subAreaIndex >= subAreas.size())
        return;
    complexNodes[nodeIndex].subAreas.append(subAreaIndex);
}

int kyContactModel::partIndexByName(const QString& name) const
{
    for (int i = 0; i < partRecords.size(); ++i)
        if (partRecords.at(i)->name() == name)
            return i;
    return -1;
}

QVector<kyMotionGroup> kyContactModel::partKindList() const
{
    QVector<kyMotionGroup> groups;
    for (const kyPartRecord* r : partRecords) {
        if (!r || r->kind != kyPartRecord::PART || r->motionWord().isEmpty())
            continue;
        std::vector<int> members;
        for (int g : r->groups)
            if (g >= 0 && g < partRecords.size() && partRecords.at(g)
                && partRecords.at(g)->kind == kyPartRecord::SUBAREA)
                members.push_back(partRecords.at(g)->number);
        groups.append(kyMotionGroup(r->name(), members, r->motionWord()));
    }
    return groups;
}

bool kyContactModel::isNodeOfFixedPart(int node) const
{
    if (node < 0 || node >= complexNodes.size())
        return false;
    return fixedParts.contains(complexNodes.at(node).partIndex);
}

QVector<int> kyContactModel::partsOfSubArea(int number) const
{
    if (number < 0)
        return QVector<int>();
    for (const kyPartRecord* r : partRecords)
        if (r->kind == kyPartRecord::SUBAREA && r->number == number)
            return r->members;
    return QVector<int>();
}

int kyContactModel::complexNodeIndex(int part, int id) const
{
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex == part && n.nodeId == id)
            return i;
    }
    return -1;
}

int kyContactModel::subAreaOfNodeInNet(int node, int net) const
{
    if (node < 0 || node >= complexNodes.size())
        return -1;
    for (int s : complexNodes.at(node).subAreas) {
        if (s < 0 || s >= subAreas.size())
            continue;
        const kyCalcNet* owner = subAreas.at(s).net;
        if (owner && owner->index() == net)
            return s;
    }
    return -1;
}

QVector<int> kyContactModel::nodesOfPartInNets(int part) const
{
    QVector<int> result;
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex != part)
            continue;
        bool take = n.subAreas.isEmpty();
        for (int s : n.subAreas) {
            if (take)
                break;
            if (s < 0 || s >= subAreas.size())
                continue;
            const kyCalcNet* owner = subAreas.at(s).net;
            if (owner && (owner->active || owner->index() == 0))
                take = true;
        }
        if (take)
            result.append(i);
    }
    return result;
}

kyCalcQuad* kyContactModel::quadrangleById(int id) const
{
    if (!netSet)
        return nullptr;
    for (int i = 0; i < netSet->order().size(); ++i) {
        const kyCalcNet* net = netSet->netAt(i);
        if (!net || !(net->active || computeAllNets == 1))
            continue;
        for (kyCalcQuad* q : net->quads)
            if (q && q->id == id)
                return q;
    }
    return nullptr;
}

void kyContactModel::resetSubAreaValues()
{
    for (kySubArea& s : subAreas) {
        const int pairs = std::min(s.layerCount() - 1, int(s.gaps.size()));
        for (int j = 0; j < pairs; ++j)
            s.gaps[j].gap = -1.0f;
    }
}

float kyContactModel::maxSubAreaValue() const
{
    float best = 0.0f;
    for (const kySubArea& s : subAreas)
        for (const kyLayerGap& g : s.gaps)
            best = std::max(best, g.gap);
    return best;
}
