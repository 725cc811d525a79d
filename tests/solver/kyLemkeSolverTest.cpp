#include "kySolverTestUtil.h"

#include "solver/kyLemkeSolver.h"
#include "solver/kySolutionCheck.h"
#include "solver/kySolveFailure.h"

#include <cmath>
#include <memory>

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

namespace {

// A dual-shaped problem of order n: a random positive definite operator and
// loads of both signs (about half the rows pressed).
void randomDual(kyQuadraticProblem& p, int n, uint64_t seed, double loadScale = 1.0)
{
    Uniform rnd(seed);
    std::unique_ptr<kyDenseMatrix> G(randomSpd(n, rnd, 0.2));
    std::vector<double> loads(n);
    for (double& f : loads)
        f = loadScale * rnd.range(-1.0, 1.0);
    dualProblem(p, n, G->data, loads);
}

// Whether these forces pass the check every answer passes before it is
// stored, at the tolerance given, on the problem's own scales.
bool passesCheck(kyQuadraticProblem& p, const std::vector<double>& forces, double tolerance)
{
    p.forces = forces;
    p.solution = forces;
    return kySolutionCheck::verifySolve(p, nullptr, p.pairs, p.gaps, p.pairs, p.gaps, 0, true, false, tolerance,
                                        "LM");
}

} // namespace

// The forces are solved on the set of pressed rows the pivots found, with a
// fresh factor of the operator: forces that carry a share of error of the
// basis inverse's rounding (planted here, 1e-4 of each) come back as those
// of the set's equations, which pass the check that the planted ones fail;
// a set with rows on the wrong side is corrected by exchanges.
TEST(Lemke, TheForcesAreSolvedOnThePressedRowsThePivotsFound)
{
    const int n = 120;
    kyQuadraticProblem p;
    randomDual(p, n, 77);
    kyLemkeSolver s(p);
    std::vector<double> scratch(n), forces(n);
    s.run(scratch.data(), forces.data(), n, 2000);
    ASSERT_FALSE(s.notConverged);
    ASSERT_FALSE(s.rayTermination);
    const std::vector<char> found = s.pressedRows(n);
    std::vector<char> pressed = found;
    std::vector<double> exact = forces;
    int rounds = 0;
    ASSERT_TRUE(s.finishOn(pressed, p.loads, exact.data(), n, &rounds));
    EXPECT_EQ(rounds, 1) << "the pivots' set is the answer's";
    EXPECT_EQ(pressed, found);
    EXPECT_TRUE(passesCheck(p, exact, 1e-12));
    int count = 0;
    for (int i = 0; i < n; ++i) {
        count += found[i];
        EXPECT_EQ(exact[i] > 0.0, bool(found[i])) << i;
    }
    ASSERT_GT(count, n / 5);
    ASSERT_LT(count, n - n / 5);

    std::vector<double> planted = exact;
    for (size_t i = 0; i < planted.size(); ++i)
        planted[i] *= 1.0 + (i % 2 ? 1e-4 : -1e-4);
    EXPECT_FALSE(passesCheck(p, planted, kySolutionCheck::exactTolerance)) << "a planted wrong answer fails";
    pressed = found;
    ASSERT_TRUE(s.finishOn(pressed, p.loads, planted.data(), n, &rounds));
    EXPECT_EQ(rounds, 1);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(planted[i], exact[i], 1e-12 * (1.0 + std::fabs(exact[i]))) << i;

    // Three pressed rows taken for open and three open ones for pressed.
    std::vector<char> wrong = found;
    int moved[2] = {0, 0};
    for (int i = 0; i < n; ++i)
        if (moved[found[i]] < 3) {
            ++moved[found[i]];
            wrong[i] = !found[i];
        }
    ASSERT_EQ(moved[0] + moved[1], 6);
    std::vector<double> fromWrong = exact;
    rounds = 0;
    ASSERT_TRUE(s.finishOn(wrong, p.loads, fromWrong.data(), n, &rounds));
    EXPECT_GT(rounds, 1);
    EXPECT_LE(rounds, 40);
    EXPECT_EQ(wrong, found);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(fromWrong[i], exact[i], 1e-12 * (1.0 + std::fabs(exact[i]))) << i;
}

// Loads from 1e-9 to 1e3 of the same problem: every solve is checked on the
// problem's own scales and gives the same forces over the scale.
TEST(Lemke, LoadsOfEveryScaleAreSolvedAndChecked)
{
    const int n = 80;
    kyQuadraticProblem base;
    randomDual(base, n, 91);
    base.solveLemke(nullptr, nullptr);
    ASSERT_EQ(base.status, 0);
    for (int e = -9; e <= 3; e += 3) {
        const double scale = std::pow(10.0, e);
        SCOPED_TRACE(scale);
        kyQuadraticProblem p;
        randomDual(p, n, 91, scale);
        p.solveLemke(nullptr, nullptr);
        EXPECT_EQ(p.status, 0) << kySolveFailure::words(p).toStdString();
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(p.forces[i] / scale, base.forces[i], 1e-10 * (1.0 + std::fabs(base.forces[i]))) << i;
    }
}

// A run that ends at its pivot limit is refused, with the limit in words;
// its forces are not finished into an answer.
TEST(Lemke, ARunAtItsPivotLimitIsRefused)
{
    kyQuadraticProblem p;
    randomDual(p, 40, 5);
    kyLemkeSolver::setPivotLimit(2);
    p.solveLemke(nullptr, nullptr);
    kyLemkeSolver::setPivotLimit(0);
    EXPECT_EQ(p.status, kyStatusLemkeNotConverged);
    EXPECT_EQ(kySolveFailure::words(p), QStringLiteral("Lemke's method did not converge within 2 pivots"));
    p.status = 0;
    p.solveLemke(nullptr, nullptr);
    EXPECT_EQ(p.status, 0);
}
