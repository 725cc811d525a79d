// Fixture loads on the nodes of a net: every installed term of the current
// stage shares its load over the net nodes around its position on a part,
// with the equal and opposite reaction on the node of the reaction part in
// the same sub-area. The shares of one attempt are worked out first and
// applied only when every reaction node exists, so a load never stands
// without its reaction.

#include "kyCalcNet.h"

#include "kyCalcAssembly.h"
#include "kyCalcQuad.h"
#include "kyCalcStage.h"
#include "kyComplexNode.h"
#include "kyContactModel.h"
#include "kyFixtureNodes.h"
#include "kySubArea.h"
#include "kyTermKind.h"

#include "common/kyGeometry.h"
#include "common/kySessionLog.h"

#include <algorithm>
#include <cmath>

namespace {

// What one attempt of a term on a part needs.
struct Attempt {
    kyCalcNet* net = nullptr;
    kyContactModel* model = nullptr;
    const kyCalcFixture* term = nullptr;
    kyV3d point;
    kyV3d F;               // load vector
    // A rivet's or fastener's force along the normal, signed (forceN, the
    // value the user gave, as labels and tables show it): every share of
    // it, on a node, along an edge or over a cell, carries this one value,
    // so a negative force pulls on every path alike.
    double load = 0.0;
    kyV3d A;               // axis of clamps and drills
    int reactionPart = -1; // -1: no reaction (clamp, drill)
    int requiredSubArea = -1;
    int s = 1;

    bool hasReaction() const { return reactionPart >= 0; }
};

// One share about to be applied: node, share and (with a reaction part)
// the node that takes the reaction.
struct Share {
    int node;
    double weight;
    int reactionNode;
};

bool isFastenerLike(int type)
{
    return type == kyTERM_RIVET || type == kyTERM_FASTENER;
}

// The node of the part in the node's sub-area of this net; -1 when none.
int reactionNodeOf(const Attempt& a, int node)
{
    const int s = a.model->subAreaOfNodeInNet(node, a.net->index());
    if (s < 0)
        return -1;
    const kySubArea& sub = a.model->subAreas.at(s);
    const int layer = sub.parts.indexOf(a.reactionPart);
    if (layer < 0)
        return -1;
    const int r = sub.nodeAt(layer);
    return (r >= 0 && r < a.model->complexNodes.size()) ? r : -1;
}

// Resolves the reaction nodes of every share; false (nothing applied) when
// one is missing, else applies all shares with their reactions.
bool applyShares(const Attempt& a, QVector<Share>& shares)
{
    if (a.hasReaction())
        for (Share& sh : shares) {
            sh.reactionNode = reactionNodeOf(a, sh.node);
            if (sh.reactionNode < 0)
                return false;
        }
    QVector<kyComplexNode>& all = a.model->complexNodes;
    for (const Share& sh : shares) {
        kyComplexNode& n = all[sh.node];
        if (a.hasReaction()) {
            const kyV3d load = n.normal * float(a.load * sh.weight * a.s);
            n.appliedForce += load;
            all[sh.reactionNode].appliedForce -= load;
        } else {
            n.appliedForce += a.F * float(sh.weight * a.s * double(-n.normal.dot(a.A)));
        }
    }
    return true;
}

int subAreaIdOf(const Attempt& a, int node)
{
    return a.model->complexNodes.at(node).subAreaId;
}

const kyV3d& positionOf(const Attempt& a, int node)
{
    return a.model->complexNodes.at(node).position;
}

// Segment split of the point between nodes na and nb.
kyFixtureNodes segmentSplit(const Attempt& a, int na, int nb, bool rescale)
{
    kyFixtureNodes group;
    const kyV3d& pa = positionOf(a, na);
    const kyV3d& pb = positionOf(a, nb);
    const double d = (pb - pa).length();
    double h = (a.point - pa).length();
    double k = (pb - a.point).length();
    if (d <= 0.0)
        return group;
    if (rescale && h + k > 0.0) {
        h = h / (h + k) * d;
        k = d - h;
    }
    if (!(std::fabs(d - h - k) < 1e-5))
        return group;
    QVector<Share> shares;
    if (a.hasReaction())
        shares = {{na, k / d, -1}, {nb, h / d, -1}};
    else
        shares = {{na, h / d, -1}, {nb, k / d, -1}};
    if (!applyShares(a, shares))
        return group;
    group.nodes = {na, nb};
    group.weights = {h / d, k / d};
    return group;
}

// Grid node of the quadrangle at row r, column c; -1 outside the grid.
int gridNode(const kyCalcQuad* q, int r, int c)
{
    if (r < 0 || c < 0 || c >= q->redCount || r >= q->blueCount)
        return -1;
    const int i = c + r * q->redCount;
    return i < q->nodes.size() ? q->nodes.at(i) : -1;
}

bool gridPosition(const kyCalcQuad* q, int node, int& r, int& c)
{
    const int i = q->nodes.indexOf(node);
    if (i < 0 || q->redCount <= 0)
        return false;
    r = i / q->redCount;
    c = i % q->redCount;
    return true;
}

// Cell split of the cell whose top-left grid position is (r, c).
kyFixtureNodes cellSplit(const Attempt& a, const kyCalcQuad* q, int r, int c)
{
    kyFixtureNodes group;
    const int corner[4] = {gridNode(q, r, c), gridNode(q, r, c + 1), gridNode(q, r + 1, c + 1),
                           gridNode(q, r + 1, c)};
    for (int n : corner)
        if (n < 0)
            return group;
    bool match[4];
    int matching = 0;
    for (int j = 0; j < 4; ++j) {
        match[j] = subAreaIdOf(a, corner[j]) == a.requiredSubArea;
        matching += match[j];
    }
    const bool rescale = matching == 2;
    for (int j = 0; j < 4; ++j)
        if (match[j] && match[(j + 1) % 4]) {
            group = segmentSplit(a, corner[j], corner[(j + 1) % 4], rescale);
            if (!group.isEmpty())
                return group;
        }
    const kyV3d cell[4] = {positionOf(a, corner[0]), positionOf(a, corner[1]), positionOf(a, corner[2]),
                           positionOf(a, corner[3])};
    const float p2[2] = {a.point.x, a.point.y};
    const float q2[8] = {cell[0].x, cell[0].y, cell[1].x, cell[1].y, cell[2].x, cell[2].y, cell[3].x, cell[3].y};
    float u = 0.0f, v = 0.0f;
    if (matching == 0 || !isPointInQuad2d(p2, q2, 0.0f) || !quadLocalCoords(cell, a.point, u, v))
        return group;
    u = std::min(1.0f, std::max(0.0f, u));
    v = std::min(1.0f, std::max(0.0f, v));
    const double w[4] = {(1.0 - u) * (1.0 - v), u * (1.0 - v), double(u) * v, (1.0 - u) * v};
    double rest = 0.0;
    for (int j = 0; j < 4; ++j)
        if (!match[j])
            rest += w[j];
    QVector<Share> shares;
    for (int j = 0; j < 4; ++j)
        if (match[j])
            shares.append({corner[j], w[j] + rest / matching, -1});
    if (!applyShares(a, shares))
        return group;
    for (const Share& sh : shares) {
        group.nodes.append(sh.node);
        group.weights.append(a.s * sh.weight);
    }
    return group;
}

// The four cells around grid node g: up-left, up-right, down-right, down-left.
kyFixtureNodes cellSearch(const Attempt& a, const kyCalcQuad* q, int node)
{
    int r = 0, c = 0;
    if (!gridPosition(q, node, r, c))
        return kyFixtureNodes();
    const int cells[4][2] = {{r - 1, c - 1}, {r - 1, c}, {r, c}, {r, c - 1}};
    for (const auto& cell : cells) {
        if (cell[0] < 0 || cell[1] < 0 || cell[0] + 1 >= q->blueCount || cell[1] + 1 >= q->redCount)
            continue;
        kyFixtureNodes g = cellSplit(a, q, cell[0], cell[1]);
        if (!g.isEmpty())
            return g;
    }
    return kyFixtureNodes();
}

bool onPoint(const kyV3d& a, const kyV3d& b)
{
    const float scale = std::max(1.0f, std::max(a.length(), b.length()));
    return (a - b).length() / scale < 1e-5f;
}

} // namespace

void kyCalcNet::resetNodeFixtureData()
{
    for (int n : nodes)
        if (n >= 0 && n < m_model->complexNodes.size())
            m_model->complexNodes[n].appliedForce = kyV3d();
}

void kyCalcNet::resetNodeResults()
{
    for (int n : nodes)
        if (n >= 0 && n < m_model->complexNodes.size())
            m_model->complexNodes[n].force = kyV3d();
}

namespace {

// Fills the quantities of the table of attempts for a term on a part.
Attempt makeAttempt(kyCalcNet* net, const kyCalcFixture& term, int part, const kyV3d& point, int s)
{
    Attempt a;
    a.net = net;
    a.model = net->model();
    a.term = &term;
    a.point = point;
    a.s = s;
    const int slot = term.partIndices.indexOf(part);
    const int count = term.partIndices.size();
    if (count > 0 && (term.type == kyTERM_CLAMP || term.type == kyTERM_DRILL)) {
        kyV3d axis = term.startPositions.value(0) - term.startPositions.value(count - 1);
        if (axis.squaredLength() > 0.0f)
            axis.normalize();
        a.A = axis;
    }
    if (isFastenerLike(term.type)) {
        a.F = term.force;
        a.load = term.forceN;
        if (s <= 0)
            a.reactionPart = term.partIndices.value(0, -1);
        else if (a.model->solveSettings.stiffness != 0.0f && count >= 2)
            a.reactionPart = term.partIndices.at(count - 2);
        else
            a.reactionPart = term.partIndices.value(count - 1, -1);
        a.requiredSubArea = term.subAreaIndex;
    } else if (term.type == kyTERM_CLAMP) {
        a.F = slot >= 0 ? term.clampForces.value(slot) : kyV3d();
        const int v = net->findNearestNode(point, part);
        a.requiredSubArea = v >= 0 ? a.model->complexNodes.at(v).subAreaId : -1;
    } else if (term.type == kyTERM_DRILL) {
        a.F = slot >= 0 ? term.normal * term.drillForces.value(slot) : kyV3d();
        a.requiredSubArea = term.subAreaIndex;
    }
    return a;
}

} // namespace

kyFixtureNodes kyCalcNet::findTermNearestNodes(const kyCalcFixture& term, int part, const kyV3d& point, int s)
{
    kyFixtureNodes group;
    const int v = findNearestNode(point, part);
    if (v < 0)
        return group;
    const Attempt a = makeAttempt(this, term, part, point, s);
    QVector<Share> shares = {{v, 1.0, -1}};
    if (!applyShares(a, shares))
        return group;
    group.nodes = {v};
    group.weights = {1.0};
    return group;
}

kyFixtureNodes kyCalcNet::findTermNodes(const kyCalcFixture& term, int part, const kyV3d& point, int s)
{
    const int v = findNearestNode(point, part);
    if (v < 0)
        return kyFixtureNodes();
    const Attempt a = makeAttempt(this, term, part, point, s);
    const kyComplexNode& node = m_model->complexNodes.at(v);
    if (onPoint(node.position, point) && node.subAreaId == a.requiredSubArea)
        return findTermNearestNodes(term, part, point, s);

    // Edge step: the point on an edge of a quadrangle around v.
    for (kyCalcQuad* q : node.quadList) {
        if (!q || q->net != this || node.subAreaId != a.requiredSubArea)
            continue;
        int r = 0, c = 0;
        if (!gridPosition(q, v, r, c))
            continue;
        for (int j = 0; j < 4; ++j) {
            const int c0 = q->cornerNode(j);
            const int c1 = q->cornerNode((j + 1) % 4);
            if (c0 < 0 || c1 < 0)
                continue;
            if (!(pointLineDistance2d(point, positionOf(a, c0), positionOf(a, c1)) < 1e-5f))
                continue;
            const bool column = j == 0 || j == 2;
            for (int step : {1, -1}) {
                const int b = column ? gridNode(q, r, c + step) : gridNode(q, r + step, c);
                if (b < 0 || subAreaIdOf(a, b) != a.requiredSubArea)
                    continue;
                kyFixtureNodes g = segmentSplit(a, v, b, false);
                if (!g.isEmpty())
                    return g;
            }
        }
    }
    // Cell step: the quadrangles around v that hold the point.
    for (kyCalcQuad* q : node.quadList) {
        if (!q || q->net != this)
            continue;
        kyV3d corner[4];
        bool ok = true;
        for (int j = 0; j < 4 && ok; ++j) {
            const int n = q->cornerNode(j);
            ok = n >= 0;
            if (ok)
                corner[j] = positionOf(a, n);
        }
        if (!ok || !isPointInsideQuad(point, corner[0], corner[1], corner[2], corner[3]))
            continue;
        kyFixtureNodes g = cellSearch(a, q, v);
        if (!g.isEmpty())
            return g;
        int r = 0, c = 0;
        if (!gridPosition(q, v, r, c))
            continue;
        const int diagonal[4][2] = {{r - 1, c - 1}, {r - 1, c + 1}, {r + 1, c + 1}, {r + 1, c - 1}};
        for (const auto& d : diagonal) {
            const int n = gridNode(q, d[0], d[1]);
            if (n < 0)
                continue;
            g = cellSearch(a, q, n);
            if (!g.isEmpty())
                return g;
        }
    }
    // Fallback: the net's quadrangle of the part that holds the point, cell
    // search around its corner nearest to the point.
    for (kyCalcQuad* q : quads) {
        if (q->partId != part)
            continue;
        kyV3d corner[4];
        bool ok = true;
        for (int j = 0; j < 4 && ok; ++j) {
            const int n = q->cornerNode(j);
            ok = n >= 0;
            if (ok)
                corner[j] = positionOf(a, n);
        }
        if (!ok || !isPointInsideQuad(point, corner[0], corner[1], corner[2], corner[3]))
            continue;
        int best = 0;
        for (int j = 1; j < 4; ++j)
            if ((corner[j] - point).squaredLength() < (corner[best] - point).squaredLength())
                best = j;
        return cellSearch(a, q, q->cornerNode(best));
    }
    return kyFixtureNodes();
}

bool kyCalcNet::attachFixtures(QStringList* unattached)
{
    resetNodeFixtureData();
    kyCalcStage stage;
    if (!m_model->assembly()->calcStage(stage))
        return true;
    bool all = true;
    for (int t = 0; t < stage.fixtures.size(); ++t) {
        const kyCalcFixture& term = stage.fixtures.at(t);
        if (!term.loadsTheStack())
            continue;
        if (term.type == kyTERM_DRILL) {
            for (int i = 0; i < term.partIndices.size(); ++i) {
                const int part = term.partIndices.at(i);
                const kyV3d p = term.startPositions.value(i);
                if (findTermNodes(term, part, p, 1).isEmpty())
                    findTermNearestNodes(term, part, p, 1);
            }
            continue;
        }
        int slot = -1;
        for (int i = 0; i < term.partIndices.size() && slot < 0; ++i)
            if (stage.parts.contains(term.partIndices.at(i)))
                slot = i;
        bool done = false;
        if (slot >= 0) {
            const int part = term.partIndices.at(slot);
            const kyV3d p = term.startPositions.value(slot);
            done = !findTermNodes(term, part, p, 1).isEmpty() || !findTermNodes(term, part, p, -1).isEmpty()
                   || !findTermNearestNodes(term, part, p, 1).isEmpty()
                   || !findTermNearestNodes(term, part, p, -1).isEmpty();
        }
        if (!done) {
            all = false;
            // Names repeat (every fastener of a kind has its kind's name):
            // the stage position tells the fixtures apart, as the log says.
            if (unattached)
                unattached->append(QStringLiteral("%1 (stage position %2)").arg(term.name).arg(t));
            // Why, for this fixture; the calculation run says once which
            // fixtures got no load (a warning where the user looks).
            sessionLog.writeLine(QStringLiteral("Net %1: fixture %2 (stage position %3) not attached: %4")
                                     .arg(m_index)
                                     .arg(term.name)
                                     .arg(t)
                                     .arg(slot < 0 ? QStringLiteral("none of its parts is in the stage")
                                                   : QStringLiteral("no calculation node of its part at its place")));
        }
    }
    return all;
}
