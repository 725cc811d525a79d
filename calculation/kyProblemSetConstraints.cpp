// Constraint maps of the nets' primal problems and the fastener node groups.

#include "kyProblemSet.h"

#include "kyCalcAssembly.h"
#include "kyCalcHole.h"
#include "kyCalcNet.h"
#include "kyCalcNetSet.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyDiameterGroup.h"
#include "kySubArea.h"

#include "common/kyMainServices.h"
#include "common/kyProjectDescription.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A node that has no entry in the map gives -1, the same value the constraint pairs use for a side
// without an unknown, so callers can store the result directly.
int unknownOf(const QHash<int, int>& map, int node)
{
    return map.value(node, -1);
}

// The sub-area of a hole in the net; null when the hole has none there.
const kySubArea* holeSubArea(const kyContactModel* model, const kyCalcHole& hole, int net)
{
    if (net < 0 || net >= hole.netLocations.size())
        return nullptr;
    const int s = hole.netLocations.at(net);
    if (s < 0 || s >= model->subAreas.size())
        return nullptr;
    // The pointer leads into the model's own sub-area list, so it must not be kept across a change
    // of that list.
    return &model->subAreas.at(s);
}

} // namespace

// Maps a node to the place where it first occurs in the list; later duplicates are ignored. For 7,
// 9, 7 the result is 7 -> 0 and 9 -> 1. The constraint maps use that place as the node's unknown,
// and the three-dimensional fastener rows count on from it, so keeping a later occurrence would
// shift them.
QHash<int, int> kyProblemSet::firstPositions(const QVector<int>& list)
{
    QHash<int, int> map;
    map.reserve(list.size());
    for (int i = 0; i < list.size(); ++i)
        if (!map.contains(list.at(i)))
            map.insert(list.at(i), i);
    return map;
}

// Walks the gap records of the net's sub-areas in order and keeps one constraint per lower node:
// the first acceptable record wins. The position in the returned list becomes the row number in
// both constraint maps, so a change of the walking order renumbers the rows.
QVector<kyProblemSet::NetConstraint> kyProblemSet::netConstraints(int netIndex) const
{
    QVector<NetConstraint> list;
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!net)
        return list;
    // Lower nodes already listed: a flag per model node, a set for the rest.
    const int nodeCount = m_model->complexNodes.size();
    // Flags indexed by node make the duplicate test cheap for ordinary nodes; the set covers
    // indices outside the model's node list, negative ones included, which must not index the
    // vector.
    std::vector<unsigned char> seenNode(size_t(std::max(nodeCount, 0)), 0);
    QSet<int> seenOther;
    auto seen = [&](int n) {
        return (n >= 0 && n < nodeCount) ? seenNode[size_t(n)] != 0 : seenOther.contains(n);
    };
    const QVector<int>& fixed = m_model->fixedParts;
    // A further net's sub-areas are copies of the default net's: most of
    // their records join nodes that are not nodes of that net. Such a
    // record has no unknown on either side; it bounds nothing, and its row
    // would leave the dual operator singular: it gives no constraint.
    const std::vector<unsigned char> inNet = net->nodeMask();
    list.reserve(net->subAreas.size());
    for (int s : net->subAreas) {
        if (s < 0 || s >= m_model->subAreas.size())
            continue;
        const kySubArea& area = m_model->subAreas.at(s);
        for (int j = 0; j < area.gaps.size(); ++j) {
            const kyLayerGap& g = area.gaps.at(j);
            // A lower node is marked as seen only once its record has been accepted below. A
            // record dropped by the next two tests therefore does not block a later, usable record
            // of the same node.
            if (seen(g.node1))
                continue;
            if (!kyCalcNet::joinsNetNode(inNet, g.node1, g.node2))
                continue;
            // Gap j lies between parts j and j + 1 of the sub-area. With both parts fixed neither
            // side can move, so the row is dropped; with only one of them fixed it stays.
            if (!fixed.isEmpty() && fixed.contains(area.parts.value(j, -1))
                && fixed.contains(area.parts.value(j + 1, -1)))
                continue;
            if (g.node1 >= 0 && g.node1 < nodeCount)
                seenNode[size_t(g.node1)] = 1;
            else
                seenOther.insert(g.node1);
            list.append(NetConstraint{g.node1, g.node2, g.initialGap});
        }
    }
    return list;
}

// Counts neighbouring layer pairs over the holes, with or without a fixture: a hole through 3
// parts adds 2, a hole through one part adds nothing. The pair loop of collectFastenerNodes3D must
// visit the same pairs, because the tangential rows are sized as four times this number.
int kyProblemSet::holeInterfaceCount() const
{
    int k = 0;
    for (const kyCalcHole& hole : m_model->assembly()->calcHoles())
        if (hole.partIndices.size() > 1)
            k += hole.partIndices.size() - 1;
    return k;
}

namespace {

const int kParallelRows = 1 << 16;

} // namespace

// Writes one row per net constraint into the two-dimensional primal problem: the two unknowns it
// joins and its bound. If the net or the problem is missing, it logs that and returns false before
// anything is changed.
bool kyProblemSet::buildNodeConstraintMap(int netIndex)
{
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, false, 0);
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Constraint map of net %1: no 2D primal problem").arg(netIndex));
        return false;
    }
    const QVector<NetConstraint> list = netConstraints(netIndex);
    const int m = list.size();
    const bool absolute = m_model->assembly()->projectDescription().absoluteDisplacements;
    const bool anyFixed = !m_model->fixedParts.isEmpty();
    // Counts the net nodes that are not on a fixed part. In the relative case half of that count
    // becomes the limit that decides below which side of a pair is kept.
    int h = 0;
    for (int n : net->nodes)
        if (!anyFixed || !m_model->isNodeOfFixedPart(n))
            ++h;
    if (!absolute)
        h /= 2;
    const QHash<int, int> unknowns = firstPositions(net->getDofNodes(false));

    P->cnum = m;
    // The arrays get their full size before the loop, since its threads then write only to their
    // own row c and nothing may reallocate meanwhile.
    P->gaps.assign(m, 0.0);
    P->forces.assign(m, 0.0);
    P->activeValues.assign(m, 0.0);
    P->pairs.assign(m, kyConstraintPair(-1, -1));
    P->extraCount = 0;
    // A few hash look-ups per row: a team pays off only for very many rows
    // (on a busy machine its start and end barrier cost milliseconds).
#pragma omp parallel for schedule(static) if (m >= kParallelRows)
    for (int c = 0; c < m; ++c) {
        const NetConstraint& k = list.at(c);
        const int g = unknownOf(unknowns, k.node1);
        const int o = unknownOf(unknowns, k.node2);
        kyConstraintPair pair(-1, -1);
        if (absolute) {
            if (!anyFixed) {
                pair = kyConstraintPair(g, o);
            } else {
                // A node on a fixed part cannot move, so its side becomes -1 even if the node has
                // an unknown.
                pair.first = m_model->isNodeOfFixedPart(k.node1) ? -1 : g;
                pair.second = m_model->isNodeOfFixedPart(k.node2) ? -1 : o;
            }
        } else {
            // The relative problem has one unknown per row, held in the second side, while the
            // first stays -1. With 10 free nodes h is 5: a lower node with unknown 3 is used
            // itself, but for unknown 7 with upper unknown 2 the row takes 2.
            pair.second = g < h ? g : o;
        }
        P->pairs[c] = pair;
        // The bound is the negated initial gap: a gap of 0.5 is stored as -0.5.
        // collectFastenerNodes turns the sign back when it computes its values.
        P->gaps[c] = -double(k.initialGap);
    }
    return true;
}

// Builds the normal rows as in two dimensions, but with both sides kept, then appends four
// tangential rows per layer pair of the holes: two directions, and the same two with their sides
// swapped.
bool kyProblemSet::buildNodeConstraintMap3D(int netIndex)
{
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, true, 0);
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Constraint map of net %1: no 3D primal problem").arg(netIndex));
        return false;
    }
    const QVector<NetConstraint> list = netConstraints(netIndex);
    const int m = list.size();
    const int k = holeInterfaceCount();
    const bool anyFixed = !m_model->fixedParts.isEmpty();
    const QHash<int, int> unknowns = firstPositions(net->getDofNodes(true));

    P->cnum = m;
    // Room for the tangential rows is made at once; their bounds stay 0 here, as only the first m
    // entries are filled below.
    P->gaps.assign(static_cast<size_t>(m) + 4 * k, 0.0);
    P->pairs.assign(static_cast<size_t>(m) + 4 * k, kyConstraintPair(-1, -1));
    // A few hash look-ups per row: a team pays off only for very many rows
    // (on a busy machine its start and end barrier cost milliseconds).
#pragma omp parallel for schedule(static) if (m >= kParallelRows)
    for (int c = 0; c < m; ++c) {
        const NetConstraint& r = list.at(c);
        const int g = unknownOf(unknowns, r.node1);
        const int o = unknownOf(unknowns, r.node2);
        kyConstraintPair pair(g, o);
        if (anyFixed) {
            if (m_model->isNodeOfFixedPart(r.node1))
                pair.first = -1;
            if (m_model->isNodeOfFixedPart(r.node2))
                pair.second = -1;
        }
        P->pairs[c] = pair;
        P->gaps[c] = -double(r.initialGap);
    }
    // Two integers per tangential row, first side then second, hence 8 for the 4 rows of a layer
    // pair. The initial -1 means no unknown.
    std::vector<int> tangential(static_cast<size_t>(8) * k, -1);
    if (collectFastenerNodes3D(netIndex, 4 * k, tangential.data())) {
        for (int t = 0; t < 4 * k; ++t)
            P->pairs[m + t] = kyConstraintPair(tangential[2 * t], tangential[2 * t + 1]);
        // Only the forward tangential rows count in cnum; the reversed ones follow as extra rows.
        // With m = 100 and k = 3 the arrays hold 112 rows, cnum is 106 and extraCount is 6.
        P->cnum = m + 2 * k;
        P->extraCount = 2 * k;
        P->forces.assign(static_cast<size_t>(m) + 4 * k, 0.0);
        P->activeValues.assign(static_cast<size_t>(m) + 4 * k, 0.0);
        return true;
    }
    prompts().critical(mainServices().dialogParent(), QStringLiteral("Error"),
                       QStringLiteral("Some nodes with tangential constraints are 1D"));
    // Without usable tangential rows the problem is reduced to its normal rows, and the false
    // result tells the caller so. The pair and gap arrays keep their longer size, so cnum and not
    // their length gives the number of rows.
    P->cnum = m;
    P->extraCount = 0;
    P->forces.assign(m, 0.0);
    P->activeValues.assign(m, 0.0);
    return false;
}

// Fills the destination with count rows of two unknowns: the forward rows in the first half, their
// reversed copies in the second. On failure it may be partly filled, so it must be used only when
// the result is true.
bool kyProblemSet::collectFastenerNodes3D(int netIndex, int count, int* destination)
{
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!net || !findProblem(netIndex, 0, true, 0) || (count > 0 && !destination))
        return false;
    const QHash<int, int> unknowns = firstPositions(net->getDofNodes(true));
    const int k = count / 4;
    const bool anyFixed = !m_model->fixedParts.isEmpty();
    int t = 0;
    // Rows outside count are dropped, so a count smaller than the holes need cannot write past the
    // destination.
    auto put = [&](int index, int a, int b) {
        if (index < 0 || index >= count)
            return;
        destination[2 * index] = a;
        destination[2 * index + 1] = b;
    };
    for (const kyCalcHole& hole : m_model->assembly()->calcHoles()) {
        const kySubArea* area = holeSubArea(m_model, hole, netIndex);
        // The pair number t runs on across holes and is not reset; it selects the rows of the
        // pair, so even a pair without unknowns keeps its place.
        for (int j = 0; j + 1 < hole.partIndices.size(); ++j, ++t) {
            const int a = area ? area->nodeAt(j) : -1;
            const int b = area ? area->nodeAt(j + 1) : -1;
            // A missing node is accepted only when the model has fixed parts; its side then
            // becomes -1. Otherwise the user is warned and the collection ends.
            if ((a < 0 || b < 0) && !anyFixed) {
                prompts().warning(mainServices().dialogParent(),
                                      QStringLiteral("Calculate forces error"),
                                      QStringLiteral("Not enough net nodes, cannot find nodes for all "
                                                     "installed fasteners"));
                return false;
            }
            const int u = a < 0 ? -1 : unknownOf(unknowns, a);
            const int v = b < 0 ? -1 : unknownOf(unknowns, b);
            // The tangential rows use the two unknowns after the node's first one, which requires
            // a three-dimensional node.
            if (u != -1 && !m_model->complexNodes.at(a).is3D)
                return false;
            if (v != -1 && !m_model->complexNodes.at(b).is3D)
                return false;
            // The -1 must be passed through: -1 + 1 would give 0, a real unknown of some other
            // node.
            auto plus = [](int x, int d) { return x < 0 ? -1 : x + d; };
            put(2 * t, plus(u, 1), plus(v, 1));
            put(2 * t + 1, plus(u, 2), plus(v, 2));
            // With k = 3, pair t = 1 and unknowns u = 30, v = 60, rows 2 and 3 are (31, 61) and
            // (32, 62), and rows 8 and 9 are (61, 31) and (62, 32). Row r is thus reversed by row
            // r + 2k.
            put(2 * k + 2 * t, plus(v, 1), plus(u, 1));
            put(2 * k + 2 * t + 1, plus(v, 2), plus(u, 2));
        }
    }
    return true;
}

// Finds the contact row of each layer pair that an installed fastener joins and returns its
// unknowns in swapped order, two entries per pair. Alongside it fills the target values, the hole
// of each pair and the groups by diameter. The caller must pass entryCount as 0 to keep values and
// holeIndices in step, and both arrays need room for all collected pairs.
QList<int> kyProblemSet::collectFastenerNodes(int netIndex, int& entryCount, double* values,
                                              QList<kyDiameterGroup>& groups, float offset,
                                              int* holeIndices)
{
    QList<int> result;
    const bool d = m_model->solveSettings.solve3d;
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    kyQuadraticProblem* P = findProblem(netIndex, 0, d, 0);
    if (!net || !P) {
        sessionLog.writeLine(QStringLiteral("Fastener nodes of net %1: no primal problem").arg(netIndex));
        return result;
    }
    const int m = std::min<int>(P->cnum, static_cast<int>(P->pairs.size()));
    // Index the rows by either side, keeping the lowest row number for a repeated unknown. Entries
    // under -1 do no harm, since only real unknowns are looked up.
    QHash<int, int> byFirst, bySecond;
    for (int c = 0; c < m; ++c) {
        if (!byFirst.contains(P->pairs[c].first))
            byFirst.insert(P->pairs[c].first, c);
        if (!bySecond.contains(P->pairs[c].second))
            bySecond.insert(P->pairs[c].second, c);
    }
    const QHash<int, int> unknowns = firstPositions(net->getDofNodes(d));
    const bool anyFixed = !m_model->fixedParts.isEmpty();
    int ordinal = 0;
    const QVector<kyCalcHole> holes = m_model->assembly()->calcHoles();
    for (int h = 0; h < holes.size(); ++h) {
        const kyCalcHole& hole = holes.at(h);
        if (!hole.hasFixture || hole.fixtureType != 1)
            continue;
        const kySubArea* area = holeSubArea(m_model, hole, netIndex);
        const int parts = hole.fixturePartCount;
        for (int j = 0; j + 1 < parts; ++j) {
            const int a = area ? area->nodeAt(j) : -1;
            const int b = area ? area->nodeAt(j + 1) : -1;
            if ((a < 0 || b < 0) && !anyFixed) {
                prompts().warning(mainServices().dialogParent(),
                                      QStringLiteral("Calculate forces error"),
                                      QStringLiteral("Not enough net nodes, cannot find nodes for all "
                                                     "installed fasteners"));
                // What was collected before this hole is returned, with entryCount and groups
                // matching it, not an empty list.
                return result;
            }
            int e = a < 0 ? -1 : unknownOf(unknowns, a);
            int f = b < 0 ? -1 : unknownOf(unknowns, b);
            int L = -1;
            // The row is searched by its first side, or by its second if the first has no unknown.
            // The opposite side is then taken from the row itself, so the returned pair reverses
            // an existing row exactly.
            if (e != -1) {
                L = byFirst.value(e, -1);
                if (L >= 0)
                    f = P->pairs[L].second;
            } else if (f != -1) {
                L = bySecond.value(f, -1);
                if (L >= 0)
                    e = P->pairs[L].first;
            }
            // A pair without a row is skipped before any counter moves, so the numbering of the
            // collected pairs has no holes.
            if (L < 0 || (e == -1 && f == -1))
                continue;
            bool grouped = false;
            for (kyDiameterGroup& g : groups)
                if (std::fabs(g.diameter - hole.size) < 1e-25f) {
                    // The group stores the running number of the collected pair, not the hole's
                    // index; computeFastenerForces looks up its extra rows by that number. The
                    // hole's index goes to the holeIndices argument instead.
                    g.holeIndices.append(ordinal);
                    grouped = true;
                    break;
                }
            if (!grouped) {
                kyDiameterGroup g;
                g.diameter = hole.size;
                g.defaultFastenerName = hole.fixtureName;
                g.holeIndices.append(ordinal);
                groups.append(g);
            }
            if (holeIndices)
                holeIndices[ordinal] = h;
            // Second side first: this swap is what makes the extra row act against the contact
            // row.
            result.append(f);
            result.append(e);
            // The stored bound is a negated gap, so this is the gap less the offset: a bound of
            // -0.5 with offset 0.1 gives 0.4.
            if (values)
                values[entryCount] = -P->gaps[L] - offset;
            ++entryCount;
            ++ordinal;
        }
    }
    return result;
}

// Copies node results of the net into the records of parts whose name contains "buttstrap",
// matching record and part by full name. The name test is case-sensitive.
void kyProblemSet::storeButtstrapResults(int netIndex)
{
    const kyCalcNet* net = m_model->netSet ? m_model->netSet->netByIndex(netIndex) : nullptr;
    if (!net)
        return;
    const kyProjectDescription& d = m_model->assembly()->projectDescription();
    for (int p = 0; p < d.partCount; ++p) {
        const QString name = d.partName(p);
        if (!name.contains(QLatin1String("buttstrap")))
            continue;
        for (ButtstrapRecord* r : buttstrapParts) {
            if (r->partName != name)
                continue;
            const QVector<int> list = net->getDofNodes(false);
            // The net's whole node list is an upper bound for the size; only the entries of nodes
            // on this part are written, packed from the front.
            r->displacements.resize(list.size());
            r->forces.resize(list.size());
            int di = 0, fi = 0;
            for (int node : list) {
                if (node < 0 || node >= m_model->complexNodes.size())
                    continue;
                const kyComplexNode& c = m_model->complexNodes.at(node);
                if (c.partIndex != p)
                    continue;
                // Displacements are taken from three-dimensional nodes only, forces from every
                // node of the part. The two counters can therefore drift apart, and equal indices
                // in the two arrays need not mean the same node.
                if (c.is3D)
                    r->displacements[di++] = c.displacement;
                r->forces[fi++] = c.force;
            }
        }
    }
}
