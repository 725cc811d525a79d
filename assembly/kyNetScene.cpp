#include "kyNetScene.h"

#include "kyHoleTerm.h"
#include "kyPartRecord.h"
#include "kyStage.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kyStlMesh.h"
#include "gaps/kyCfemModel.h"
#include "gaps/kyStencil.h"

#include <algorithm>

kyNetScene::kyNetScene(kyGlWidget* view)
    : kyGlScene(view)
{
    setObjectName("kyNetScene");
    problemSet = new kyProblemSet(this);
    // Gap classes: 0.01 .. 0.39, 0.4 .. 1.9, 2.0.
    for (int i = 1; i <= 39; ++i)
        gapScale.append(0.01f * i);
    for (int i = 4; i <= 19; ++i)
        gapScale.append(0.1f * i);
    gapScale.append(2.0f);
    mainServices().setCalcState(1);
}

kyNetScene::~kyNetScene()
{
    // The base scene holds the holes and stages but leaves them to us.
    qDeleteAll(stages);
    stages.clear();
    qDeleteAll(holes);
    holes.clear();
    qDeleteAll(partRecords);
    partRecords.clear();
    complexNodes.clear();
    subAreas.clear();
    delete cfemModel;
    cfemModel = nullptr;
    delete netSet;
    netSet = nullptr;
    qDeleteAll(stencils);
    stencils.clear();
    stencilFlags.clear();
    delete problemSet;
    problemSet = nullptr;
    clearCoordinateGrid();
}

int kyNetScene::firstActiveNetPosition() const
{
    if (!netSet)
        return 0;
    for (int i = 0; i < netSet->order().size(); ++i) {
        const kyCalcNet* net = netSet->netAt(i);
        if (net && net->active)
            return i + 1;
    }
    return 0;
}

void kyNetScene::addStencil(kyStencil* stencil)
{
    stencils.append(stencil);
}

void kyNetScene::setCalcOutdated(bool outdated, bool running)
{
    calcOutdated = outdated;
    if (running)
        mainServices().setCalcState(2);
    else
        mainServices().setCalcState(outdated ? 1 : 0);
}

void kyNetScene::addNodeSubArea(int nodeIndex, int subAreaIndex)
{
    if (nodeIndex < 0 || nodeIndex >= complexNodes.size() || subAreaIndex < 0
        || subAreaIndex >= subAreas.size())
        return;
    complexNodes[nodeIndex].subAreas.append(subAreaIndex);
}

int kyNetScene::partIndexByName(const QString& name) const
{
    for (int i = 0; i < partRecords.size(); ++i)
        if (partRecords.at(i)->name() == name)
            return i;
    return -1;
}

kyPartRecord* kyNetScene::partByName(const QString& name) const
{
    const int i = partIndexByName(name);
    return i < 0 ? nullptr : partRecords.at(i);
}

bool kyNetScene::isNodeOfFixedPart(int node) const
{
    if (node < 0 || node >= complexNodes.size())
        return false;
    return fixedParts.contains(complexNodes.at(node).partIndex);
}

namespace {
void appendOnce(QVector<int>& list, int value)
{
    if (!list.contains(value))
        list.append(value);
}
} // namespace

QVector<int> kyNetScene::neighbourParts(int part) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        for (int member : partRecords.at(group)->members)
            if (member != part)
                appendOnce(result, member);
    }
    return result;
}

QVector<int> kyNetScene::adjacentParts(int part) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        const QVector<int>& members = partRecords.at(group)->members;
        const int k = members.indexOf(part);
        if (k < 0)
            continue;
        if (k > 0)
            appendOnce(result, members.at(k - 1));
        if (k + 1 < members.size())
            appendOnce(result, members.at(k + 1));
    }
    std::sort(result.begin(), result.end());
    return result;
}

QVector<int> kyNetScene::otherPartsInCommonGroup(int part, int other) const
{
    QVector<int> result;
    if (part < 0 || part >= partRecords.size())
        return result;
    for (int group : partRecords.at(part)->groups) {
        if (group < 0 || group >= partRecords.size())
            continue;
        const QVector<int>& members = partRecords.at(group)->members;
        if (!members.contains(other))
            continue;
        for (int member : members)
            if (member != part && member != other)
                appendOnce(result, member);
    }
    return result;
}

int kyNetScene::subAreaRecordCount() const
{
    int count = 0;
    for (const kyPartRecord* r : partRecords)
        if (r->kind == kyPartRecord::SUBAREA)
            ++count;
    return count;
}

int kyNetScene::subAreaRecordWithParts(const QVector<int>& parts) const
{
    const int count = subAreaRecordCount();
    for (int n = 0; n < count; ++n) {
        for (const kyPartRecord* r : partRecords) {
            if (r->kind != kyPartRecord::SUBAREA || r->number != n)
                continue;
            bool all = true;
            for (int p : parts)
                if (!r->members.contains(p)) {
                    all = false;
                    break;
                }
            if (all)
                return n;
            break;
        }
    }
    return -1;
}

QVector<int> kyNetScene::partsOfSubArea(int number) const
{
    if (number < 0)
        return QVector<int>();
    for (const kyPartRecord* r : partRecords)
        if (r->kind == kyPartRecord::SUBAREA && r->number == number)
            return r->members;
    return QVector<int>();
}

int kyNetScene::countFreeBodies() const
{
    int bodies = 0;
    for (int i = 0; i < partRecords.size(); ++i) {
        const kyPartRecord* r = partRecords.at(i);
        if (r->kind == kyPartRecord::PART && !fixedParts.contains(i))
            ++bodies;
        else if (r->kind == kyPartRecord::ASSEMBLY)
            bodies += 1 - r->members.size();
    }
    return bodies;
}

int kyNetScene::complexNodeByBdfId(int id) const
{
    for (int i = 0; i < complexNodes.size(); ++i)
        if (complexNodes.at(i).nodeId == id)
            return i;
    return -1;
}

int kyNetScene::complexNodeIndex(int part, int id) const
{
    for (int i = 0; i < complexNodes.size(); ++i) {
        const kyComplexNode& n = complexNodes.at(i);
        if (n.partIndex == part && n.nodeId == id)
            return i;
    }
    return -1;
}

kyCalcNet* kyNetScene::netByIndex(int k) const
{
    return netSet ? netSet->netByIndex(k) : nullptr;
}

int kyNetScene::subAreaOfNodeInNet(int node, int net) const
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

kySubArea kyNetScene::subAreaForNode(int subAreaId, int part, int id) const
{
    const int node = complexNodeIndex(part, id);
    // An unknown node must not match the -1 of a layer without node.
    if (node >= 0) {
        for (const kySubArea& s : subAreas)
            if (s.id == subAreaId && s.nodes.contains(node))
                return s;
    }
    return kySubArea();
}

bool kyNetScene::applyLayerNodeLoad(int node, int net, int part, float amount)
{
    if (part == -1)
        return true;
    const int s = subAreaOfNodeInNet(node, net);
    if (s < 0)
        return false;
    const kySubArea& subArea = subAreas.at(s);
    const int layer = subArea.parts.indexOf(part);
    if (layer < 0)
        return false;
    const int layerNode = subArea.nodeAt(layer);
    if (layerNode < 0 || layerNode >= complexNodes.size())
        return false;
    kyComplexNode& target = complexNodes[layerNode];
    target.appliedForce -= target.normal * amount;
    return true;
}

QVector<int> kyNetScene::nodesOfPartInNets(int part) const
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

kyCalcQuad* kyNetScene::quadrangleById(int id) const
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
