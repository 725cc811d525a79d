/*
 * Answers result queries at one through-thickness location. Gap records supply fields 0 and 1,
 * tangential displacements field 2, and the node records fields 3 to 11. The overloads without a
 * node list take the list from the owning net's model and forward to those that accept one. A
 * missing layer becomes -1 and then a null node, which the callers skip or turn into noValue. Sums
 * over gaps rely on record r lying between layers r and r + 1, the order that sortLayerGaps sets
 * up.
 */
#include "kySubArea.h"

#include "kyCalcNet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Tangential part of v at a node of normal n.
kyV3d tangential(const kyV3d& v, const kyV3d& n)
{
    // The result is exact only for an n of unit length: v = (3, 0, 4) with n = (0, 0, 1) leaves
    // (3, 0, 0).
    return v - n * v.dot(n);
}

const kyComplexNode* nodeOf(const QVector<kyComplexNode>& list, int i)
{
    // The -1 of a layer without a node ends here as null. A pointer returned points into the list,
    // so it holds only while the list is unchanged.
    if (i < 0 || i >= list.size())
        return nullptr;
    return &list.at(i);
}

// Node value of fields 3..11; false for other fields.
bool nodeField(const kyComplexNode& a, int field, float& out)
{
    const kyV3d& u = a.displacement;
    const kyV3d& n = a.normal;
    // Fields 3 to 6 keep their sign. Fields 7, 8, 10 and 11 are magnitudes, so the direction of
    // the normal force is lost in 11.
    switch (field) {
    case 3: out = u.x; return true;
    case 4: out = u.y; return true;
    case 5: out = u.z; return true;
    case 6: out = u.dot(n); return true;
    case 7: out = u.length(); return true;
    case 8: out = tangential(u, n).length(); return true;
    case 9: out = a.pressure; return true;
    case 10: out = tangential(a.force, n).length(); return true;
    case 11: out = std::fabs(a.force.dot(n)); return true;
    default: return false;
    }
}

} // namespace

int kySubArea::nodeAt(int i) const
{
    if (i < 0 || i >= nodes.size())
        return -1;
    return nodes.at(i);
}

void kySubArea::setPairGap(int nodeA, int nodeB, float value, bool initial)
{
    // The loop does not stop at the first match, so duplicate records of one pair stay equal.
    for (kyLayerGap& g : gaps) {
        if ((g.node1 == nodeA && g.node2 == nodeB) || (g.node1 == nodeB && g.node2 == nodeA)) {
            if (initial)
                g.initialGap = value;
            else
                g.gap = value;
        }
    }
}

void kySubArea::setLayerGap(int i, float value)
{
    if (i >= 0 && i < gaps.size())
        gaps[i].gap = value;
}

float kySubArea::maxGap() const
{
    float best = noValue;
    for (const kyLayerGap& g : gaps)
        best = std::max(best, g.gap);
    return best;
}

int kySubArea::layerIndexBetween(int partA, int partB) const
{
    // The last layer of each part counts here, while fieldValue takes the first: with parts {4, 7,
    // 4}, part 4 means layer 2 here and layer 0 there.
    const int la = parts.lastIndexOf(partA);
    const int lb = parts.lastIndexOf(partB);
    if (la < 0 || lb < 0)
        return -1;
    const int a = nodeAt(la);
    const int b = nodeAt(lb);
    for (int i = 0; i < gaps.size(); ++i) {
        const kyLayerGap& g = gaps.at(i);
        if ((g.node1 == a && g.node2 == b) || (g.node1 == b && g.node2 == a))
            return i;
    }
    return -1;
}

void kySubArea::sortLayerGaps()
{
    const int n = nodes.size();
    if (n < 2)
        return;
    // Sorting goes through a copy, since a record may belong in a slot not yet read. With nodes
    // {10, 20, 30} and records starting at 20 and 10, the first goes to slot 1 and the second to
    // slot 0. A slot that no record claims gets a default record; of two records with the same
    // first node the later wins.
    QVector<kyLayerGap> work(n - 1);
    for (int i = 0; i < n - 1 && i < gaps.size(); ++i) {
        const int j = nodes.indexOf(gaps.at(i).node1);
        // A record whose first node starts no layer pair is dropped; the
        // readers never make one.
        if (j >= 0 && j < n - 1)
            work[j] = gaps.at(i);
    }
    // The list grows to one record per layer pair but never shrinks: records beyond n - 1 stay
    // where they were.
    gaps.resize(std::max(gaps.size(), n - 1));
    for (int i = 0; i < n - 1; ++i)
        gaps[i] = work.at(i);
}

const QVector<kyComplexNode>* kySubArea::modelNodes() const
{
    // Without a net or a model the callers differ: fieldValue answers noValue, the maximum and
    // minimum answer 0.
    if (!net || !net->model())
        return nullptr;
    return &net->model()->complexNodes;
}

float kySubArea::fieldValue(int part, const QVector<int>& referenceParts, int field) const
{
    const QVector<kyComplexNode>* list = modelNodes();
    return list ? fieldValue(part, referenceParts, field, *list) : noValue;
}

float kySubArea::maxFieldValue(int field) const
{
    const QVector<kyComplexNode>* list = modelNodes();
    return list ? maxFieldValue(field, *list) : 0.0f;
}

float kySubArea::minFieldValue(int field) const
{
    const QVector<kyComplexNode>* list = modelNodes();
    return list ? minFieldValue(field, *list) : 0.0f;
}

float kySubArea::fieldValue(int part, const QVector<int>& referenceParts, int field,
                            const QVector<kyComplexNode>& nodeList) const
{
    const int k = parts.indexOf(part);
    if (k < 0 || k >= nodes.size())
        return noValue;
    const kyComplexNode* a = nodeOf(nodeList, nodes.at(k));
    if (!a)
        return noValue;

    // The gap between two layers is the sum of the records between them, whichever is higher in
    // the stack. With gaps 0.1 and 0.2, layer 0 against layer 2 gives 0.3. Several references add
    // up: layers 1 and 2 together give 0.1 + 0.3 = 0.4.
    if (field == 0 || field == 1) {
        float total = 0.0f;
        bool summed = false;
        for (int ref : referenceParts) {
            const int m = parts.indexOf(ref);
            if (m < 0)
                continue;
            float sum = 0.0f;
            for (int r = std::min(k, m); r < std::max(k, m) && r < gaps.size(); ++r) {
                sum += field == 0 ? gaps.at(r).gap : gaps.at(r).initialGap;
                summed = true;
            }
            total += sum;
        }
        // The flag keeps a real sum of zero apart from the case where no record was read, such as
        // a part compared with itself.
        return summed ? total : noValue;
    }
    if (field == 2) {
        if (referenceParts.isEmpty())
            return tangential(a->displacement, a->normal).length();
        // Each usable reference overwrites the value, so the last one in the list decides;
        // relTangDispVector stops at the first.
        float value = noValue;
        for (int ref : referenceParts) {
            const int m = parts.indexOf(ref);
            if (m < 0)
                continue;
            const kyComplexNode* b = nodeOf(nodeList, nodeAt(m));
            if (!b)
                continue;
            value = (tangential(a->displacement, a->normal)
                     - tangential(b->displacement, b->normal)).length();
        }
        return value;
    }
    float v = 0.0f;
    if (!nodeField(*a, field, v))
        return 0.0f;
    // For fields 3 to 11 the references only filter: the value is the node's own, and an empty
    // reference list gives noValue, unlike field 2.
    bool present = false;
    for (int ref : referenceParts)
        if (parts.contains(ref)) {
            present = true;
            break;
        }
    return present ? v : noValue;
}

float kySubArea::relTangDispExtreme(bool largest, const QVector<kyComplexNode>& nodeList) const
{
    // When no adjacent pair has both nodes, this start value is returned: noValue for the largest,
    // +3.4e38 for the smallest. The maximum and minimum of field 2 pass it on unchanged.
    float best = largest ? -3.4e38f : 3.4e38f;
    for (int i = 0; i < gaps.size(); ++i) {
        const kyComplexNode* a = nodeOf(nodeList, nodeAt(i));
        const kyComplexNode* b = nodeOf(nodeList, nodeAt(i + 1));
        if (!a || !b)
            continue;
        const float d = (tangential(a->displacement, a->normal)
                         - tangential(b->displacement, b->normal)).length();
        best = largest ? std::max(best, d) : std::min(best, d);
    }
    return best;
}

kyV3d kySubArea::relTangDispVector(int part, const QVector<int>& referenceParts,
                                   const QVector<kyComplexNode>& nodeList) const
{
    const int k = parts.indexOf(part);
    const kyComplexNode* a = k < 0 ? nullptr : nodeOf(nodeList, nodeAt(k));
    if (!a)
        return kyV3d();
    const kyV3d ta = tangential(a->displacement, a->normal);
    for (int ref : referenceParts) {
        const int m = parts.indexOf(ref);
        if (m < 0)
            continue;
        const kyComplexNode* b = nodeOf(nodeList, nodeAt(m));
        if (!b)
            continue;
        return ta - tangential(b->displacement, b->normal);
    }
    // A zero vector can also mean that the part or the references have no node here.
    return referenceParts.isEmpty() ? ta : kyV3d();
}

float kySubArea::maxFieldValue(int field, const QVector<kyComplexNode>& nodeList) const
{
    // For the gap fields the maximum is the sum through the whole stack, not the largest record.
    if (field == 0) {
        float s = 0.0f;
        for (const kyLayerGap& g : gaps)
            s += g.gap;
        if (std::fabs(s) < 1e-4f)
            return 0.0f;
        // A negative total is replaced by the total of the initial gaps: current gaps -0.3 and 0.1
        // give -0.2, so initial gaps 0.2 and 0.1 make the answer 0.3.
        if (s < 0.0f) {
            s = 0.0f;
            for (const kyLayerGap& g : gaps)
                s += g.initialGap;
        }
        return s;
    }
    if (field == 1) {
        float s = 0.0f;
        for (const kyLayerGap& g : gaps)
            s += g.initialGap;
        return s;
    }
    if (field == 2)
        return relTangDispExtreme(true, nodeList);
    if (field < 3 || field > 11)
        return 0.0f;
    float best = -3.4e38f;
    for (int node : nodes) {
        const kyComplexNode* a = nodeOf(nodeList, node);
        float v = 0.0f;
        if (a && nodeField(*a, field, v))
            best = std::max(best, v);
    }
    // A value still near the start value means no node was found. The limit is ten times smaller
    // in size, so no exact float comparison is needed.
    if (best < -3.4e37f || std::fabs(best) < 1e-4f)
        return 0.0f;
    return best;
}

float kySubArea::minFieldValue(int field, const QVector<kyComplexNode>& nodeList) const
{
    float best = 3.4e38f;
    // Here the gap fields give the smallest single record, where maxFieldValue gives a sum.
    if (field == 0 || field == 1) {
        for (const kyLayerGap& g : gaps)
            best = std::min(best, field == 0 ? g.gap : g.initialGap);
    } else if (field == 2) {
        return relTangDispExtreme(false, nodeList);
    } else if (field >= 3 && field <= 11) {
        for (int node : nodes) {
            const kyComplexNode* a = nodeOf(nodeList, node);
            float v = 0.0f;
            if (a && nodeField(*a, field, v))
                best = std::min(best, v);
        }
    } else {
        return 0.0f;
    }
    if (best > 3.4e37f || std::fabs(best) < 1e-4f)
        return 0.0f;
    return best;
}
