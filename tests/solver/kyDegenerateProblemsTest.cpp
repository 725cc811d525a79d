// Hostile and degenerate problems against every method and formulation:
// valid problems whose shape looks like a special case of a solver (two
// blocks with n = 2m, one-sided pairs), pairs whose sides lie outside the
// problem, and the re-solve of a problem with more constraints than unknowns
// whose constraint count grows (the force and pressure solves). Each either
// gives the answer of an independent solve or is refused with a status;
// none may read or write outside its arrays (the program also runs under
// AddressSanitizer, see tests/CMakeLists.txt).

#include "kyFormulationTestUtil.h"
#include "kySolverTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kysolvertest;

namespace {

// Two plates of nA and nB unknowns with the given pairs and gaps, pressed
// together by opposite loads.
std::function<void(kyQuadraticProblem&)> plates(int nA, int nB, kyPairList pairs,
                                                std::vector<double> gaps)
{
    return [=](kyQuadraticProblem& p) {
        setOperator(p, {chainStiffness(nA, 40.0, 1.0), chainStiffness(nB, 70.0, 1.5)});
        setConstraints(p, pairs, gaps);
        for (int i = 0; i < nA; ++i)
            p.loads[i] = -6.0 - i;
        for (int i = 0; i < nB; ++i)
            p.loads[nA + i] = 5.0 + 2.0 * i;
    };
}

struct Shape {
    const char* name;
    std::function<void(kyQuadraticProblem&)> build;
};

// Valid problems with n = 2m on two blocks that are not the one-to-one
// pairing of two equal blocks, and one-sided pairs in every position.
std::vector<Shape> validShapes()
{
    return {
        {"blocks-2+4-three-pairs", plates(2, 4, {{2, 0}, {3, 1}, {4, 0}}, {-0.1, -0.2, -0.05})},
        {"blocks-3+3-one-sided-pair", plates(3, 3, {{3, 0}, {4, 1}, {5, -1}}, {-0.1, -0.1, -0.3})},
        {"blocks-3+3-fixed-first-side", plates(3, 3, {{-1, 0}, {4, 1}, {5, 2}}, {-0.4, -0.1, -0.1})},
        {"blocks-3+3-shared-unknown", plates(3, 3, {{3, 0}, {4, 0}, {5, 1}}, {-0.1, -0.05, -0.2})},
        {"blocks-3+3-mixed-order", plates(3, 3, {{3, 0}, {1, 4}, {5, 2}}, {-0.1, 0.05 - 0.4, -0.1})},
        {"blocks-4+2-three-pairs", plates(4, 2, {{4, 0}, {5, 1}, {5, 3}}, {-0.1, -0.2, -0.3})},
        {"one-sided-only", plates(3, 3, {{0, -1}, {-1, 4}, {5, -1}}, {-0.5, 0.2, -0.5})},
    };
}

} // namespace

TEST(DegenerateProblems, ValidShapesAreSolvedByEveryAllowedCombination)
{
    for (const Shape& shape : validShapes()) {
        Net net;
        net.setUp(shape.name, shape.build);
        if (HasFatalFailure())
            return;
        // The reference of setUp is the active-set answer; it must itself be
        // the optimum of the problem.
        std::vector<double> x, u;
        ASSERT_TRUE(bruteForce(net.P, x, u)) << shape.name;
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(net.reference[i], x[i], 1e-9) << shape.name;
        for (int f = Primal; f <= Relative; ++f)
            for (int mth = Asm; mth <= Lemke; ++mth) {
                const QString what = QString("%1 %2 %3").arg(shape.name, formName[f], methodName[mth]);
                const int status = solve(net, Form(f), Method(mth));
                if (mth == Lemke && f != Dual) {
                    EXPECT_EQ(status, kyStatusLemkeNotDual) << what.toStdString();
                    continue;
                }
                if (mth == Ipm && f == Primal) {
                    EXPECT_EQ(status, kyStatusIpmManyParts) << what.toStdString();
                    continue;
                }
                EXPECT_EQ(status, 0) << what.toStdString();
                EXPECT_LT(net.relativeError(), 1e-6) << what.toStdString();
            }
    }
}

TEST(DegenerateProblems, SidesOutsideTheProblemAreRefusedByEveryMethodAndForm)
{
    struct Bad {
        const char* name;
        kyConstraintPair pair;
    };
    // n = 6 unknowns on one part (so that no method refuses the shape for
    // another reason first), the bad pair among valid ones.
    const int n = 6;
    const Bad bads[] = {{"first-side-n", {n, 0}},
                        {"second-side-n", {0, n}},
                        {"second-side-2^30", {1, 1 << 30}},
                        {"first-side-2^30", {1 << 30, -1}},
                        {"side-below-minus-one", {-2, 3}}};
    for (const Bad& bad : bads) {
        Net net;
        net.setUp(bad.name, [&](kyQuadraticProblem& p) {
            setOperator(p, {chainStiffness(n, 40.0, 1.0)});
            setConstraints(p, {{0, -1}, {2, -1}, {4, -1}}, {-0.1, -0.2, -0.1});
            for (int i = 0; i < n; ++i)
                p.loads[i] = -3.0;
        });
        if (HasFatalFailure())
            return;
        // The bad pair replaces a valid one after the set-up (the dual and
        // relative records keep their own copy of the primal pairs).
        net.P.pairs[1] = bad.pair;
        net.D->primalPairs[1] = bad.pair;
        net.R->primalPairs[1] = bad.pair;
        for (int f = Primal; f <= Relative; ++f)
            for (int mth = Asm; mth <= Lemke; ++mth) {
                const QString what = QString("%1 %2 %3").arg(bad.name, formName[f], methodName[mth]);
                const int status = solve(net, Form(f), Method(mth));
                if (mth == Lemke && f != Dual)
                    EXPECT_EQ(status, kyStatusLemkeNotDual) << what.toStdString();
                else
                    EXPECT_EQ(status, kyStatusFailed) << what.toStdString();
            }
        // The paths with extra rows (three-dimensional solves, forces): the
        // bad pair among the extra rows.
        kyPairList rows = {{0, -1}, {2, -1}, {4, -1}, bad.pair};
        const std::vector<double> rhs = {-0.1, -0.2, -0.1, 0.0};
        net.P.pairs[1] = {2, -1};
        for (int method : {0, 2}) {
            ASSERT_TRUE(net.P.loadFactors());
            net.P.status = 0;
            net.P.solveWithExtraConstraints(&net.P, nullptr, 1, rows, rows, rhs, rhs, method, true);
            EXPECT_EQ(net.P.status, kyStatusFailed) << bad.name << " method " << method;
        }
    }
}

// Rows without an unknown on either side (in three dimensions the
// tangential rows of a hole that has no node in the net; their bound is
// -1e300) bound nothing, also when they make more rows than unknowns: the
// primal methods, and the dual and relative formulations (whose operator
// gets a decoupled entry for such a row instead of a zero row and column),
// give the answer of the problem without them and no force on them.
TEST(DegenerateProblems, RowsWithoutAnUnknownBoundNothing)
{
    const int s = 3;
    const kyPairList pairs = {{0, s}, {1, s + 1}, {2, s + 2}};
    const std::vector<double> gaps = {-0.1, -0.05, -0.2};
    auto build = [&](bool empty) {
        return [=](kyQuadraticProblem& p) {
            setOperator(p, {chainStiffness(s, 40.0, 1.0), chainStiffness(s, 70.0, 1.5)});
            kyPairList rows = pairs;
            std::vector<double> bounds = gaps;
            for (int k = 0; empty && k < 2 * s + 1; ++k) {
                rows.insert(rows.begin() + 1, {-1, -1});
                bounds.insert(bounds.begin() + 1, -1e300);
            }
            setConstraints(p, rows, bounds);
            for (int i = 0; i < s; ++i) {
                p.loads[i] = -6.0 - i;
                p.loads[s + i] = 5.0 + 2.0 * i;
            }
        };
    };
    Net plain;
    plain.setUp("empty-rows-plain", build(false), false);
    Net net;
    net.setUp("empty-rows", build(true));
    if (HasFatalFailure())
        return;
    ASSERT_GT(net.P.cnum, net.P.size);
    for (int i = 0; i < net.P.size; ++i)
        ASSERT_NEAR(net.reference[i], plain.reference[i], 1e-12) << i;
    const std::pair<Form, Method> combos[] = {
        {Primal, Asm}, {Primal, Gpm}, {Dual, Asm}, {Dual, Gpm}, {Relative, Asm}, {Relative, Gpm}};
    for (const auto& c : combos) {
        const QString what = QString("%1 %2").arg(formName[c.first], methodName[c.second]);
        EXPECT_EQ(solve(net, c.first, c.second), 0) << what.toStdString();
        EXPECT_LT(net.relativeError(), 1e-6) << what.toStdString();
        const kyQuadraticProblem* X = c.first == Dual ? net.D : c.first == Relative ? net.R : &net.P;
        // The dual unknowns are the forces; in the other forms a force
        // belongs to an active row.
        for (int k = 1; k <= 2 * s + 1; ++k) {
            if (c.first == Dual) {
                EXPECT_EQ(X->solution[size_t(k)], 0.0) << what.toStdString();
            } else {
                EXPECT_EQ(std::count(X->activeSet.begin(), X->activeSet.end(), k), 0) << what.toStdString();
            }
        }
    }
}

// A stack of three parts on a fixed base has as many constraints as
// unknowns (n <= m); its force and pressure solves reverse every pair, doubling
// the constraint count on a problem that was just solved with m. The
// re-solve must give what a fresh problem gives.
TEST(DegenerateProblems, ReSolveWithTwiceTheConstraintsOnAFixedPartStack)
{
    const int s = 4;
    auto build = [&](kyQuadraticProblem& p) {
        setOperator(p, {chainStiffness(s, 40.0, 0.5), chainStiffness(s, 60.0, 0.5)});
        kyPairList pairs;
        std::vector<double> gaps;
        for (int i = 0; i < s; ++i) {
            pairs.push_back({i, -1});  // part 1 on the fixed base
            gaps.push_back(-0.05 * (i + 1));
            pairs.push_back({s + i, i});  // part 2 on part 1
            gaps.push_back(-0.02 * (i + 2));
        }
        setConstraints(p, pairs, gaps);
        for (int i = 0; i < 2 * s; ++i)
            p.loads[i] = 2.0 - 0.7 * i;
    };
    Net net;
    net.setUp("fixed-stack", build, false);
    if (HasFatalFailure())
        return;
    kyQuadraticProblem& P = net.P;
    ASSERT_LE(P.size, P.cnum);
    const int m = P.cnum;
    // The force solve: no loads, every pair closed to a target gap of 0 by
    // its reverse row.
    kyPairList rows(P.pairs.begin(), P.pairs.end());
    std::vector<double> rhs(P.gaps.begin(), P.gaps.end());
    for (int k = 0; k < m; ++k) {
        rows.push_back({P.pairs[k].second, P.pairs[k].first});
        rhs.push_back(-P.gaps[k]);
    }
    auto forceSolve = [&](kyQuadraticProblem& X) {
        std::fill(X.loads.begin(), X.loads.end(), 0.0);
        ASSERT_TRUE(X.loadFactors());
        X.status = 0;
        X.solveWithExtraConstraints(&X, nullptr, m, rows, rows, rhs, rhs, 0, false);
        ASSERT_EQ(X.status, 0);
    };
    // The same problem that has just been solved with m constraints ...
    forceSolve(P);
    if (HasFatalFailure())
        return;
    // ... against a fresh one.
    kyQuadraticProblem fresh;
    build(fresh);
    const QString dir = kytest::freshDir("fixed-stack-fresh");
    ASSERT_EQ(fresh.factorizeBlocks(dir + "/c", dir + "/i"), 0);
    forceSolve(fresh);
    if (HasFatalFailure())
        return;
    for (int i = 0; i < P.size; ++i)
        EXPECT_NEAR(P.solution[i], fresh.solution[i], 1e-12) << i;
    ASSERT_EQ(P.forces.size(), fresh.forces.size());
    for (size_t k = 0; k < P.forces.size(); ++k)
        EXPECT_NEAR(P.forces[k], fresh.forces[k], 1e-9) << k;
    // Every pair is closed to its gap.
    for (int k = 0; k < m; ++k) {
        double d = 0.0;
        if (P.pairs[k].first >= 0)
            d += P.solution[P.pairs[k].first];
        if (P.pairs[k].second >= 0)
            d -= P.solution[P.pairs[k].second];
        EXPECT_NEAR(d, P.gaps[k], 1e-9) << k;
    }
    // And the plain solve after it, back at m constraints.
    P.loads = net.loads0;
    ASSERT_TRUE(P.loadFactors());
    P.solveAsm(&P, nullptr, false);
    ASSERT_EQ(P.status, 0);
    for (int i = 0; i < P.size; ++i)
        EXPECT_NEAR(P.solution[i], net.reference[i], 1e-12) << i;
}

// No answer is status 0 unless it is finite and measurable: loads of
// +-1e308 (whose answer overflows the objective and the check's scales) are
// refused by every method and form; so is every solve after a factorisation
// that failed (a block of zeros), also by the methods that do not use the
// factors; and a solve with extra rows by a method that takes none solves
// nothing and says so.
TEST(DegenerateProblems, NoStatusZeroForAnUnmeasurableAnswer)
{
    for (const Problem& pr : problems()) {
        Net net;
        net.setUp(QString("huge-") + pr.name, pr.build);
        if (HasFatalFailure())
            return;
        for (size_t i = 0; i < net.loads0.size(); ++i)
            net.loads0[i] = i % 2 == 0 ? 1e308 : -1e308;
        for (int f = Primal; f <= Relative; ++f)
            for (int mth = Asm; mth <= Lemke; ++mth) {
                const QString what = QString("%1 %2 %3").arg(pr.name, formName[f], methodName[mth]);
                EXPECT_NE(solve(net, Form(f), Method(mth)), 0) << what.toStdString();
            }
    }

    // A part whose stiffness is a block of zeros.
    const QString dir = kytest::freshDir("zero-block");
    kyQuadraticProblem P;
    setOperator(P, {chainStiffness(4, 40.0, 1.0), new kyDenseMatrix(4, 4)});
    setConstraints(P, {{4, 0}, {5, 1}, {6, 2}, {7, 3}}, {-0.1, -0.1, -0.1, -0.1});
    for (int i = 0; i < 4; ++i)
        P.loads[i] = -1.0;
    ASSERT_EQ(P.factorizeBlocks(dir + "/c", dir + "/i"), 108);
    P.status = 0;
    P.solveGpm(&P, nullptr, P.pairs, P.pairs, P.gaps, P.gaps, 0);
    EXPECT_EQ(P.status, kyStatusFailed);
    P.status = 0;
    P.solveAsm(&P, nullptr, false);
    EXPECT_EQ(P.status, kyStatusFailed);
    for (int method : {0, 2}) {
        P.status = 0;
        P.solveWithExtraConstraints(&P, nullptr, 0, P.pairs, P.pairs, P.gaps, P.gaps, method, false);
        EXPECT_EQ(P.status, kyStatusFailed) << "method " << method;
    }

    // Extra rows for the interior-point and Lemke methods: nothing solved,
    // nothing of an earlier solve left to read.
    Net net;
    net.setUp("extra-rows", oneSided);
    if (HasFatalFailure())
        return;
    for (int method : {1, 3}) {
        ASSERT_TRUE(net.P.loadFactors());
        net.P.status = 0;
        ASSERT_FALSE(net.P.activeSet.empty());
        net.P.solveWithExtraConstraints(&net.P, nullptr, 0, net.P.pairs, net.P.pairs, net.P.gaps, net.P.gaps,
                                        method, false);
        EXPECT_EQ(net.P.status, kyStatusNoExtraRows) << "method " << method;
        EXPECT_TRUE(net.P.activeSet.empty());
        for (double u : net.P.forces)
            EXPECT_EQ(u, 0.0);
        net.P.solveAsm(&net.P, nullptr, false);
    }
}
