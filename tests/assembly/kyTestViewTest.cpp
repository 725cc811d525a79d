// The test view of the scene: hole normals taken from the contact nodes,
// the normal tubes and spheres with their sizes, and the trial views.

#include "kySceneFixture.h"

#include "assembly/kyHoleTerm.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kySubArea.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlSphere.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

int addNode(kyNetScene& s, const kyV3d& position, const kyV3d& normal, int part)
{
    kyComplexNode n;
    n.position = position;
    n.normal = normal;
    n.partIndex = part;
    s.complexNodes.append(n);
    return s.complexNodes.size() - 1;
}

void addSubArea(kyNetScene& s, int id, const QVector<int>& nodes)
{
    kySubArea a;
    a.index = s.subAreas.size();
    a.id = id;
    for (int n : nodes) {
        a.appendNode(n);
        a.appendPartId(s.complexNodes.at(n).partIndex);
    }
    s.subAreas.append(a);
}

QVector<kyGlSphere*> spheres(const kyNetScene& s)
{
    QVector<kyGlSphere*> out;
    for (kyGlGeo* g : s.displayObjects)
        if (auto* sp = qobject_cast<kyGlSphere*>(g))
            out.append(sp);
    return out;
}

float length(const kyV3d& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Two holes 100 apart; three sub-areas, the first two with a node at hole 0
// (different normals), none at hole 1.
struct Scene {
    Scene()
    {
        s = makeStackScene();
        addHole(*s, 0, 0.0f, 0.0f, 4.8f);
        addHole(*s, 0, 60.0f, 80.0f, 4.8f);
        const int a = addNode(*s, kyV3d(5.0f, 5.0f, 0.0f), kyV3d(0.0f, 0.0f, 1.0f), 0);
        const int b = addNode(*s, kyV3d(0.0f, 0.0f, 0.0005f), kyV3d(1.0f, 0.0f, 0.0f), 1);
        const int c = addNode(*s, kyV3d(0.0f, 0.0f, 0.0f), kyV3d(0.0f, 1.0f, 0.0f), 0);
        const int d = addNode(*s, kyV3d(60.0f, 80.0f, 0.5f), kyV3d(0.0f, 0.0f, -1.0f), 1);
        addSubArea(*s, 10, {a, b});
        addSubArea(*s, 11, {c, d});
        addSubArea(*s, 12, {a, d});
    }
    std::unique_ptr<kyNetScene> s;
};

} // namespace

TEST(TestView, ResetHoleNormalsTakesTheFirstNodeAtTheHole)
{
    Scene t;
    kyNetScene& s = *t.s;
    s.holes[1]->normal = kyV3d(0.3f, 0.4f, 0.5f);
    s.resetHoleNormals();
    // Node b (sub-area 0, layer 1) comes before node c (sub-area 1): its
    // normal (1, 0, 0) in view order (y, z, x).
    EXPECT_EQ(s.holes[0]->normal.x, 0.0f);
    EXPECT_EQ(s.holes[0]->normal.y, 0.0f);
    EXPECT_EQ(s.holes[0]->normal.z, 1.0f);
    EXPECT_EQ(s.holes[0]->partTransforms.size(), s.holes[0]->partIndices.size());
    // No node within 0.001 of hole 1 (d lies 0.5 off): its normal stays.
    EXPECT_EQ(s.holes[1]->normal.x, 0.3f);

    // The tubes then follow the node normal, length 100 x 0.6, radius
    // 60 x 0.6 x 0.05; spheres twice as wide.
    s.showHoleNormals();
    ASSERT_EQ(s.testViewLines.size(), 2);
    kyGlGeoLine* tube = s.testViewLines.at(0);
    const kyV3d axis = tube->end - tube->start;
    EXPECT_NEAR(length(axis), 60.0f, 1e-4f);
    EXPECT_NEAR(axis.z, 60.0f, 1e-4f); // model x in view order is z
    EXPECT_NEAR(tube->line().startRadius, 1.8f, 1e-5f);
    EXPECT_EQ(tube->colour, QColor(255, 0, 0));
    const auto balls = spheres(s);
    ASSERT_EQ(balls.size(), 2);
    EXPECT_NEAR(balls.at(0)->radius, 3.6f, 1e-5f);
    EXPECT_EQ(balls.at(1)->modelMatrix.m[12], 80.0f); // model y first in view order

    // Net normals: one tube per layer node of every sub-area at a visible
    // part, the hole normals kept.
    s.partVisible[1] = false;
    s.showNetNormals();
    EXPECT_EQ(s.testViewLines.size(), 2 + 3);
    EXPECT_EQ(spheres(s).size(), 3);
}

TEST(TestView, TrialViewsAndTooFewHoles)
{
    Scene t;
    kyNetScene& s = *t.s;
    s.trialSubAreas = {1, 2};
    s.trialRegion = {kyV3d(0, 0, 0), kyV3d(10, 0, 0), kyV3d(10, 10, 0), kyV3d(0, 10, 0)};
    s.trialPoints.clear();
    for (const kyV3d& p : {kyV3d(1, 1, 0), kyV3d(2, 2, 0), kyV3d(3, 3, 0)}) {
        kyTrialPoint t;
        t.position = p;
        s.trialPoints.append(t);
    }
    s.showHoleNormals();
    // Not in use: the views only clear.
    s.trialDataLoaded = false;
    s.showTrialNodes(0.5f, true);
    EXPECT_TRUE(s.testViewLines.isEmpty());
    EXPECT_TRUE(s.displayObjects.isEmpty());

    s.trialDataLoaded = true;
    s.showTrialNodes(0.5f, true);
    ASSERT_EQ(spheres(s).size(), 2);
    EXPECT_FLOAT_EQ(spheres(s).at(0)->radius, 3.0f);
    EXPECT_EQ(s.testViewLines.size(), 4);
    EXPECT_FLOAT_EQ(s.testViewLines.at(0)->line().startRadius, 1.0f);
    s.showTrialNodes(0.5f, false);
    EXPECT_TRUE(s.testViewLines.isEmpty());

    s.showMeasurementPoints(0.5f, false);
    ASSERT_EQ(spheres(s).size(), 3);
    EXPECT_FLOAT_EQ(spheres(s).at(0)->radius, 6.0f);
    // The sub-areas whose id is not on the trial list: all three (ids 10..12).
    s.showMeasurementPoints(0.5f, true);
    EXPECT_EQ(spheres(s).size(), 3);
    EXPECT_EQ(s.testViewLines.size(), 4);

    // One hole: nothing to measure the tubes by.
    delete s.holes.takeLast();
    s.showHoleNormals();
    EXPECT_TRUE(s.testViewLines.isEmpty());
    s.showNetNormals();
    EXPECT_TRUE(s.displayObjects.isEmpty());
}
