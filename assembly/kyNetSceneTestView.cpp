// The test view of the scene: hole normals reset from the contact nodes, and
// tubes and spheres that show the hole normals, the net normals, the trial
// sub-areas of a gap verification and the measurement points.

#include "kyNetScene.h"

#include "assembly/kyHoleTerm.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kySubArea.h"
#include "common/kyMatrixTransforms.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlSphere.h"

#include <cmath>

namespace {

// Turns model axes into view axes by a cyclic swap: model (1, 2, 3) becomes view (2, 3, 1). Hole
// normals are stored in this swapped order too, while node normals and all positions handed to the
// helpers below are in model order.
inline kyV3d toView(const kyV3d& p)
{
    return kyV3d(p.y, p.z, p.x);
}

float distance(const kyV3d& a, const kyV3d& b)
{
    const kyV3d d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Takes the centre in model order and swaps it here, so a caller must not pass a point that went
// through toView already.
void addSphere(QList<kyGlGeo*>& list, const kyV3d& modelPoint, float radius, int segments, const QColor& colour)
{
    auto* s = new kyGlSphere;
    s->build(radius, segments);
    s->setColor(colour);
    s->setTranslation(toView(modelPoint));
    list.append(s);
}

} // namespace

// The scene owns the tubes in testViewLines, so they are deleted before the list drops their
// pointers.
void kyNetScene::clearTestViewLines()
{
    qDeleteAll(testViewLines);
    testViewLines.clear();
}

// Builds a tube between two model points and hands it to testViewLines, which owns it from then
// on.
void kyNetScene::addTestViewTube(const kyV3d& from, const kyV3d& to, float radius, const QColor& colour, int flag)
{
    auto* line = new kyGlGeoLine;
    line->start = toView(from);
    line->end = toView(to);
    line->colourFlag = flag;
    kyGlLine& tube = line->line();
    tube.segments = 8;
    kyGlGeoCounts counts;
    // Two rings of 8 vertices make 16, and 8 side faces of two triangles each make 16; the ends
    // have no caps.
    counts.vertices = 16;
    counts.triangles = 16;
    // When the allocation fails the line still joins the list with its end points and colour, only
    // without a tube mesh.
    if (tube.allocate(counts))
        tube.buildTube(line->start, line->end, radius, radius);
    line->colour = colour;
    line->setLineColor(&colour);
    testViewLines.append(line);
}

// Draws the tubes only; the spheres of the test view lie in displayObjects and are not drawn here.
void kyNetScene::drawTestView()
{
    for (kyGlGeoLine* line : testViewLines)
        line->draw();
}

// Gives each hole the normal of a contact node at its pivot and rebuilds its part transforms to
// match. The return value counts the holes that got a normal.
int kyNetScene::resetHoleNormals()
{
    // The tubes on show may stand for the old normals, so they go before any normal changes.
    clearTestViewLines();
    int reset = 0;
    for (kyHoleTerm* hole : holes) {
        int found = -1;
        for (int a = 0; a < subAreas.size() && found < 0; ++a)
            for (int n : subAreas.at(a).nodes)
                if (n >= 0 && n < complexNodes.size()
                    && distance(complexNodes.at(n).position, hole->pivotPosition) < 0.001f) {
                    // The first node closer than 0.001 to the pivot wins, not the nearest one;
                    // setting found also ends the outer loop.
                    found = n;
                    break;
                }
        // A hole without a node at its pivot keeps its normal and its transforms.
        if (found < 0)
            continue;
        const kyV3d& n = complexNodes.at(found).normal;
        // Stored in view order, the same swap as toView; showHoleNormals undoes it.
        hole->normal = kyV3d(n.y, n.z, n.x);
        hole->partTransforms.clear();
        for (int j = 0; j < hole->partIndices.size(); ++j) {
            kyMatrix4x4 m;
            // One transform is made per part index, so both lists stay parallel; a part without a
            // start position of its own uses the pivot.
            const kyV3d start = j < hole->startPositions.size() ? hole->startPositions.at(j) : hole->pivotPosition;
            frameMatrixFromDirection(m, toView(start), hole->normal);
            hole->partTransforms.append(m);
        }
        ++reset;
    }
    return reset;
}

// The first two holes set the length: 50 apart with a holeScale of 0.2 gives normals 10 long, and
// the callers then get a tube radius of 10 * 0.2 * 0.05 = 0.1.
float kyNetScene::testViewNormalLength() const
{
    if (holes.size() < 2)
        return 0.0f;
    return distance(holes.at(0)->pivotPosition, holes.at(1)->pivotPosition) * holeScale;
}

void kyNetScene::showHoleNormals()
{
    clearTestViewLines();
    clearTestView();
    if (holes.size() < 2)
        return;
    const float L = testViewNormalLength();
    const float r = L * holeScale * 0.05f;
    for (const kyHoleTerm* hole : holes) {
        const kyV3d& p = hole->pivotPosition;
        // Back from view order to model order, since addTestViewTube swaps the axes itself.
        const kyV3d normal(hole->normal.z, hole->normal.x, hole->normal.y);
        addTestViewTube(p, p + normal * L, r, QColor(255, 0, 0), 0);
        addSphere(displayObjects, p, 2.0f * r, 16, QColor(255, 0, 255));
    }
}

void kyNetScene::showNetNormals()
{
    clearTestView();
    if (subAreas.size() < 2 || holes.size() < 2)
        return;
    const float L = testViewNormalLength();
    const float r = L * holeScale * 0.05f;
    for (const kySubArea& a : subAreas)
        for (int n : a.nodes) {
            if (n < 0 || n >= complexNodes.size())
                continue;
            const kyComplexNode& node = complexNodes.at(n);
            // The range test must come first, as partIndex is used to index partVisible.
            if (node.partIndex < 0 || node.partIndex >= maxParts || !partVisible[node.partIndex])
                continue;
            addTestViewTube(node.position, node.position + node.normal * L, r, QColor(0, 0, 255), 1);
            addSphere(displayObjects, node.position, 2.0f * r, 16, QColor(255, 0, 255));
        }
}

void kyNetScene::addTrialRegionTubes(float radius)
{
    if (trialRegion.size() != 4)
        return;
    // The modulo joins corner 3 to corner 0 and so closes the outline.
    for (int k = 0; k < 4; ++k)
        addTestViewTube(trialRegion.at(k), trialRegion.at((k + 1) % 4), radius, QColor(0, 0, 255), 1);
}

void kyNetScene::showTrialNodes(float s, bool withQuadrangle)
{
    clearTestView();
    clearTestViewLines();
    // verifyGapAtTrialPoints can end early with the sub-areas of a former run still in
    // trialSubAreas, so the loaded flag is tested as well as the list.
    if (trialSubAreas.isEmpty() || !trialDataLoaded)
        return;
    for (int index : trialSubAreas) {
        if (index < 0 || index >= subAreas.size())
            continue;
        // The first node alone stands for the whole sub-area.
        const int n = subAreas.at(index).nodeAt(0);
        if (n >= 0 && n < complexNodes.size())
            addSphere(displayObjects, complexNodes.at(n).position, 6.0f * s, 16, trialNodeColor);
    }
    if (withQuadrangle)
        addTrialRegionTubes(2.0f * s);
}

void kyNetScene::showMeasurementPoints(float s, bool subAreaView)
{
    clearTestView();
    clearTestViewLines();
    if (trialSubAreas.isEmpty() || !trialDataLoaded)
        return;
    // The point view ends after its spheres and shows no region outline; the sub-area view marks
    // first nodes instead and adds the outline.
    if (!subAreaView) {
        for (const kyTrialPoint& p : trialPoints)
            addSphere(displayObjects, p.position, 12.0f * s, 4, measurementPointColor);
        return;
    }
    for (const kySubArea& a : subAreas) {
        if (trialSubAreas.contains(a.id))
            continue;
        const int n = a.nodeAt(0);
        if (n >= 0 && n < complexNodes.size())
            addSphere(displayObjects, complexNodes.at(n).position, 8.0f * s, 16, QColor(64, 128, 255));
    }
    addTrialRegionTubes(2.0f * s);
}
