// The initial gap of the sub-areas interpolated from the stencils, the
// rebuild of the stencils' interpolation and the stencil update before a
// fastener is removed.

#include "kyNetScene.h"

#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyStage.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"

#include <QHash>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// The k points nearest to a query point among a fixed list, nearest first,
// the earlier list position first among equally near ones. A k-d tree over
// the points with median splits.
class kyNearestInList
{
public:
    explicit kyNearestInList(const std::vector<kyV3d>& points) : m_points(points)
    {
        m_order.resize(points.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        if (!m_order.empty())
            build(0, int(m_order.size()));
    }

    int size() const { return int(m_points.size()); }

    // Positions in the list of the k nearest points.
    std::vector<int> nearest(const kyV3d& p, int k) const
    {
        std::vector<Candidate> heap;
        if (k <= 0 || m_nodes.empty())
            return {};
        search(0, p, size_t(k), heap);
        std::sort_heap(heap.begin(), heap.end());
        std::vector<int> out;
        out.reserve(heap.size());
        for (const Candidate& c : heap)
            out.push_back(c.index);
        return out;
    }

private:
    struct Candidate {
        float distance;
        int index;
        bool operator<(const Candidate& o) const
        {
            return distance < o.distance || (distance == o.distance && index < o.index);
        }
    };
    struct Node {
        int first = 0, end = 0;
        int left = -1, right = -1;
        kyV3d lo, hi;
    };

    static float coordinate(const kyV3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

    int build(int first, int end)
    {
        const int index = int(m_nodes.size());
        m_nodes.emplace_back();
        Node node;
        node.first = first;
        node.end = end;
        node.lo = node.hi = m_points[size_t(m_order[size_t(first)])];
        for (int i = first; i < end; ++i) {
            const kyV3d& q = m_points[size_t(m_order[size_t(i)])];
            node.lo = kyV3d(std::min(node.lo.x, q.x), std::min(node.lo.y, q.y), std::min(node.lo.z, q.z));
            node.hi = kyV3d(std::max(node.hi.x, q.x), std::max(node.hi.y, q.y), std::max(node.hi.z, q.z));
        }
        if (end - first > 8) {
            const kyV3d extent = node.hi - node.lo;
            const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
            const int middle = first + (end - first) / 2;
            std::nth_element(m_order.begin() + first, m_order.begin() + middle, m_order.begin() + end,
                             [&](int a, int b) {
                                 return coordinate(m_points[size_t(a)], axis) < coordinate(m_points[size_t(b)], axis);
                             });
            node.left = build(first, middle);
            node.right = build(middle, end);
        }
        m_nodes[size_t(index)] = node;
        return index;
    }

    static float boxDistance(const Node& n, const kyV3d& p)
    {
        const float dx = std::max({n.lo.x - p.x, 0.0f, p.x - n.hi.x});
        const float dy = std::max({n.lo.y - p.y, 0.0f, p.y - n.hi.y});
        const float dz = std::max({n.lo.z - p.z, 0.0f, p.z - n.hi.z});
        return dx * dx + dy * dy + dz * dz;
    }

    void search(int index, const kyV3d& p, size_t k, std::vector<Candidate>& heap) const
    {
        const Node& n = m_nodes[size_t(index)];
        // A box whose nearest corner is farther than the k-th point found
        // cannot improve the list (equal distances may, by list position).
        if (heap.size() == k && boxDistance(n, p) > heap.front().distance * 1.0001f + FLT_MIN)
            return;
        if (n.left < 0) {
            for (int i = n.first; i < n.end; ++i) {
                const int at = m_order[size_t(i)];
                const kyV3d d = m_points[size_t(at)] - p;
                const Candidate c{d.dot(d), at};
                if (heap.size() < k) {
                    heap.push_back(c);
                    std::push_heap(heap.begin(), heap.end());
                } else if (c < heap.front()) {
                    std::pop_heap(heap.begin(), heap.end());
                    heap.back() = c;
                    std::push_heap(heap.begin(), heap.end());
                }
            }
            return;
        }
        const bool leftFirst = boxDistance(m_nodes[size_t(n.left)], p) <= boxDistance(m_nodes[size_t(n.right)], p);
        search(leftFirst ? n.left : n.right, p, k, heap);
        search(leftFirst ? n.right : n.left, p, k, heap);
    }

    std::vector<kyV3d> m_points;
    std::vector<int> m_order;
    std::vector<Node> m_nodes;
};

} // namespace

kyInterpolationSettings kyNetScene::interpolationSettings() const
{
    kyInterpolationSettings s;
    s.type = interpolationType;
    s.degree = polynomialDegree;
    s.gridFactor = splineGridFactor;
    s.naturalSpline = naturalSpline;
    s.excludeBoundaryPoints = excludeEdgePoints;
    return s;
}

int kyNetScene::findStencil(int partA, int partB) const
{
    for (int i = 0; i < stencils.size(); ++i) {
        const kyStencil* s = stencils.at(i);
        if ((s->part1 == partA && s->part2 == partB) || (s->part1 == partB && s->part2 == partA))
            return i;
    }
    return -1;
}

int kyNetScene::interpolateGapFromStencils()
{
    struct Entry {
        int area;
        int layer;
    };
    QVector<Entry> missing;
    const int type = interpolationType;
    auto position = [this](int node) { return complexNodes.at(node).position; };
    auto validNode = [this](int node) { return node >= 0 && node < complexNodes.size(); };
    auto isFixed = [this](int part) { return fixedParts.contains(part); };

    for (int i = 0; i < subAreas.size(); ++i) {
        kySubArea& s = subAreas[i];
        const int pairs = std::min(s.layerCount() - 1, int(s.gaps.size()));
        for (int g = 0; g < pairs; ++g) {
            const int N1 = s.nodeAt(g), N2 = s.nodeAt(g + 1);
            const int P1 = s.parts.value(g, -1), P2 = s.parts.value(g + 1, -1);
            const int k = findStencil(P1, P2);
            if (k < 0)
                continue;
            int node = stencils.at(k)->part1 == P1 ? N1 : N2;
            if (isFixed(P1) && !isFixed(P2))
                node = N2;
            else if (isFixed(P2) && !isFixed(P1))
                node = N1;
            // A layer without a contact node lends the other node's place.
            if (!validNode(node))
                node = node == N1 ? N2 : N1;
            if (!validNode(node))
                continue;
            const float H = stencils.at(k)->gapAt(position(node), type, quadTolerance);
            s.gaps[g].initialGap = H;
            s.gaps[g].gap = -1.0f;
            if (H == kyStencil::missingGap)
                missing.append(Entry{i, g});
        }
    }

    // Pairs the stencils do not reach: the inverse-square-distance mean of
    // the three nearest nodes of the part whose sub-area in the same net has
    // an initial gap in that record, among the r + 1 nearest nodes of the
    // part; r starts at 3 and grows by one each time the list is gone
    // through. When a pass fills nothing, r goes at once to the smallest
    // width at which a pair can be filled, and when no width can fill any
    // pair the rest stay missing.
    struct Query {
        kyCalcNet* net = nullptr;
        int part = -1;
        kyV3d point;
    };
    auto queryOf = [&](const Entry& e) {
        Query q;
        const kySubArea& s = subAreas.at(e.area);
        const int N1 = s.nodeAt(e.layer), N2 = s.nodeAt(e.layer + 1);
        const int P1 = s.parts.value(e.layer, -1), P2 = s.parts.value(e.layer + 1, -1);
        const int k = findStencil(P1, P2);
        int node = N1, part = P1;
        if (k >= 0 && stencils.at(k)->part1 != P1) {
            node = N2;
            part = P2;
        }
        if (isFixed(P1) != isFixed(P2)) {
            node = isFixed(P1) ? N2 : N1;
            part = isFixed(P1) ? P2 : P1;
        }
        if (!project.absoluteDisplacements) {
            node = N1;
            part = 0;
        }
        if (!validNode(node))
            node = node == N1 ? N2 : N1;
        q.net = s.net;
        q.part = part;
        q.point = validNode(node) ? position(node) : kyV3d();
        return q;
    };
    // Candidates per net and part: the net's calculation nodes of the part.
    struct Candidates {
        QVector<int> nodes;
        std::unique_ptr<kyNearestInList> search;
    };
    QHash<QPair<const kyCalcNet*, int>, std::shared_ptr<Candidates>> candidateSets;
    auto candidatesOf = [&](const Query& q) -> Candidates* {
        const QPair<const kyCalcNet*, int> key(q.net, q.part);
        auto it = candidateSets.find(key);
        if (it != candidateSets.end())
            return it.value().get();
        auto c = std::make_shared<Candidates>();
        std::vector<kyV3d> points;
        if (q.net)
            for (int n : q.net->getDofNodes(false))
                if (validNode(n) && complexNodes.at(n).partIndex == q.part) {
                    c->nodes.append(n);
                    points.push_back(position(n));
                }
        c->search.reset(new kyNearestInList(points));
        candidateSets.insert(key, c);
        return c.get();
    };
    auto gapRecord = [&](const kyCalcNet* net, int node, int layer) -> const kyLayerGap* {
        const int area = subAreaOfNodeInNet(node, net->index());
        if (area < 0 || layer >= subAreas.at(area).gaps.size())
            return nullptr;
        const kyLayerGap& g = subAreas.at(area).gaps.at(layer);
        return g.initialGap == kyStencil::missingGap ? nullptr : &g;
    };
    // The nodes with a gap among the `count` nearest, nearest first.
    auto nodesWithGap = [&](const Entry& e, const Query& q, int count) {
        QVector<int> out;
        Candidates* c = candidatesOf(q);
        for (int at : c->search->nearest(q.point, count)) {
            const int n = c->nodes.at(at);
            if (gapRecord(q.net, n, e.layer))
                out.append(n);
        }
        return out;
    };
    // The smallest r at which the entry has three nodes with a gap among its
    // r + 1 nearest; -1 when it has not even among all of them.
    auto widthNeeded = [&](const Entry& e, int from) {
        const Query q = queryOf(e);
        if (!q.net)
            return -1;
        Candidates* c = candidatesOf(q);
        const int total = c->search->size();
        if (total == 0)
            return -1;
        for (int count = std::min(std::max(from + 1, 1), total);; count = std::min(2 * count, total)) {
            int found = 0;
            int rank = 0;
            for (int at : c->search->nearest(q.point, count)) {
                if (gapRecord(q.net, c->nodes.at(at), e.layer) && ++found == 3)
                    return rank;
                ++rank;
            }
            if (count >= total)
                return -1;
        }
    };

    int r = 3;
    int cursor = 0;
    bool filledInPass = false;
    while (!missing.isEmpty()) {
        const Entry e = missing.at(cursor);
        const Query q = queryOf(e);
        bool filled = false;
        if (q.net) {
            const QVector<int> found = nodesWithGap(e, q, r + 1);
            if (found.size() >= 3) {
                float weights = 0.0f, sum = 0.0f;
                float exact = 0.0f;
                bool atNode = false;
                for (int i = 0; i < 3 && !atNode; ++i) {
                    const float G = gapRecord(q.net, found.at(i), e.layer)->initialGap;
                    const kyV3d d = q.point - position(found.at(i));
                    const float d2 = d.dot(d);
                    if (d2 == 0.0f) {
                        atNode = true;
                        exact = G;
                        break;
                    }
                    weights += 1.0f / d2;
                    sum += G / d2;
                }
                kyLayerGap& target = subAreas[e.area].gaps[e.layer];
                target.initialGap = atNode ? exact : sum / weights;
                target.gap = -1.0f;
                missing.remove(cursor);
                filled = true;
                filledInPass = true;
            }
        }
        const bool wrap = filled ? cursor >= missing.size() : cursor + 1 >= missing.size();
        if (!filled)
            ++cursor;
        if (!wrap || missing.isEmpty())
            continue;
        cursor = 0;
        if (filledInPass) {
            ++r;
        } else {
            int next = -1;
            for (const Entry& m : missing) {
                const int w = widthNeeded(m, r + 1);
                if (w >= 0 && (next < 0 || w < next))
                    next = w;
            }
            if (next < 0)
                break;
            r = std::max(r + 1, next);
        }
        filledInPass = false;
    }
    if (!missing.isEmpty())
        sessionLog.writeLine(QStringLiteral("Initial gap interpolated from the stencils: %1 layer pairs have no "
                                            "value (-5000): fewer than three nodes with a gap to take it from.")
                                 .arg(missing.size()));

    const QString projectFile = projectPath();
    const int slash = projectFile.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        writeInitialGapFiles(projectFile.left(slash + 1) + QStringLiteral("BestFit/"), QStringLiteral("BestFit"));
    setCalcOutdated(true);
    return missing.size();
}

void kyNetScene::applyStencilInterpolation()
{
    const kyInterpolationSettings settings = interpolationSettings();
    QStringList failed;
    for (kyStencil* s : stencils) {
        bool ok = true;
        if (settings.type == 1)
            ok = s->buildTrigPolynoms(settings.degree);
        else if (settings.type == 2)
            ok = s->buildSideInterpolators(settings);
        if (!ok)
            failed << getPartName(s->part1) + QLatin1Char('/') + getPartName(s->part2);
    }
    if (failed.isEmpty())
        return;
    prompts().message(mainServices().dialogParent(), kyPromptService::Warning,
                      QStringLiteral("Interpolation type warning"),
                      QStringLiteral("LINEAR interpolation is used between: ") + failed.join(QStringLiteral(", "))
                          + QStringLiteral("\r\n") + QStringLiteral("There are no or not enough special stg points"),
                      kyPromptService::Ok, kyPromptService::Ok);
}

void kyNetScene::updateStencilForTerm(int position)
{
    const kyStage* stage = currentStagePtr();
    if (!stage || position < 0 || position >= stage->termCount())
        return;
    const kyThroughConnectionTerm* term = stage->termAt(position);
    if (!term || term->type != kyTERM_FASTENER)
        return;
    const kyHoleTerm* hole = holeAt(static_cast<const kyFixtureTerm*>(term)->holeIndex);
    const int k = findStencil(1, 2);
    if (!hole || k < 0 || hole->netLocations.value(0, -1) < 0)
        return;
    kyStencil* stencil = stencils.at(k);
    for (int i = 0; i < stencil->masterIndices.size(); ++i) {
        kyStgPoint p = stencil->masterPoint(i);
        if (p.name != hole->name)
            continue;
        p.value = 10000.0f;
        stencil->setMasterPoint(i, p);
        const kyInterpolationSettings settings = interpolationSettings();
        stencil->rebuildInterpolation(&settings);
        interpolateGapFromStencils();
        if (problemSet)
            problemSet->loadInitialGaps(0);
        return;
    }
}
