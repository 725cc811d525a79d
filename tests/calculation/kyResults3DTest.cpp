// Storing a three-dimensional solution at the nodes of a net.

#include "kyCalcTestSupport.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "solver/kyQuadraticProblem.h"

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

void expectNear(const kyV3d& a, const kyV3d& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
}

// Two 3-D nodes stacked in one sub-area (initial gap 0.5); normal z,
// tangents x (lower) and y (upper). Constraint 0 normal, 1 and 2 forward
// tangential, 3 and 4 reversed.
std::unique_ptr<kyNetScene> stackedPair(kyQuadraticProblem*& P)
{
    auto s = sceneWithParts(2);
    s->project.absoluteDisplacements = true;
    s->solveSettings.problemType = kyPRIMAL;
    s->solveSettings.solverMethod = kyASM;
    s->solveSettings.relativeProblem = false;
    kyCalcNet* net = addNet(*s, 0);
    for (int i = 0; i < 2; ++i) {
        kyComplexNode c;
        c.nodeId = i + 1;
        c.partIndex = i;
        c.normal = kyV3d(0, 0, 1);
        c.tangent = i == 0 ? kyV3d(1, 0, 0) : kyV3d(0, 1, 0);
        c.is3D = true;
        c.force = kyV3d(7, 7, 7);
        s->complexNodes.append(c);
        net->nodes.append(i);
    }
    kySubArea a;
    a.index = 0;
    a.nodes = {0, 1};
    a.parts = {0, 1};
    kyLayerGap g;
    g.node1 = 0;
    g.node2 = 1;
    g.initialGap = 0.5f;
    a.gaps.append(g);
    s->subAreas.append(a);
    net->subAreas.append(0);
    P = s->problemSet->addProblem(0, true);
    P->size = 6;
    P->solution = {0.1, 0.02, 0.0, 0.3, 0.0, 0.0};
    P->cnum = 3;
    P->extraCount = 2;
    P->pairs = {{0, 3}, {1, 4}, {2, 5}, {4, 1}, {5, 2}};
    return s;
}

} // namespace

// A row's multiplier pushes its first side along the direction of the
// row at that node and its second side against it; the stored force is
// the reaction, whatever way the nodes slid (a row may hold a slip beyond
// the clearance: a positive bound).
TEST(Results3D, GapsDisplacementsAndTangentialForces)
{
    struct Case {
        const char* what;
        std::vector<double> solution;
        std::vector<int> active;
        std::vector<double> values;
        kyV3d lower, upper; // expected forces
    };
    const Case cases[] = {
        {"normal row", {0.1, 0.0, 0.0, 0.3, 0.0, 0.0}, {0}, {5.0}, kyV3d(0, 0, -5), kyV3d(0, 0, 5)},
        {"reverse T1 row, the lower node slid along +x to its bound", {0.1, 0.02, 0.0, 0.3, 0.0, 0.0}, {3}, {2.0},
         kyV3d(2, 0, 0), kyV3d(0, -2, 0)},
        {"forward T1 row holding the lower node at +x (a positive bound)", {0.1, 0.02, 0.0, 0.3, 0.0, 0.0}, {1},
         {2.0}, kyV3d(-2, 0, 0), kyV3d(0, 2, 0)},
        {"forward T2 row (normal x tangent)", {0.1, 0.0, -0.01, 0.3, 0.0, 0.0}, {2}, {1.0}, kyV3d(0, -1, 0),
         kyV3d(-1, 0, 0)},
        {"two rows at the same nodes add up", {0.1, 0.02, 0.0, 0.3, 0.0, 0.0}, {0, 3}, {5.0, 2.0},
         kyV3d(2, 0, -5), kyV3d(0, -2, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kyQuadraticProblem* P = nullptr;
        auto s = stackedPair(P);
        P->solution = c.solution;
        P->activeSet = c.active;
        P->activeValues = c.values;
        ASSERT_TRUE(s->problemSet->storeResults3D(0));
        EXPECT_NEAR(s->subAreas.at(0).gaps.at(0).gap, 0.3f, 1e-6f);
        expectNear(s->complexNodes.at(0).displacement,
                   kyV3d(float(c.solution[1]), float(c.solution[2]), float(c.solution[0])));
        expectNear(s->complexNodes.at(1).displacement, kyV3d(0, 0, 0.3f));
        expectNear(s->complexNodes.at(0).force, c.lower);
        expectNear(s->complexNodes.at(1).force, c.upper);
    }

    // A gap below 1e-5 reads 0.
    kyQuadraticProblem* P = nullptr;
    auto s = stackedPair(P);
    P->solution[3] = 0.600001;
    ASSERT_TRUE(s->problemSet->storeResults3D(0));
    EXPECT_EQ(s->subAreas.at(0).gaps.at(0).gap, 0.0f);
}

// Rows against a fixed part have one side without an unknown: the other
// side still gets its force, normal and tangential.
TEST(Results3D, FixedUpperPartAndMissingProblem)
{
    kyQuadraticProblem* P = nullptr;
    auto s = stackedPair(P);
    s->fixedParts = {1};
    P->size = 3;
    P->solution = {0.1, 0.0, 0.0};
    P->cnum = 3;
    P->extraCount = 2;
    P->pairs = {{0, -1}, {1, -1}, {2, -1}, {-1, 1}, {-1, 2}};
    // Normal 4, forward T1 3, reverse T2 2.
    P->activeSet = {0, 1, 4};
    P->activeValues = {4.0, 3.0, 2.0};
    ASSERT_TRUE(s->problemSet->storeResults3D(0));
    EXPECT_NEAR(s->subAreas.at(0).gaps.at(0).gap, 0.6f, 1e-6f);
    expectNear(s->complexNodes.at(1).displacement, kyV3d(0, 0, 0));
    expectNear(s->complexNodes.at(0).force, kyV3d(-3, 2, -4));
    // The fixed node has no unknown: its force is reset and gets nothing.
    expectNear(s->complexNodes.at(1).force, kyV3d(0, 0, 0));
    EXPECT_FALSE(s->problemSet->storeResults3D(1));
}
