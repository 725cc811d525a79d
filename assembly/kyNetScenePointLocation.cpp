// Point location on the calculation nets: the quadrangle and cell of a net
// that hold a point of a part, the result value at such a point, and the
// extremes of a result field over the nets.

#include "kyNetScene.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyFrame3d.h"
#include "common/kyGeometry.h"

#include <algorithm>
#include <functional>
#include <cmath>

namespace {

const float kyNoPointValue = -1e10f;
// Field values below this count as not set: findGapAtPoint reads them as 0, and
// minFieldOfPartInNets leaves them out.
const float kyUnsetCorner = -3.4e37f;

bool inToleranceBox(const kyV3d& p, const kyV3d c[4], const kyV3d& tol)
{
    const float px[3] = {p.x, p.y, p.z};
    const float t[3] = {tol.x, tol.y, tol.z};
    for (int a = 0; a < 3; ++a) {
        float lo = 0.0f, hi = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float v = a == 0 ? c[k].x : (a == 1 ? c[k].y : c[k].z);
            if (k == 0 || v < lo)
                lo = v;
            if (k == 0 || v > hi)
                hi = v;
        }
        if (px[a] < lo - t[a] || px[a] > hi + t[a])
            return false;
    }
    return true;
}

// Corner positions of a quadrangle; false when a corner has no node.
bool quadCorners(const kyCalcQuad* q, const QVector<kyComplexNode>& nodes, kyV3d c[4])
{
    for (int k = 0; k < 4; ++k) {
        const int n = q->cornerNode(k);
        if (n < 0 || n >= nodes.size())
            return false;
        c[k] = nodes.at(n).position;
    }
    return true;
}

// Distance from p to the segment a b.
float segmentDistance(const kyV3d& p, const kyV3d& a, const kyV3d& b)
{
    const kyV3d d = b - a;
    const float length2 = d.squaredLength();
    // t is the foot of the perpendicular as a fraction of the segment; clamping it to 0..1 makes
    // an end the nearest point for anything beyond it. A zero-length edge takes t = 0, which
    // avoids a division by zero and measures to a.
    float t = length2 > 0.0f ? (p - a).dot(d) / length2 : 0.0f;
    t = std::min(1.0f, std::max(0.0f, t));
    return (p - (a + d * t)).length();
}

// Distance from a point whose local coordinates lie outside a quadrangle to
// that quadrangle: to the nearest point of its four edges. (The bilinear point
// at the clamped local coordinates is not the nearest one beside a skewed
// quadrangle.)
float distanceOutsideQuad(const kyV3d c[4], const kyV3d& p)
{
    float d = segmentDistance(p, c[3], c[0]);
    for (int k = 0; k < 3; ++k)
        d = std::min(d, segmentDistance(p, c[k], c[k + 1]));
    return d;
}

float lineDistance(const kyV3d& a, const kyV3d& b, const kyV3d& p)
{
    // The cross product is the area of a parallelogram on a b, so dividing by the length leaves
    // its height. If a and b coincide the cross product is zero and so is the result.
    const kyV3d cr = (b - a).cross(p - a);
    const float len = (b - a).length();
    return len > 0.0f ? cr.length() / len : cr.length();
}

} // namespace

// Chooses among candidate quadrangles: the first whose (u, v) lies in the
// unit square at once, else the nearest (later wins on equal distance).
// Returns the chosen position in the candidate list.
static int chooseQuadCandidate(const QVector<kyCalcQuad*>& candidates, const kyV3d& point,
                               const QVector<kyComplexNode>& nodes,
                               const std::function<bool(const kyCalcQuad*)>& usable)
{
    float best = 1e9f;
    int kept = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const kyCalcQuad* q = candidates.at(i);
        if (!usable(q))
            continue;
        kyV3d c[4];
        if (!quadCorners(q, nodes, c))
            continue;
        float u = 0.0f, v = 0.0f;
        if (quadLocalCoords(c, point, u, v))
            return i;
        const float d = distanceOutsideQuad(c, point);
        if (d <= best) {
            best = d;
            kept = i;
        }
    }
    return kept;
}

int kyNetScene::findNetQuadrangleAtPoint(int part, QVector<int> parts, int net, const kyV3d& point,
                                         kyCalcQuad** found) const
{
    *found = nullptr;
    const kyCalcNet* n = netSet ? netSet->netByIndex(net) : nullptr;
    if (!n)
        return -1;
    QVector<kyCalcQuad*> candidates;
    // Turns a place in the candidate list back into an index of the net's quads: if quads 4 and 9
    // pass, k = 1 returns 9.
    QVector<int> positions;
    for (int i = 0; i < n->quads.size(); ++i) {
        const kyCalcQuad* q = n->quads.at(i);
        if (!q)
            return -1;
        kyV3d c[4];
        if (q->partId == part && quadCorners(q, complexNodes, c) && inToleranceBox(point, c, quadTolerance)) {
            candidates.append(n->quads.at(i));
            positions.append(i);
        }
    }
    const int k = chooseQuadCandidate(candidates, point, complexNodes, [&](const kyCalcQuad* q) {
        return parts.isEmpty() || n->quadStackTouchesParts(q, parts);
    });
    if (k < 0)
        return -1;
    *found = candidates.at(k);
    return positions.at(k);
}

// Finds the net's node nearest to the point and looks only at the quadrangles round it, where
// findNetQuadrangleAtPoint goes through the whole net. The number returned is a place in that
// node's quadList, not in the net's quads, so the quadrangle itself is to be taken from found.
int kyNetScene::findNetQuadrangleNearNode(int part, QVector<int> parts, int net, const kyV3d& point,
                                          kyCalcQuad** found) const
{
    *found = nullptr;
    const kyCalcNet* n = netSet ? netSet->netByIndex(net) : nullptr;
    if (!n)
        return -1;
    // A net without a node on the part has nothing near the point.
    const int nearest = n->findNearestNode(point, part);
    if (nearest < 0 || nearest >= complexNodes.size())
        return -1;
    const kyComplexNode& node = complexNodes.at(nearest);
    QVector<kyCalcQuad*> candidates;
    QVector<int> positions;
    for (int i = 0; i < node.quadList.size(); ++i) {
        kyCalcQuad* q = node.quadList.at(i);
        if (!q)
            return -1;
        kyV3d c[4];
        if (q->partId == part && quadCorners(q, complexNodes, c) && inToleranceBox(point, c, quadTolerance)) {
            candidates.append(q);
            positions.append(i);
        }
    }
    const int partSet = node.subAreaId;
    const int k = chooseQuadCandidate(candidates, point, complexNodes, [&](const kyCalcQuad* q) {
        // A node's list may hold quadrangles of several nets, so the net is compared first.
        if (q->net != n)
            return false;
        if (!parts.isEmpty())
            return n->quadStackTouchesParts(q, parts);
        // Without a part list the quadrangle must lie wholly in the nearest node's sub-area. The
        // unchecked at() stays in range because each candidate has already passed quadCorners.
        for (int c = 0; c < 4; ++c)
            if (complexNodes.at(q->cornerNode(c)).subAreaId != partSet)
                return false;
        return true;
    });
    if (k < 0)
        return -1;
    *found = candidates.at(k);
    return positions.at(k);
}

bool kyNetScene::findQuadCellAtPoint(const kyV3d& point, const kyCalcQuad* quad, int corners[4],
                                     kyV3d positions[4]) const
{
    const int w = quad->redCount;
    const int h = quad->blueCount;
    struct Cell {
        int n[4];
        kyV3d c[4];
    };
    auto cellAt = [&](int col, int row, Cell& cell) {
        // The nodes form a grid of w columns, stored row by row. The four indices run round the
        // cell: with w = 3, column 1 and row 0 they are 1, 2, 5, 4. Sides 0-1 and 3-2 therefore
        // lie opposite each other, which quadCellLocalCoords and the interpolation rely on.
        const int idx[4] = {col + row * w, col + 1 + row * w, col + 1 + (row + 1) * w,
                            col + (row + 1) * w};
        for (int k = 0; k < 4; ++k) {
            const int n = quad->nodes.value(idx[k], -1);
            if (n < 0 || n >= complexNodes.size())
                return false;
            cell.n[k] = n;
            cell.c[k] = complexNodes.at(n).position;
        }
        return true;
    };
    auto result = [&](const Cell& cell) {
        for (int k = 0; k < 4; ++k) {
            corners[k] = cell.n[k];
            positions[k] = cell.c[k];
        }
        return true;
    };
    QVector<Cell> candidates;
    for (int col = 0; col + 1 < w; ++col)
        for (int row = 0; row + 1 < h; ++row) {
            Cell cell;
            if (!cellAt(col, row, cell))
                continue;
            for (int k = 0; k < 4; ++k)
                if ((point - cell.c[k]).length() < 1e-5f)
                    return result(cell);
            if (inToleranceBox(point, cell.c, quadTolerance))
                candidates.append(cell);
        }
    float best = 1e9f;
    int kept = -1;
    for (int i = 0; i < candidates.size(); ++i) {
        const Cell& cell = candidates.at(i);
        float u = 0.0f, v = 0.0f;
        // A 2 by 2 grid has a single cell, so it is taken without the (u, v) test once its widened
        // box holds the point. Finer grids fall back to the nearest candidate.
        if ((w == 2 && h == 2) || quadLocalCoords(cell.c, point, u, v))
            return result(cell);
        const float d = distanceOutsideQuad(cell.c, point);
        if (d <= best) {
            best = d;
            kept = i;
        }
    }
    if (kept < 0)
        return false;
    return result(candidates.at(kept));
}

// Flattens the cell into a plane through corner 0, then takes u as the distance from side 0-3
// divided by the sum of the distances from sides 0-3 and 1-2; v does the same with sides 0-1 and
// 3-2. In a unit square the point (0.25, 0.5) has distances 0.25 and 0.75, so u = 0.25, and v =
// 0.5. Distances carry no sign, so a point beside the cell still gets values between 0 and 1.
bool kyNetScene::quadCellLocalCoords(const kyV3d corners[4], const kyV3d& point, float* u, float* v)
{
    const kyV3d o = corners[0];
    kyV3d e1 = corners[1] - o;
    e1.normalize();
    kyV3d nrm = (corners[2] - o).cross(e1);
    nrm.normalize();
    const kyV3d e2 = nrm.cross(e1);
    auto flat = [&](const kyV3d& p) {
        const kyV3d d = p - o;
        return kyV3d(d.dot(e1), d.dot(e2), 0.0f);
    };
    kyV3d c[4];
    for (int k = 0; k < 4; ++k)
        c[k] = flat(corners[k]);
    const kyV3d p = flat(point);
    const float d03 = lineDistance(c[0], c[3], p);
    const float d12 = lineDistance(c[1], c[2], p);
    const float d01 = lineDistance(c[0], c[1], p);
    const float d32 = lineDistance(c[3], c[2], p);
    *u = d03 / (d12 + d03);
    *v = d01 / (d32 + d01);
    return true;
}

// Narrows the search from net to quadrangle to grid cell, then interpolates the field between the
// cell's four corners. A net that fails at one of these steps is passed over for the next one.
bool kyNetScene::findGapAtPoint(int part, QVector<int> parts, const kyV3d& point, int field, float* value,
                                int vertex) const
{
    *value = kyNoPointValue;
    if (!netSet)
        return false;
    // Further nets are asked from last to first, the default net at the end: with two of them the
    // order is netAt(1), netAt(0), defaultNet(). The first net that answers wins, and only further
    // nets can be switched off by active.
    for (int b = netSet->netCount(); b >= 0; --b) {
        const kyCalcNet* n = b > 0 ? netSet->netAt(b - 1) : netSet->defaultNet();
        if (!n)
            break;
        if (b > 0 && !n->active)
            continue;
        const kyCalcQuad* quad = nullptr;
        const int mapped = vertex >= 0 && part >= 0 && part < n->partVertexMaps.size()
                               ? n->partVertexMaps.at(part).value(vertex, -1)
                               : -1;
        if (mapped >= 0 && mapped < n->quads.size()) {
            quad = n->quads.at(mapped);
            if (!n->quadStackTouchesParts(quad, parts))
                continue;
        } else {
            kyCalcQuad* q = nullptr;
            // The set's order position b - 1 names the net; search it by its index.
            if (findNetQuadrangleNearNode(part, parts, n->index(), point, &q) < 0 || !q)
                continue;
            quad = q;
        }
        int corners[4];
        kyV3d positions[4];
        if (!findQuadCellAtPoint(point, quad, corners, positions))
            continue;
        float c[4];
        bool complete = true;
        for (int k = 0; k < 4 && complete; ++k) {
            const int s = subAreaOfNodeInNet(corners[k], n->index());
            if (s < 0 || s >= subAreas.size()) {
                complete = false;
                break;
            }
            c[k] = subAreas.at(s).fieldValue(part, parts, field);
            // An unset corner counts as 0, since its huge negative value would swamp the other
            // three in the interpolation.
            if (c[k] < kyUnsetCorner)
                c[k] = 0.0f;
        }
        // A corner without a sub-area in this net: try the next net.
        if (!complete)
            continue;
        float u = 0.0f, v = 0.0f;
        quadCellLocalCoords(positions, point, &u, &v);
        // Interpolates along u on sides 0-1 and 3-2, then along v between them. Corner values 0,
        // 1, 3, 2 at u = v = 0.5 give 0.5 and 2.5, so the result is 1.5.
        const float f0 = c[0] + (c[1] - c[0]) * u;
        const float f1 = c[3] + (c[2] - c[3]) * u;
        *value = f0 + (f1 - f0) * v;
        return true;
    }
    return false;
}

// Visits the counting sub-areas of the active nets: the further nets in set
// order, then the default net.
template <typename F>
static void forCountingSubAreas(const kyNetScene* scene, F visit)
{
    const kyCalcNetSet* set = scene->netSet;
    if (!set)
        return;
    QVector<const kyCalcNet*> nets;
    for (int i = 0; i < set->netCount(); ++i)
        if (const kyCalcNet* n = set->netAt(i))
            nets.append(n);
    if (set->defaultNet())
        nets.append(set->defaultNet());
    for (const kyCalcNet* n : nets) {
        const bool isDefault = n == set->defaultNet();
        if (!isDefault && !n->active)
            continue;
        for (int s : n->subAreas) {
            if (s < 0 || s >= scene->subAreas.size())
                continue;
            const kySubArea& sub = scene->subAreas.at(s);
            // Each sub-area of the default net counts. One of a further net counts only if its
            // first node belongs to a quadrangle of that net with more than four grid nodes: 2 by
            // 2 does not count, 3 by 2 does.
            bool counts = isDefault;
            const int first = sub.nodes.value(0, -1);
            // A first layer without a node cannot show a refined quadrangle.
            if (!counts && first >= 0 && first < scene->complexNodes.size())
                for (const kyCalcQuad* q : scene->complexNodes.at(first).quadList)
                    if (q && q->net == n && q->redCount * q->blueCount > 4) {
                        counts = true;
                        break;
                    }
            if (counts)
                visit(sub);
        }
    }
}

float kyNetScene::minGapInNets(int field) const
{
    float m = 1e9f;
    forCountingSubAreas(this, [&](const kySubArea& s) { m = std::min(m, s.minFieldValue(field)); });
    return m;
}

float kyNetScene::maxGapInNets(int field) const
{
    // The start is a floor as well: when no sub-area counts, or none exceeds it, -100 is returned.
    float m = -100.0f;
    forCountingSubAreas(this, [&](const kySubArea& s) { m = std::max(m, s.maxFieldValue(field)); });
    return m;
}

float kyNetScene::minFieldOfPartInNets(int field, int part, QVector<int> parts) const
{
    float m = 1e9f;
    forCountingSubAreas(this, [&](const kySubArea& s) {
        const float v = s.fieldValue(part, parts, field);
        // An unset value is hugely negative and would win the minimum, so it is skipped.
        // maxFieldOfPartInNets needs no such test, as such a value loses against its start of
        // -100.
        if (v > kyUnsetCorner)
            m = std::min(m, v);
    });
    return m;
}

float kyNetScene::maxFieldOfPartInNets(int field, int part, QVector<int> parts) const
{
    float m = -100.0f;
    forCountingSubAreas(this, [&](const kySubArea& s) { m = std::max(m, s.fieldValue(part, parts, field)); });
    return m;
}

// The extremes of the displayed field over the parts with a display list and
// the visible parts, each relative to its display list.
template <typename F>
static float shownFieldExtreme(const kyNetScene* scene, float start, F better)
{
    float m = start;
    for (int i = 0; i < scene->project.partCount && i < kyGlScene::maxParts; ++i) {
        const kyPartDisplayList& list = scene->partDisplayLists[i];
        // A part with a display list counts even when hidden; a part without one counts only while
        // visible, and then with an empty list.
        if (list.items.isEmpty() && !scene->partVisible[i])
            continue;
        m = better(m, list.part, list.items);
    }
    // Tiny extremes become exactly 0, so 0.00005 and -0.00005 both give 0.
    return std::fabs(m) < 1e-4f ? 0.0f : m;
}

float kyNetScene::minOfShownField() const
{
    // If no part takes part the start value comes back: 1e9 here, -100 in maxOfShownField.
    return shownFieldExtreme(this, 1e9f, [this](float m, int part, const QVector<int>& parts) {
        return std::min(m, minFieldOfPartInNets(displayedField, part, parts));
    });
}

float kyNetScene::maxOfShownField() const
{
    return shownFieldExtreme(this, -100.0f, [this](float m, int part, const QVector<int>& parts) {
        return std::max(m, maxFieldOfPartInNets(displayedField, part, parts));
    });
}
