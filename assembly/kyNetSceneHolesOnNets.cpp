// Ties the holes to the calculation nets: placement on the default net,
// display frames, the parts of the stack below a hole, the hole's sub-area
// in every net and the gap across the stack; and the same placement again
// after an edit that adds, deletes or moves holes.

#include "kyNetScene.h"

#include "kyDrillTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"
#include "kyHolePlacementChange.h"
#include "kyKeptValues.h"
#include "kyStage.h"
#include "kyTermFunctions.h"
#include "calculation/kyPartRecord.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyGeometry.h"
#include "common/kyMatrix4x4.h"
#include "common/kyMatrixTransforms.h"
#include "common/kySessionLog.h"

#include <QHash>

#include <algorithm>

namespace {

bool cornersOf(const kyCalcQuad* q, const QVector<kyComplexNode>& nodes, kyV3d c[4])
{
    for (int k = 0; k < 4; ++k) {
        const int n = q->cornerNode(k);
        if (n < 0 || n >= nodes.size())
            return false;
        c[k] = nodes.at(n).position;
    }
    return true;
}

kyV3d bilinear(const kyV3d c[4], float u, float v)
{
    return c[0] * ((1.0f - u) * (1.0f - v)) + c[1] * (u * (1.0f - v)) + c[2] * (u * v)
           + c[3] * ((1.0f - u) * v);
}

kyV3d toDisplay(const kyV3d& p) { return kyV3d(p.y, p.z, p.x); }

kyMatrix4x4 holeFrame(const kyV3d& netPoint, kyV3d& normal)
{
    kyMatrix4x4 m;
    if (!frameMatrixFromDirection(m, toDisplay(netPoint), normal)) {
        normal = kyV3d(0.0f, 1.0f, 0.0f);
        frameMatrixFromDirection(m, toDisplay(netPoint), normal);
    }
    return m;
}

} // namespace

const kyCalcQuad* kyNetScene::holeQuadrangle(int pivotPart, const QVector<int>& parts, int partSet,
                                             const kyV3d& point) const
{
    const kyCalcNet* net0 = netSet ? netSet->defaultNet() : nullptr;
    if (!net0)
        return nullptr;
    QVector<int> others;
    for (int p : parts)
        if (p != pivotPart)
            others.append(p);
    kyCalcQuad* q = nullptr;
    findNetQuadrangleAtPoint(pivotPart, others, 0, point, &q);
    if (q && !net0->quadStackInPartSet(q, partSet))
        q = nullptr;
    if (!q)
        findNetQuadrangleNearNode(pivotPart, others, 0, point, &q);
    kyV3d c[4];
    return q && cornersOf(q, complexNodes, c) ? q : nullptr;
}

void kyNetScene::placeHoleOnQuadrangle(kyHoleTerm& hole, const kyCalcQuad* q) const
{
    kyV3d c[4];
    if (!q || !cornersOf(q, complexNodes, c))
        return;
    float u = 0.0f, v = 0.0f;
    quadLocalCoords(c, hole.pivotPosition, u, v);
    if (hole.partIndices.size() == 1) {
        const kyV3d p = bilinear(c, u, v);
        hole.pivotPosition = p;
        if (hole.startPositions.isEmpty())
            hole.startPositions.append(p);
        else
            hole.startPositions[0] = p;
        if (hole.endPositions.isEmpty())
            hole.endPositions.append(p);
        else
            hole.endPositions[0] = p;
    }
    hole.uTexCoord = u;
    hole.vTexCoord = v;
    hole.pivotCellIndex = q->id;
}

int kyNetScene::deleteHolesOutsideNets()
{
    QVector<kyHoleTerm*> incorrect;
    for (kyHoleTerm* hole : holes) {
        const kyCalcQuad* q = holeQuadrangle(hole->pivotPartIndex, hole->partIndices, hole->subAreaIndex,
                                             hole->pivotPosition);
        if (!q) {
            incorrect.append(hole);
            const kyV3d& p = hole->pivotPosition;
            sessionLog.writeLine(QStringLiteral("Hole ") + hole->name + QStringLiteral(" is deleted, coord = ")
                                 + QString::number(p.x, 'g', 6) + ' ' + QString::number(p.y, 'g', 6) + ' '
                                 + QString::number(p.z, 'g', 6));
            continue;
        }
        placeHoleOnQuadrangle(*hole, q);
    }
    if (!incorrect.isEmpty()) {
        sessionLog.writeLine(QStringLiteral(
            "To restore deleted holes you can increase QuadTolerance in kvr file and reopen the project."));
    }
    // A hole that a fixture sits in stays (deleteHole keeps it), so only the
    // holes really removed are counted.
    QVector<int> positions;
    for (kyHoleTerm* hole : incorrect)
        positions.append(indexOfHole(hole));
    int deleted = 0;
    for (int k = 0; k < incorrect.size(); ++k)
        if (deleteHole(incorrect.at(k))) {
            holesDeletedAtOpen.append(positions.at(k));
            ++deleted;
        }
    std::sort(holesDeletedAtOpen.begin(), holesDeletedAtOpen.end());
    return deleted;
}

int kyNetScene::holeIndexAfterOpenDeletions(int k) const
{
    if (k < 0)
        return k;
    int before = 0;
    for (int d : holesDeletedAtOpen) {
        if (d == k)
            return -1;
        if (d < k)
            ++before;
    }
    return k - before;
}

int kyNetScene::renumberForDeletedHoles(kyStage& stage) const
{
    int dropped = 0;
    // From the last deleted position down, so that each shift works on the
    // numbering still in force below it.
    for (int i = holesDeletedAtOpen.size() - 1; i >= 0; --i) {
        const int gone = holesDeletedAtOpen.at(i);
        for (int t = stage.termCount() - 1; t >= 0; --t) {
            kyThroughConnectionTerm* term = stage.terms().at(t);
            if (!term->isHoleFixture() || static_cast<kyFixtureTerm*>(term)->holeIndex != gone)
                continue;
            sessionLog.writeLine(QStringLiteral("FFE %1 of stage %2 sat in hole #%3, which is deleted. It is dropped.")
                                     .arg(term->name, stage.name)
                                     .arg(gone));
            stage.removeTermAt(t);
            ++dropped;
        }
        stage.shiftHoleIndices(gone, -1);
    }
    return dropped;
}

void kyNetScene::computeHoleFrame(kyHoleTerm& hole) const
{
    const kyCalcNet* net0 = netSet ? netSet->defaultNet() : nullptr;
    const kyCalcQuad* q = net0 ? net0->quadById(hole.pivotCellIndex) : nullptr;
    if (q) {
        const kyV3d n = q->normalAt(hole.uTexCoord, hole.vTexCoord, this);
        hole.normal = kyV3d(n.y, n.z, n.x);
    }
    for (int k = 0; k < hole.partIndices.size(); ++k)
        hole.partTransforms.append(holeFrame(hole.startPositions.value(k), hole.normal));
}

void kyNetScene::computeHoleFrames()
{
    for (kyHoleTerm* hole : holes)
        computeHoleFrame(*hole);
}

bool kyNetScene::holesNeedStackPositions() const
{
    bool anyHole = false;
    const int count = subAreaRecordCount();
    for (int j = 0; j < count; ++j) {
        const kyHoleTerm* hole = holeBySubAreaId(j);
        if (!hole)
            continue;
        anyHole = true;
        if (hole->partIndices.size() < partsOfSubArea(j).size())
            return true;
    }
    return !anyHole;
}

void kyNetScene::computeHoleStackPositions()
{
    const kyCalcNet* net0 = netSet ? netSet->defaultNet() : nullptr;
    if (!net0)
        return;
    for (kyHoleTerm* hole : holes) {
        if (hole->pivotCellIndex < 0)
            continue;
        const kyCalcQuad* q0 = net0->quadById(hole->pivotCellIndex);
        if (!q0)
            continue;
        for (int chain = 4; chain <= 5; ++chain) {
            // A chain that came back to a quadrangle already met ends there.
            QVector<const kyCalcQuad*> met{q0};
            const kyCalcQuad* q = net0->quadById(q0->links[chain]);
            while (q && !met.contains(q)) {
                met.append(q);
                kyV3d c[4];
                if (cornersOf(q, complexNodes, c)) {
                    const kyV3d p = bilinear(c, hole->uTexCoord, hole->vTexCoord);
                    hole->partIndices.append(q->partId);
                    hole->startPositions.append(p);
                    hole->endPositions.append(p);
                    hole->partTransforms.append(holeFrame(p, hole->normal));
                }
                q = q->links[chain] < 0 ? nullptr : net0->quadById(q->links[chain]);
            }
        }
        hole->subAreaIndex = subAreaRecordWithParts(hole->partIndices);
    }
}

void kyNetScene::assignHoleSubAreas()
{
    if (!netSet)
        return;
    for (int j = 0; j <= netSet->netCount(); ++j) {
        const kyCalcNet* net = j == 0 ? netSet->defaultNet() : netSet->netAt(j - 1);
        if (!net)
            continue;
        QVector<int> candidates = net->getDofNodes(false);
        for (kyHoleTerm* hole : holes) {
            // Entries stay aligned by net: a net without a fitting sub-area
            // keeps -1 so that later nets do not move into its place.
            while (hole->netLocations.size() <= j)
                hole->netLocations.append(-1);
            if (hole->partIndices.isEmpty() || hole->startPositions.isEmpty())
                continue;
            // The candidates are the nodes that move: a hole whose first
            // layer is a held part is found by its first layer that moves
            // (the sub-area holds every layer). A hole of held parts only
            // has no unknown on the net.
            int layer = 0;
            while (layer < hole->partIndices.size() && fixedParts.contains(hole->partIndices.at(layer)))
                ++layer;
            if (layer == hole->partIndices.size())
                continue;
            // The nearest candidate of the hole's part set (any set when the
            // hole has none), taken out of the candidates for later holes.
            const int best = net->findNearestNodeInList(hole->startPositions.value(layer, hole->startPositions.first()),
                                                        hole->partIndices.at(layer), candidates,
                                                        hole->subAreaIndex >= 0 ? hole->subAreaIndex : -1);
            if (best < 0)
                continue;
            const int s = subAreaOfNodeInNet(best, net->index());
            if (s >= 0 && s < subAreas.size() && subAreas.at(s).nodes.size() == hole->partIndices.size())
                hole->netLocations[j] = s;
            candidates.removeOne(best);
        }
    }
}

void kyNetScene::updateHoleGaps()
{
    for (kyHoleTerm* hole : holes) {
        float sum = 0.0f;
        for (int k = 0; k + 1 < hole->partIndices.size(); ++k) {
            float value = 0.0f;
            if (findGapAtPoint(hole->partIndices.at(k), QVector<int>{hole->partIndices.at(k + 1)},
                               hole->startPositions.value(k), kyFIELD_GAP, &value, -1)
                && value >= 0.0f)
                sum += value;
        }
        hole->gap = sum;
    }
}

// ---- the holes placed again after an edit ----

int kyNetScene::holeFilePartSet(const QVector<int>& parts) const
{
    // As the hole definitions' writer lists a hole: under the first sub-area
    // whose parts are the hole's parts, in any order.
    if (parts.isEmpty())
        return -1;
    const int count = subAreaRecordCount();
    for (int s = 0; s < count; ++s) {
        const QVector<int> members = partsOfSubArea(s);
        if (members.size() != parts.size())
            continue;
        bool all = true;
        for (int p : members)
            if (!parts.contains(p)) {
                all = false;
                break;
            }
        if (all)
            return s;
    }
    return -1;
}

namespace {

// A hole as a reopen reads it back from the hole definitions: one point per
// part (its start and end point alike), the parts in the order of the
// members of its sub-area, the first of them its pivot part. False when
// the hole has no point on one of them.
bool readBack(const kyThroughConnectionTerm& hole, const QVector<int>& members, QVector<int>& parts,
              QVector<kyV3d>& points)
{
    parts.clear();
    points.clear();
    for (int p : members) {
        const int k = hole.partIndices.indexOf(p);
        if (k < 0 || k >= hole.startPositions.size())
            return false;
        parts.append(p);
        points.append(hole.startPositions.at(k));
    }
    return !parts.isEmpty();
}

QString pointWords(const kyV3d& p)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(QString::number(double(p.x), 'g', 6), QString::number(double(p.y), 'g', 6),
             QString::number(double(p.z), 'g', 6));
}

// What a fixture copies of its hole when it is installed there.
bool sameFixturePlace(const kyPlacedValues& a, const kyPlacedValues& b)
{
    kyPlacedValues x = a;
    kyPlacedValues y = b;
    x.partTransforms.clear();
    y.partTransforms.clear();
    x.netLocations.clear();
    y.netLocations.clear();
    return x == y;
}

// A fixture follows its hole to its new place: the hole's parts, points,
// pivot and sub-area, as an install gives them, its drill forces kept by
// part; when the hole's normal turned, the fixture's normal turns with it
// (on the side of the hole it was on) and its force is set along it.
void followHole(kyFixtureTerm& fixture, const kyHoleTerm& hole, const kyV3d& holeNormalBefore)
{
    auto* drill = dynamic_cast<kyDrillTerm*>(&fixture);
    const QVector<int> parts = fixture.partIndices;
    const QVector<float> forces = drill ? drill->partForces : QVector<float>();
    fixture.subAreaIndex = hole.subAreaIndex;
    // A fixture that was given no quadrangle of its hole (installed by a
    // path that sets none) is given none now either: it follows the same
    // way whether its hole moves there or back.
    const bool unplaced = fixture.pivotCellIndex < 0;
    const int pivotPart = fixture.pivotPartIndex;
    const float u = fixture.uTexCoord, v = fixture.vTexCoord;
    copyHoleGeometryToTerm(&fixture, &hole);
    if (unplaced) {
        fixture.pivotPartIndex = pivotPart;
        fixture.pivotCellIndex = -1;
        fixture.uTexCoord = u;
        fixture.vTexCoord = v;
    }
    if (drill) {
        drill->partForces.clear();
        for (int p : drill->partIndices) {
            const int k = parts.indexOf(p);
            drill->partForces.append(k >= 0 && k < forces.size() ? forces.at(k) : 0.0f);
        }
    }
    // Hole normals are kept in the order y, z, x; a fixture's in x, y, z.
    const kyV3d was(holeNormalBefore.z, holeNormalBefore.x, holeNormalBefore.y);
    const kyV3d now(hole.normal.z, hole.normal.x, hole.normal.y);
    if (!(was == now)) {
        fixture.normal = fixture.normal.dot(was) < 0.0f ? now * -1.0f : now;
        if (!drill)
            fixture.setForceVector(fixture.normal * fixture.forceN);
    }
    if (drill)
        drill->settleForces();
}

} // namespace

QString kyNetScene::holePlacementProblem(const kyThroughConnectionTerm& hole) const
{
    // Without nets nothing places holes (no open builds such a scene).
    if (!netSet || !netSet->defaultNet())
        return QString();
    const QString who = kyKeptValues::termWords(hole);
    const int s = holeFilePartSet(hole.partIndices);
    if (s < 0) {
        QStringList parts;
        for (int p : hole.partIndices)
            parts << QString::number(p);
        return QStringLiteral("%1 goes through the parts %2, and no sub-area of the project has just these parts; "
                              "the hole definitions keep a hole under the sub-area of its parts")
            .arg(who, parts.join(QStringLiteral(", ")));
    }
    QVector<int> parts;
    QVector<kyV3d> points;
    if (!readBack(hole, partsOfSubArea(s), parts, points))
        return QStringLiteral("%1 has no point on some of its parts").arg(who);
    if (!holeQuadrangle(parts.first(), parts, s, points.first()))
        return QStringLiteral("%1 at %2 on part %3 would lie on no quadrangle of the default net, and a reopen of "
                              "the saved project would delete it; a hole stands on a quadrangle of its part "
                              "(or beside one within the project's QuadTolerance)")
            .arg(who, pointWords(points.first()))
            .arg(parts.first());
    return QString();
}

void kyNetScene::placeHolesAsReopened(kyHolePlacementChange* change)
{
    const QHash<int, kyPlacedValues> placedBefore = change ? change->placedBefore : QHash<int, kyPlacedValues>();
    if (change)
        change->clear();
    if (!netSet || !netSet->defaultNet())
        return;
    QVector<kyPlacedValues> before;
    before.reserve(holes.size());
    for (const kyHoleTerm* hole : holes)
        before.append(kyPlacedValues::of(*hole));

    // Each hole as the open's model build places it from what the hole
    // definitions keep of it. A hole a save cannot list, or one that would
    // lie on no quadrangle, stays as it is: the edits refuse such a hole
    // before they make it.
    QHash<int, QVector<int>> membersOf;
    QVector<int> parts;
    QVector<kyV3d> points;
    for (kyHoleTerm* hole : holes) {
        const int s = holeFilePartSet(hole->partIndices);
        if (s < 0)
            continue;
        auto members = membersOf.find(s);
        if (members == membersOf.end())
            members = membersOf.insert(s, partsOfSubArea(s));
        if (!readBack(*hole, members.value(), parts, points))
            continue;
        const kyCalcQuad* q = holeQuadrangle(parts.first(), parts, s, points.first());
        if (!q)
            continue;
        hole->partIndices = parts;
        hole->startPositions = points;
        hole->endPositions = points;
        hole->subAreaIndex = s;
        hole->pivotPartIndex = parts.first();
        hole->pivotPosition = points.first();
        placeHoleOnQuadrangle(*hole, q);
        hole->partTransforms.clear();
        computeHoleFrame(*hole);
    }
    // The sub-areas of all holes anew, in scene order: a hole that moved or
    // came or went can change the node the holes after it get.
    for (kyHoleTerm* hole : holes)
        hole->netLocations.clear();
    assignHoleSubAreas();

    for (int i = 0; i < holes.size(); ++i) {
        kyHoleTerm* hole = holes.at(i);
        const kyPlacedValues after = kyPlacedValues::of(*hole);
        if (change && after != before.at(i))
            change->holes.append({i, before.at(i), after});
        const auto given = placedBefore.constFind(i);
        const kyPlacedValues& was = given != placedBefore.constEnd() ? given.value() : before.at(i);
        if (sameFixturePlace(after, was))
            continue;
        // The fixtures of every stage in this hole go with it.
        for (int k = 0; k < stages.size(); ++k) {
            kyStage* stage = stages.at(k);
            for (int t = 0; t < stage->termCount(); ++t) {
                kyThroughConnectionTerm* term = stage->termAt(t);
                if (!term || !term->isHoleFixture() || static_cast<kyFixtureTerm*>(term)->holeIndex != i)
                    continue;
                const kyPlacedValues fixtureWas = kyPlacedValues::of(*term);
                followHole(*static_cast<kyFixtureTerm*>(term), *hole, was.normal);
                if (change) {
                    const kyPlacedValues now = kyPlacedValues::of(*term);
                    if (now != fixtureWas)
                        change->fixtures.append({k, t, fixtureWas, now});
                }
            }
        }
    }
}

bool kyNetScene::undoHolePlacement(const kyHolePlacementChange& change)
{
    bool all = true;
    for (int e = change.fixtures.size() - 1; e >= 0; --e) {
        const kyHolePlacementChange::FixtureEntry& f = change.fixtures.at(e);
        kyStage* stage = stages.value(f.stage, nullptr);
        kyThroughConnectionTerm* term =
            stage && f.position >= 0 && f.position < stage->termCount() ? stage->termAt(f.position) : nullptr;
        if (term && term->isHoleFixture() && kyPlacedValues::of(*term) == f.after)
            f.before.applyTo(*term);
        else
            all = false;
    }
    for (int e = change.holes.size() - 1; e >= 0; --e) {
        const kyHolePlacementChange::HoleEntry& h = change.holes.at(e);
        kyHoleTerm* hole = holeAt(h.hole);
        if (hole && kyPlacedValues::of(*hole) == h.after)
            h.before.applyTo(*hole);
        else
            all = false;
    }
    return all;
}
