/*
 * Answers questions about one calculation net: which nodes, quadrangles and sub-areas belong to
 * it, which nodes are unknowns, and which node lies nearest to a point. The net holds mostly
 * indices into the contact model's shared node and sub-area lists, so a look-up goes from the
 * net's own order to the model's record, usually with a range check on the way. The model builder
 * reads the structure first, then has further nets copy the default net's sub-areas, and only then
 * reads the gaps. The id index and the cached searches are derived from the node list and must
 * follow its changes.
 */
#include "kyCalcNet.h"

#include "kyCalcAssembly.h"
#include "kyCalcNetSet.h"
#include "kyCalcQuad.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyGapFileLayout.h"
#include "kyNearestPointIndex.h"
#include "kySubArea.h"

#include "common/kyKdTree.h"
#include "common/kyProjectDescription.h"
#include "common/kyStlMesh.h"

#include <algorithm>
#include <vector>

kyCalcNet::kyCalcNet(int index, kyContactModel* model)
    : m_index(index), m_model(model)
{
}

// The quadrangles are owned and deleted here. Nodes and sub-areas are only indices, so the model's
// records outlive the net.
kyCalcNet::~kyCalcNet()
{
    nodes.clear();
    subAreas.clear();
    qDeleteAll(quads);
    quads.clear();
    clearTrees();
}

// Drops everything derived from node positions. The trees go before the records they were built
// over, so no tree is left pointing at a deleted record.
void kyCalcNet::clearTrees()
{
    m_partSearches.clear();
    m_searchNodes.clear();
    deletePartKdTrees(kdTrees);
    kdTrees.clear();
    qDeleteAll(treeRecords);
    treeRecords.clear();
}

// Maps each node id to its positions in the net's list, not to model indices. Positions are added
// in ascending order, which is what makes findNetNode return the first match in net order. It has
// to run again whenever the node list changes, because findNetNode uses the stored positions
// without a range check.
void kyCalcNet::rebuildNodeIndex()
{
    m_idPositions.clear();
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    for (int i = 0; i < nodes.size(); ++i) {
        const int n = nodes.at(i);
        // An index outside the model's list is filed under the id of node 0, or of a default node
        // when the model has none. findNetNode reads the part by the same rule.
        const int id = (n >= 0 && n < all.size()) ? all.at(n).nodeId : all.value(0).nodeId;
        m_idPositions[id].append(i);
    }
}

QVector<int> kyCalcNet::getPartQuads(int part) const
{
    QVector<int> result;
    for (int i = 0; i < quads.size(); ++i)
        if (quads.at(i)->partId == part)
            result.append(i);
    return result;
}

int kyCalcNet::findNetNode(int part, int nodeId) const
{
    const auto it = m_idPositions.constFind(nodeId);
    if (it == m_idPositions.constEnd())
        return -1;
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    for (int position : it.value()) {
        const int n = nodes.at(position);
        const int p = (n >= 0 && n < all.size()) ? all.at(n).partIndex : all.value(0).partIndex;
        // A node with a negative part matches whatever part is asked for. The result is the model
        // index, not the position in the net.
        if (p == part || p < 0)
            return n;
    }
    return -1;
}

int kyCalcNet::findSubAreaPosition(int subAreaId, int part, int nodeId) const
{
    const int n = findNetNode(part, nodeId);
    if (n < 0)
        return -1;
    // The node's own sub-area list names every sub-area holding it; the
    // first position in this net's list among them is the answer.
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    // A node's sub-area list need not follow this net's order, so the lowest position is kept
    // instead of the first hit. With matches at positions 7 and 3 the answer is 3.
    int best = -1;
    if (n < all.size()) {
        for (int s : all.at(n).subAreas) {
            if (s < 0 || s >= m_model->subAreas.size())
                continue;
            const kySubArea& area = m_model->subAreas.at(s);
            if (area.net != this || area.id != subAreaId || !area.nodes.contains(n))
                continue;
            const int position = subAreas.indexOf(s);
            if (position >= 0 && (best < 0 || position < best))
                best = position;
        }
    }
    return best;
}

QVector<int> kyCalcNet::getPartDofNodes(int part, bool perDof) const
{
    QVector<int> result;
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    for (int n : nodes) {
        if (n < 0 || n >= all.size() || all.at(n).partIndex != part)
            continue;
        result.append(n);
        if (perDof && all.at(n).is3D) {
            result.append(n);
            result.append(n);
        }
    }
    return result;
}

// Returns copies, so changes made to them do not reach the model. The unchecked access is fine
// because calcNodeIndices has already dropped indices out of range.
QVector<kyComplexNode> kyCalcNet::getNodePtrs() const
{
    QVector<kyComplexNode> result;
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    const QVector<int> list = calcNodeIndices();
    result.reserve(list.size());
    for (int n : list)
        result.append(all.at(n));
    return result;
}

// In relative mode the unknowns are the nodes of part 0, fixed or not. In absolute mode they are
// the nodes of every part that is not fixed.
QVector<int> kyCalcNet::calcNodeIndices() const
{
    QVector<int> result;
    result.reserve(nodes.size());
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    const bool absolute = m_model->assembly()->projectDescription().absoluteDisplacements;
    for (int n : nodes) {
        if (n < 0 || n >= all.size())
            continue;
        if (!absolute) {
            if (all.at(n).partIndex == 0)
                result.append(n);
        } else if (!m_model->isNodeOfFixedPart(n)) {
            result.append(n);
        }
    }
    return result;
}

QVector<int> kyCalcNet::getDofNodes(bool all) const
{
    const bool absolute = m_model->assembly()->projectDescription().absoluteDisplacements;
    // With no fixed part in absolute mode there is nothing to filter out, so the net's list is
    // returned as it stands.
    if (!all && absolute && m_model->fixedParts.isEmpty())
        return nodes;
    QVector<int> result;
    const QVector<kyComplexNode>& list = m_model->complexNodes;
    for (int n : nodes) {
        if (n < 0 || n >= list.size())
            continue;
        const kyComplexNode& c = list.at(n);
        const bool fixed = m_model->isNodeOfFixedPart(n);
        // This case comes before the test of all, so in relative mode a node of part 0 is listed
        // once even if it is 3-D or fixed. With all set, a free 3-D node of another part is listed
        // three times.
        if (!absolute && c.partIndex == 0) {
            result.append(n);
        } else if (all) {
            if (!fixed) {
                result.append(n);
                if (c.is3D) {
                    result.append(n);
                    result.append(n);
                }
            }
        } else if (absolute && !fixed) {
            result.append(n);
        }
    }
    return result;
}

int kyCalcNet::countFreeNodes(bool perDof) const
{
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    int count = 0;
    for (int n : nodes) {
        if (m_model->isNodeOfFixedPart(n))
            continue;
        if (perDof && n >= 0 && n < all.size() && all.at(n).is3D)
            count += 3;
        else
            count += 1;
    }
    // Integer division: 7 free nodes count as 3. The count per unknown is not halved.
    if (!perDof && !m_model->assembly()->projectDescription().absoluteDisplacements)
        count /= 2;
    return count;
}

std::vector<unsigned char> kyCalcNet::nodeMask() const
{
    const int count = m_model->complexNodes.size();
    std::vector<unsigned char> mask(size_t(std::max(count, 0)), 0);
    for (int n : nodes)
        if (n >= 0 && n < count)
            mask[size_t(n)] = 1;
    return mask;
}

// Takes the default net from the net set or, without one, from the first sub-area whose net has
// index 0. Does nothing when there is none or when this net is the default one.
void kyCalcNet::copySubAreasFromDefaultNet()
{
    kyCalcNet* defaultNet = m_model->netSet ? m_model->netSet->netByIndex(0) : nullptr;
    for (const kySubArea& s : m_model->subAreas)
        if (defaultNet)
            break;
        else
        if (s.net && s.net->index() == 0) {
            defaultNet = s.net;
            break;
        }
    if (!defaultNet || defaultNet == this)
        return;
    const QVector<int> source = defaultNet->subAreas;
    for (int s : source) {
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        // A copy by value, not a reference: the append below may move the list's storage. The new
        // index is the list size before the append, so with 40 sub-areas the copy becomes number
        // 40.
        kySubArea copy = m_model->subAreas.at(s);
        copy.net = this;
        copy.index = m_model->subAreas.size();
        m_model->subAreas.append(copy);
        subAreas.append(copy.index);
        // Without this entry the node's own list would not name the copy, and findSubAreaPosition,
        // which searches through that list, would miss it.
        for (int n : copy.nodes)
            m_model->addNodeSubArea(n, copy.index);
    }
}

kyCalcQuad* kyCalcNet::quadById(int id) const
{
    for (kyCalcQuad* q : quads)
        if (q->id == id)
            return q;
    return nullptr;
}

// Follows links 4 and 5 in turn, each from the given quadrangle, whose own part is not tested.
// Links hold ids, so each step is a linear search by quadById.
bool kyCalcNet::quadStackTouchesParts(const kyCalcQuad* quad, QVector<int> partList) const
{
    if (!quad)
        return false;
    for (int link : {4, 5}) {
        const kyCalcQuad* q = quad;
        // Bounds the walk by the number of quadrangles, so links that form a ring cannot loop
        // forever.
        int guard = quads.size();
        while (q && q->links[link] >= 0 && guard-- >= 0) {
            q = quadById(q->links[link]);
            if (!q)
                break;
            if (partList.contains(q->partId))
                return true;
        }
    }
    return false;
}

// The same walk with the opposite test: one stacked quadrangle outside the set is enough for
// false. A quadrangle with no links passes, and a link to an unknown id merely ends that
// direction. An empty set gives false.
bool kyCalcNet::quadStackInPartSet(const kyCalcQuad* quad, int setIndex) const
{
    const QVector<int> members = m_model->partsOfSubArea(setIndex);
    if (members.isEmpty() || !quad)
        return false;
    for (int link : {4, 5}) {
        const kyCalcQuad* q = quad;
        int guard = quads.size();
        while (q && q->links[link] >= 0 && guard-- >= 0) {
            q = quadById(q->links[link]);
            if (!q)
                break;
            if (!members.contains(q->partId))
                return false;
        }
    }
    return true;
}

int kyCalcNet::nearestNode(const kyV3d& point, int part) const
{
    if (!kdTrees.empty()) {
        const kyComplexNode* r =
            static_cast<const kyComplexNode*>(findNearestInPartKdTree(kdTrees, point, part));
        // The tree records carry the node index in netPosition, so both branches return a model
        // index.
        return r ? r->netPosition : -1;
    }
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    int best = -1;
    float bestDistance = 0.0f;
    for (int n : nodes) {
        if (n < 0 || n >= all.size() || all.at(n).partIndex != part)
            continue;
        const float d = (all.at(n).position - point).squaredLength();
        // Squared distances order the nodes as true distances do. The strict comparison keeps the
        // first of equally near nodes.
        if (best < 0 || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

int kyCalcNet::findNearestNodeInList(const kyV3d& point, int part, const QVector<int>& list,
                                     int subAreaId) const
{
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    int best = -1;
    float bestDistance = 0.0f;
    for (int n : list) {
        if (n < 0 || n >= all.size())
            continue;
        const kyComplexNode& c = all.at(n);
        if (c.partIndex != part || (subAreaId != -1 && c.subAreaId != subAreaId))
            continue;
        const float d = (c.position - point).squaredLength();
        if (best < 0 || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

// The whole candidate list is compared on each call, and any difference discards the searches of
// all parts. A moved node with an unchanged list is not noticed. Since a later call may clear the
// cache, the returned reference should not be kept across calls. In relative mode the candidates
// are all of part 0, so another part gets an empty search.
const kyCalcNet::PartSearch& kyCalcNet::partSearch(int part) const
{
    const QVector<int> candidates = getDofNodes(false);
    if (candidates != m_searchNodes) {
        m_partSearches.clear();
        m_searchNodes = candidates;
    }
    auto it = m_partSearches.find(part);
    if (it != m_partSearches.end())
        return it.value();
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    PartSearch search;
    std::vector<kyV3d> points;
    for (int c : candidates)
        if (c >= 0 && c < all.size() && all.at(c).partIndex == part) {
            // Nodes and points grow together, so a position returned by the index is also the
            // position in this list.
            search.nodes.append(c);
            points.push_back(all.at(c).position);
        }
    search.index = std::make_shared<const kyNearestPointIndex>(points);
    return m_partSearches.insert(part, search).value();
}

QVector<int> kyCalcNet::nearestNodesWithGap(int n, const kyV3d& point, int part, int layer) const
{
    QVector<int> result;
    if (n < 0)
        return result;
    // The n + 1 nearest candidates of the part, equally near ones in net
    // order, as n + 1 searches of the nearest, each removing the one found,
    // would give them.
    const PartSearch& search = partSearch(part);
    // The sum is formed in 64 bits so that the largest int does not overflow. The gap filter comes
    // after this cut: with n = 2 three nodes are taken, and if one has no usable gap two are
    // returned, without a fourth being fetched.
    const int take = int(std::min<qint64>(search.nodes.size(), qint64(n) + 1));
    for (int at : search.index->nearest(point, take)) {
        const int node = search.nodes.at(at);
        const int s = m_model->subAreaOfNodeInNet(node, m_index);
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        const QVector<kyLayerGap>& gaps = m_model->subAreas.at(s).gaps;
        if (layer >= 0 && layer < gaps.size() && gaps.at(layer).initialGap != -5000.0f)
            result.append(node);
    }
    return result;
}

void kyCalcNet::buildPartNodeMap(const kyStlMesh& mesh, int part)
{
    const QVector<kyComplexNode>& all = m_model->complexNodes;
    struct Outline {
        int position;
        kyV3d c[4];
        float tolerance;
    };
    QVector<Outline> outlines;
    for (int i = 0; i < quads.size(); ++i) {
        const kyCalcQuad* q = quads.at(i);
        if (q->partId != part)
            continue;
        // Corner positions are gathered once per quadrangle, since every mesh vertex is tested
        // against them. A quadrangle with a missing corner is left out.
        Outline o;
        o.position = i;
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            const int n = q->cornerNode(k);
            ok = n >= 0 && n < all.size();
            if (ok)
                o.c[k] = all.at(n).position;
        }
        if (!ok)
            continue;
        // The tolerance scales with the longer diagonal: a diagonal of 20 gives 0.002.
        o.tolerance = 1e-4f * std::max((o.c[2] - o.c[0]).length(), (o.c[3] - o.c[1]).length());
        outlines.append(o);
    }
    QVector<int> map(3 * mesh.count, -1);
    for (int f = 0; f < mesh.count; ++f) {
        for (int v = 0; v < 3; ++v) {
            const kyV3d& s = mesh.facets[f].vertices[v];
            // Turns the mesh's stored order y, z, x back into x, y, z.
            const kyV3d p(s.z, s.x, s.y);
            for (const Outline& o : outlines)
                if (p.isInQuad(o.c[0], o.c[1], o.c[2], o.c[3], o.tolerance)) {
                    // Vertex 1 of facet 2 goes to entry 7. A vertex on an edge shared by two
                    // quadrangles gets the one earlier in the list.
                    map[3 * f + v] = o.position;
                    break;
                }
        }
    }
    partVertexMaps.append(map);
}
