// Ties the holes to the calculation nets: placement on the default net,
// display frames, the parts of the stack below a hole, the hole's sub-area
// in every net and the gap across the stack.

#include "kyNetScene.h"

#include "kyHoleTerm.h"
#include "kyFixtureTerm.h"
#include "kyStage.h"
#include "calculation/kyPartRecord.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "common/kyGeometry.h"
#include "common/kyMatrix4x4.h"
#include "common/kyMatrixTransforms.h"
#include "common/kySessionLog.h"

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

int kyNetScene::deleteHolesOutsideNets()
{
    const kyCalcNet* net0 = netSet ? netSet->defaultNet() : nullptr;
    QVector<kyHoleTerm*> incorrect;
    for (kyHoleTerm* hole : holes) {
        QVector<int> others;
        for (int p : hole->partIndices)
            if (p != hole->pivotPartIndex)
                others.append(p);
        kyCalcQuad* q = nullptr;
        if (net0) {
            findNetQuadrangleAtPoint(hole->pivotPartIndex, others, 0, hole->pivotPosition, &q);
            if (q && !net0->quadStackInPartSet(q, hole->subAreaIndex))
                q = nullptr;
            if (!q)
                findNetQuadrangleNearNode(hole->pivotPartIndex, others, 0, hole->pivotPosition, &q);
        }
        kyV3d c[4];
        if (!q || !cornersOf(q, complexNodes, c)) {
            incorrect.append(hole);
            const kyV3d& p = hole->pivotPosition;
            sessionLog.writeLine(QStringLiteral("Hole ") + hole->name + QStringLiteral(" is deleted, coord = ")
                                 + QString::number(p.x, 'g', 6) + ' ' + QString::number(p.y, 'g', 6) + ' '
                                 + QString::number(p.z, 'g', 6));
            continue;
        }
        float u = 0.0f, v = 0.0f;
        quadLocalCoords(c, hole->pivotPosition, u, v);
        if (hole->partIndices.size() == 1) {
            const kyV3d p = bilinear(c, u, v);
            hole->pivotPosition = p;
            if (hole->startPositions.isEmpty())
                hole->startPositions.append(p);
            else
                hole->startPositions[0] = p;
            if (hole->endPositions.isEmpty())
                hole->endPositions.append(p);
            else
                hole->endPositions[0] = p;
        }
        hole->uTexCoord = u;
        hole->vTexCoord = v;
        hole->pivotCellIndex = q->id;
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

void kyNetScene::computeHoleFrames()
{
    const kyCalcNet* net0 = netSet ? netSet->defaultNet() : nullptr;
    for (kyHoleTerm* hole : holes) {
        const kyCalcQuad* q = net0 ? net0->quadById(hole->pivotCellIndex) : nullptr;
        if (q) {
            const kyV3d n = q->normalAt(hole->uTexCoord, hole->vTexCoord, this);
            hole->normal = kyV3d(n.y, n.z, n.x);
        }
        for (int k = 0; k < hole->partIndices.size(); ++k)
            hole->partTransforms.append(holeFrame(hole->startPositions.value(k), hole->normal));
    }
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
