#include "kySolverTestUtil.h"

#include "solver/kyLemkeSolver.h"

#include <gtest/gtest.h>

using namespace kysolvertest;

namespace {

// A dual-shaped problem with the given operator (full symmetric) and loads:
// the LCP w = M z - loads.
void dualProblem(kyQuadraticProblem& p, int n, const std::vector<double>& M,
                 const std::vector<double>& loads)
{
    kyDenseMatrix* G = new kyDenseMatrix(n, n);
    G->data = M;
    setOperator(p, {G});
    p.loads = loads;
    kyPairList pairs;
    for (int k = 0; k < n; ++k)
        pairs.push_back({-1, k});
    setConstraints(p, pairs, std::vector<double>(n, 0.0));
    p.dualFlag = 1;
    p.partCount = 1;
}

} // namespace

TEST(Lemke, NonPositiveLoadsGiveZeroForcesWithoutPivots)
{
    kyQuadraticProblem p;
    dualProblem(p, 2, {2.0, 1.0, 1.0, 2.0}, {-1.0, 0.0});
    kyLemkeSolver s(p);
    std::vector<double> scratch(2), forces(2, 9.0);
    s.run(scratch.data(), forces.data(), 2, 2000);
    EXPECT_EQ(forces, (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(s.pivotCount, 0);
    EXPECT_FALSE(s.notConverged);
}

TEST(Lemke, SolvesSmallComplementarityProblems)
{
    struct Case {
        std::vector<double> M, loads, expected;
    };
    const Case cases[] = {
        // One pivot: z0 enters, z_0 replaces it.
        {{2.0, 0.0, 0.0, 2.0}, {4.0, -1.0}, {2.0, 0.0}},
        // Both forces positive: M z = loads.
        {{2.0, 1.0, 1.0, 2.0}, {3.0, 3.0}, {1.0, 1.0}},
        // Equal ratios: a symmetric tie.
        {{1.0, 0.0, 0.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}},
    };
    for (const Case& c : cases) {
        kyQuadraticProblem p;
        dualProblem(p, 2, c.M, c.loads);
        p.solveLemke(nullptr, nullptr);
        EXPECT_EQ(p.status, 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(p.forces[i], c.expected[i], 1e-12);
    }
}

// A right-hand side below 0 of any size is a gap the forces must close:
// loads of 3e-12 (an overlap of that size without loads) give the forces
// at loads of 3 times 1e-12, where every entry above -1e-10 once gave 0.
TEST(Lemke, TheSmallestNegativeRightHandSidesArePivoted)
{
    for (double scale : {1.0, 1e-10, 1e-12, 1e-20}) {
        SCOPED_TRACE(scale);
        kyQuadraticProblem p;
        dualProblem(p, 2, {2.0, 1.0, 1.0, 2.0}, {3.0 * scale, 3.0 * scale});
        p.solveLemke(nullptr, nullptr);
        EXPECT_EQ(p.status, 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(p.forces[i] / scale, 1.0, 1e-12);
    }
}

TEST(Lemke, ARayIsReportedAndTheCoveringVariableIsNoForce)
{
    // M = [[0, -1], [-1, 0]] with q = (-1, -1): z0 enters and no row
    // blocks the next column, a secondary ray.
    kyQuadraticProblem p;
    dualProblem(p, 2, {0.0, -1.0, -1.0, 0.0}, {1.0, 1.0});
    p.solveLemke(nullptr, nullptr);
    EXPECT_EQ(p.status, kyStatusLemkeNotConverged);
    // The covering variable's value never lands in force 0.
    EXPECT_EQ(p.forces[0], 0.0);
}

TEST(Lemke, OnlyTheDualProblemIsAccepted)
{
    kyQuadraticProblem p;
    dualProblem(p, 2, {2.0, 0.0, 0.0, 2.0}, {1.0, 1.0});
    p.dualFlag = 0;
    p.forces.assign(2, 5.0);
    p.solveLemke(nullptr, nullptr);
    EXPECT_EQ(p.status, kyStatusLemkeNotDual);
    EXPECT_EQ(p.forces, (std::vector<double>{5.0, 5.0}));
}
