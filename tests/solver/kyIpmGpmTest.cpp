// Interior-point and gradient-projection specifics: statuses, start
// strategies, log lines, the bound-constrained kernel and extra rows.

#include "kyFormulationTestUtil.h"

#include "common/kySessionLog.h"
#include "solver/kyGpmProblem.h"
#include "solver/kyGpmSubspaceSolver.h"
#include "solver/kyIpmSolver.h"
#include "solver/kySolveFailure.h"

#include <QFile>
#include <cmath>
#include <memory>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kysolvertest;

namespace {

QString logText()
{
    QFile f(sessionLog.getFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

TEST(Ipm, LogLinesOfTheThreeFormulations)
{
    Net net;
    net.setUp("ipm-log", everyNodeOnBase);
    if (HasFatalFailure())
        return;
    const QString num = "\\d+\\.\\d{6}";
    const struct {
        Form form;
        const char* type;
        const char* strategy;
    } cases[] = {{Primal, "P", "INFEASIBLE2"}, {Dual, "D", "ALL_GAPS"}, {Relative, "R", "INFEASIBLE2"}};
    for (const auto& c : cases) {
        sessionLog.setFolder(kytest::freshDir(QString("ipm-log-") + c.type));
        EXPECT_EQ(solve(net, c.form, Ipm), 0) << c.type;
        const QString text = logText();
        EXPECT_TRUE(QRegularExpression(QString("\n--PARALLEL--\\d+  \\d\\d:\\d\\d:\\d\\d\r\n"
                                               "\n IPM type:%1 \\| size:    10 \\| cnum:    10 \\| "
                                               "nact:     0 \\| time: %2 s  \\| err: \\S+e[-+]\\d+"
                                               "\nIPM case -- gap:%3\r\n$")
                                           .arg(c.type, num, c.strategy))
                        .match(text)
                        .hasMatch())
            << text.toStdString();
    }
}

TEST(Ipm, RefusedAndFailedRuns)
{
    // Two parts: status 1, no log line, forces m zeros.
    Net net;
    net.setUp("ipm-refused", [](kyQuadraticProblem& p) { twoPlates(p, 5, true); }, false);
    if (HasFatalFailure())
        return;
    sessionLog.setFolder(kytest::freshDir("ipm-refused-log"));
    net.P.forces.assign(net.P.cnum, 3.0);
    EXPECT_EQ(solve(net, Primal, Ipm), kyStatusIpmManyParts);
    EXPECT_EQ(net.P.forces, std::vector<double>(net.P.cnum, 0.0));
    EXPECT_FALSE(logText().contains("IPM type"));

    // A missing factor file: the method cannot run.
    kyQuadraticProblem p;
    everyNodeOnBase(p);
    p.cholFile = kytest::freshDir("ipm-nofactor") + "/missing";
    p.solveIpm(&p, nullptr);
    EXPECT_EQ(p.status, kyStatusFailed);
}

TEST(Ipm, EveryStartStrategyReachesTheSolution)
{
    Net net;
    net.setUp("ipm-start", everyNodeOnBase);
    if (HasFatalFailure())
        return;
    // Reference forces from the active-set method on the dual problem.
    ASSERT_EQ(solve(net, Dual, Asm), 0);
    const std::vector<double> reference = net.D->forces;
    kyQuadraticProblem& D = *net.D;
    ASSERT_TRUE(D.loadCachedMatrices());
    D.computeRelativeGaps(net.P.loads, net.P.gaps);
    for (int strategy = 0; strategy <= 5; ++strategy) {
        kyIpmSolver solver(D.size, D.cnum, D.pairs, D.gaps, D.loads, D.blocks, D.blockSizes,
                           D.cholFile, D.icholFile, 0, 1);
        ASSERT_TRUE(solver.ready());
        solver.startStrategy = strategy;
        // ALL_GAPS_NEW1 starts its slacks from the x given.
        std::vector<double> x(D.size, strategy == 1 ? 1.0 : 0.0), y(D.cnum, 0.0);
        solver.run(x.data(), y.data(), 1e-10);
        EXPECT_FALSE(solver.notConverged) << kyIpmSolver::strategyName(strategy).toStdString();
        for (int i = 0; i < D.cnum; ++i)
            EXPECT_NEAR(x[i], reference[i], 1e-6 * (1.0 + std::fabs(reference[i])))
                << kyIpmSolver::strategyName(strategy).toStdString();
    }
    EXPECT_EQ(kyIpmSolver::strategyName(9), "-1");

    // A tolerance that cannot be met: the 151st iteration ends in failure.
    kyIpmSolver solver(D.size, D.cnum, D.pairs, D.gaps, D.loads, D.blocks, D.blockSizes,
                       D.cholFile, D.icholFile, 0, 1);
    std::vector<double> x(D.size, 0.0), y(D.cnum, 0.0);
    solver.startStrategy = 0;
    solver.run(x.data(), y.data(), -1.0);
    EXPECT_TRUE(solver.notConverged);
    EXPECT_EQ(solver.iterationCount, 151);
    D.clearMatrices();
}

TEST(Gpm, BoxKernelStartsAndStops)
{
    kyDenseMatrix A(3, 3);
    A.data = {4.0, 1.0, 0.0, 1.0, 3.0, 0.5, 0.0, 0.5, 2.0};
    // c = 0 and 0 strictly inside the box: y = 0 at once, no active entry.
    std::vector<double> c(3, 0.0), l(3, -1.0), u(3, 1.0), y(3, 7.0);
    std::vector<int> active{5};
    EXPECT_TRUE(solveBoxQp(1e-9, A, c, l, u, y, active, nullptr));
    EXPECT_EQ(y, std::vector<double>(3, 0.0));
    EXPECT_TRUE(active.empty());

    // A pull below the lower bound of variable 0 and a fixed variable 2.
    c = {5.0, -1.0, 1.0};
    l = {0.0, -1e300, 0.5};
    u = {1e300, 1e300, 0.5};
    EXPECT_TRUE(solveBoxQp(1e-9, A, c, l, u, y, active, nullptr));
    EXPECT_EQ(y[0], 0.0);
    EXPECT_EQ(y[2], 0.5);
    // Stationary in the free variable: 1 * y0 + 3 * y1 + 0.5 * y2 - 1 = 0.
    EXPECT_NEAR(3.0 * y[1] + 0.25 - 1.0, 0.0, 1e-9);
    // Variable 0 at its lower bound; the fixed one with its gradient sign
    // (0.5 y1 + 2 * 0.5 + 1 > 0: entry 2).
    EXPECT_EQ(active, (std::vector<int>{0, 2}));
}

TEST(Gpm, BoxKernelAnswerFollowsTheLoads)
{
    // A stiff chain (order 1e5, condition some 1e3) whose variables start on
    // bounds far from the answer: 0 for the even ones, which the load
    // presses, -0.3 for the odd ones, which it never reaches. The answer is
    // linear in the loads, so at every scale it equals the answer at scale
    // 1 times the scale, within rounding of its own size, however far the
    // start lay. The second case pulls every fourth variable off its bound,
    // so that the start's blocked set is not the answer's, and adds a row
    // that never binds (the linear term 1e300 of a gap of -1e300, as a
    // dual's tangential row without a clearance has), which stays at its
    // bound whatever the loads: it is no size of the problem, and the light
    // loads' answer is still their own. Its free variables come within
    // 1e-10 of the size of its bounds (0.3) at the lightest loads, where the
    // active list takes them for blocked ones: that case checks the values
    // only. The third case has the odd variables' bounds at 0 (some 7e-4
    // below their answer), and takes the bounds times the scale as well
    // (gaps that follow the loads): the active list is then the same at
    // every scale, where a fixed 1e-10 took those variables for blocked
    // ones from 1e-7 down. Every figure the iteration decides on is the
    // problem's own, so that each scale takes as many steps as scale 1.
    enum Case { ChainAlone, NeverBinding, BoundsFollow };
    for (const Case kind : {ChainAlone, NeverBinding, BoundsFollow}) {
        const bool neverBinding = kind == NeverBinding;
        SCOPED_TRACE(kind == NeverBinding ? "with a row that never binds"
                                          : (kind == BoundsFollow ? "bounds following the loads" : "chain alone"));
        const int N = 40;
        const int M = N + (neverBinding ? 1 : 0);
        kyDenseMatrix A(M, M);
        for (int i = 0; i < M; ++i) {
            A.data[i * M + i] = 2.0e5 + 100.0;
            if (i > 0)
                A.data[i * M + i - 1] = A.data[(i - 1) * M + i] = -1.0e5;
        }
        std::vector<double> c0(M), l0(M), u(M, 1e300);
        for (int i = 0; i < N; ++i) {
            c0[i] = (i % 2 ? -150.0 : (neverBinding && i % 4 == 2 ? -100.0 : 250.0))
                    * (1.0 + 0.1 * std::sin(i));
            l0[i] = i % 2 && kind != BoundsFollow ? -0.3 : 0.0;
        }
        if (neverBinding) {
            c0[N] = 1e300;
            l0[N] = 0.0;
        }
        kyBoxQpReport report;
        auto solve = [&](double scale, std::vector<double>& y, std::vector<int>& active) {
            std::vector<double> c(M), l(l0);
            for (int i = 0; i < M; ++i)
                c[i] = i < N ? scale * c0[i] : c0[i];
            if (kind == BoundsFollow)
                for (double& v : l)
                    v *= scale;
            y.assign(M, 0.0);
            return solveBoxQp(1e-6, A, c, l, u, y, active, nullptr, nullptr, &report);
        };
        std::vector<double> y1, y;
        std::vector<int> active1, active;
        ASSERT_TRUE(solve(1.0, y1, active1));
        const int steps1 = report.steps;
        double largest = 0.0;
        for (double v : y1)
            largest = std::max(largest, std::fabs(v));
        ASSERT_GT(largest, 1e-4);
        ASSERT_FALSE(active1.empty());
        ASSERT_LT(active1.size(), size_t(N));
        if (neverBinding) {
            EXPECT_EQ(y1[N], 0.0);
            EXPECT_EQ(active1.back(), N);
        }
        for (int k = -9; k <= 3; ++k) {
            SCOPED_TRACE("loads x 1e" + std::to_string(k));
            const double scale = std::pow(10.0, k);
            ASSERT_TRUE(solve(scale, y, active));
            if (!neverBinding) {
                EXPECT_EQ(active, active1);
            }
            if (kind == BoundsFollow) {
                EXPECT_EQ(report.steps, steps1);
            }
            for (int i = 0; i < M; ++i)
                EXPECT_NEAR(y[i] / scale, y1[i], 1e-10 * largest) << "variable " << i;
        }
    }
}

// A dual box problem of three dimensions: forces of contact rows (bound
// below by 0) whose gaps and loads are light, beside a hole's tangential
// rows, whose clearance (0.14 mm, the linear term; twice that the penalty
// of the reverse side) stays what it is whatever the loads. The contact
// answer scales with the loads and the tangential forces stay 0. Measured
// on one scale, the clearance's, the contact rows at x 1e-9 (linear terms
// some 5e-11) met the stopping test at the start and gave forces of 0;
// each kind on its own scale, every answer is the one at x 1 times the
// scale, and the active list the same.
TEST(Gpm, BoxKernelMeasuresEachKindOfRowOnItsOwnScale)
{
    const int N = 40;
    kyDenseMatrix A(N, N);
    for (int i = 0; i < N; ++i) {
        A.data[i * N + i] = 2.0e-3;
        if (i > 0)
            A.data[i * N + i - 1] = A.data[(i - 1) * N + i] = -0.9e-3;
    }
    std::vector<char> kinds(N, 0);
    std::vector<double> c0(N), w(N, -1.0);
    for (int i = 0; i < N; ++i) {
        if (i % 5 == 2) {
            kinds[i] = 1;
            c0[i] = 0.14;
            w[i] = 0.28;
        } else {
            c0[i] = (i % 7 == 3 ? 0.02 : -0.05) * (1.0 + 0.4 * std::sin(i));
        }
    }
    const std::vector<double> l(N, 0.0), u(N, 1e300);
    auto solve = [&](double scale, std::vector<double>& y, std::vector<int>& active) {
        std::vector<double> c(c0);
        for (int i = 0; i < N; ++i)
            if (!kinds[i])
                c[i] *= scale;
        y.assign(N, 0.0);
        return solveBoxQp(1e-9, A, c, l, u, y, active, w.data(), &kinds);
    };
    std::vector<double> y1, y;
    std::vector<int> active1, active;
    ASSERT_TRUE(solve(1.0, y1, active1));
    double largest = 0.0;
    for (int i = 0; i < N; ++i) {
        largest = std::max(largest, std::fabs(y1[i]));
        if (kinds[i]) {
            EXPECT_EQ(y1[i], 0.0) << "tangential row " << i;
        }
    }
    ASSERT_GT(largest, 1.0);
    ASSERT_LT(active1.size(), size_t(N));
    for (int k = -9; k <= 0; ++k) {
        SCOPED_TRACE("contact loads and gaps x 1e" + std::to_string(k));
        const double scale = std::pow(10.0, k);
        ASSERT_TRUE(solve(scale, y, active));
        EXPECT_EQ(active, active1);
        for (int i = 0; i < N; ++i)
            EXPECT_NEAR(y[i] / scale, y1[i], 1e-8 * largest) << "variable " << i;
    }
}

// Every loop of the kernel ends: with a stopping test that no point can
// meet (tau 0), the iteration stops where a fresh factor's step lowers the
// objective no more, a few steps after it reached the answer, and says so;
// the answer is that of a test that can hold.
TEST(Gpm, AStoppingTestThatCannotHoldEndsWhereNoStepLowersTheObjective)
{
    Uniform rnd(7);
    const int N = 24;
    std::unique_ptr<kyDenseMatrix> A(randomSpd(N, rnd));
    std::vector<double> c(N), l(N, 0.0), u(N, 1e300);
    for (int i = 0; i < N; ++i)
        c[i] = (i % 3 == 0 ? 2.0 : -1.0) * (1.0 + 0.1 * i);
    std::vector<double> y0(N), y(N);
    std::vector<int> active0, active;
    kyBoxQpReport report;
    ASSERT_TRUE(solveBoxQp(1e-9, *A, c, l, u, y0, active0, nullptr, nullptr, &report));
    EXPECT_EQ(report.end, kyBoxQpReport::Converged);
    EXPECT_EQ(report.stepLimit, 1000);
    ASSERT_TRUE(solveBoxQp(0.0, *A, c, l, u, y, active, nullptr, nullptr, &report));
    EXPECT_EQ(report.end, kyBoxQpReport::Stalled);
    EXPECT_LE(report.steps, 20);
    EXPECT_EQ(active, active0);
    for (int i = 0; i < N; ++i)
        EXPECT_NEAR(y[i], y0[i], 1e-9) << "variable " << i;
    EXPECT_EQ(kyBoxQpReport::stepLimitFor(5000), 15000);
}

// A loaded pair beside a block without loads whose answer is 0 (a
// three-dimensional plate's in-plane unknowns beside its contacts: some
// boxed by a hole's clearance, on which they start 0.14 mm out, some
// free). The pair's first variable is pressed on its bound with a gradient
// of -2e-10 (well within its stopping test, and above the rounding of its
// own evaluation): the kind's gradient is then no rounding, and each entry
// counts on its own scale. After the first Newton step the unloaded block
// holds only rounding, and each step leaves DBL_EPSILON of it: measured on
// its own terms its gradient stayed a share of them, so the iteration went
// on until the block underflowed to 0 (some 40 steps here; in a contact
// problem of three plates it lingered at the bottom of the floating-point
// range until the step limit). Above the rounding of the point it ends
// after the Newton step that takes the block there.
TEST(Gpm, AnUnloadedBlockWhoseAnswerIsZeroEndsWithinAFewSteps)
{
    Uniform rnd(11);
    const int n2 = 40, N = 2 + n2;
    std::unique_ptr<kyDenseMatrix> A2(randomSpd(n2, rnd));
    kyDenseMatrix A(N, N);
    A.data[0] = 1e6;
    A.data[1] = A.data[N] = -2e5;
    A.data[N + 1] = 1e6;
    for (int i = 0; i < n2; ++i)
        for (int k = 0; k < n2; ++k)
            A.data[(2 + i) * N + 2 + k] = 1e6 * A2->data[i * n2 + k];
    // Variable 1 is free: 1e-3 at the answer, where variable 0 (on its
    // bound 0) has the gradient 200 - 2e-10 - 2e5 * 1e-3.
    std::vector<double> c(N, 0.0), l(N, -1e300), u(N, 1e300);
    c[0] = 200.0 - 2e-10;
    l[0] = 0.0;
    c[1] = -1e3;
    for (int i = 2; i < 2 + 16; ++i) {
        l[i] = -0.1414;
        u[i] = 0.1414;
    }
    std::vector<double> y(N);
    std::vector<int> active;
    kyBoxQpReport report;
    ASSERT_TRUE(solveBoxQp(1e-6, A, c, l, u, y, active, nullptr, nullptr, &report));
    EXPECT_EQ(report.end, kyBoxQpReport::Converged);
    EXPECT_LE(report.steps, 6);
    EXPECT_EQ(y[0], 0.0);
    EXPECT_NEAR(y[1], 1e-3, 1e-15);
    for (int i = 2; i < N; ++i)
        EXPECT_LE(std::fabs(y[i]), 1e-15) << "unloaded variable " << i;
    EXPECT_EQ(active, std::vector<int>{0});
}

TEST(Gpm, NonFiniteDirectionIsAFailure)
{
    // An indefinite operator: the Newton step of the free variables is not
    // finite, which must not pass as converged.
    kyDenseMatrix A(2, 2);
    A.data = {1.0, 0.0, 0.0, -1.0};
    std::vector<double> c{1.0, 1.0}, l{-1e300, -1e300}, u{1e300, 1e300}, y(2, 0.0);
    std::vector<int> active;
    EXPECT_FALSE(solveBoxQp(1e-9, A, c, l, u, y, active, nullptr));
}

TEST(Gpm, ExtraRowsBoundTheirReversePartner)
{
    kyQuadraticProblem p;
    everyNodeOnBase(p);
    const QString dir = kytest::freshDir("gpm-extra");
    ASSERT_EQ(p.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    p.loads[2] = -50.0;  // lifts node 2 off the base
    kyPairList pairs = p.pairs;
    std::vector<double> rhs = p.gaps;
    pairs.push_back({-1, 2});  // -x2 >= -0.01: x2 <= 0.01
    rhs.push_back(-0.01);
    sessionLog.setFolder(kytest::freshDir("gpm-extra-log"));
    p.solveWithExtraConstraints(&p, nullptr, 1, pairs, pairs, rhs, rhs, 2, false);
    EXPECT_EQ(p.status, 0);
    EXPECT_NEAR(p.solution[2], 0.01, 1e-12);
    const int m = p.cnum;
    EXPECT_NE(std::find(p.activeSet.begin(), p.activeSet.end(), m), p.activeSet.end());
    EXPECT_GT(p.forces[m], 0.0);
    EXPECT_LT(p.computeResidual(pairs, rhs, p.solution, &p.forces, 1), 1e-6);
    EXPECT_TRUE(logText().contains("\n GPM type: P | size:    10 | cnum:    10 | nact:"));
}

TEST(Gpm, DriverReportsNonConvergence)
{
    // An operator that is not positive definite: the method cannot converge,
    // and the driver says so through the status and the log.
    kyQuadraticProblem p;
    kyDenseMatrix* K = new kyDenseMatrix(2, 2);
    K->data = {1.0, 0.0, 0.0, -1.0};
    setOperator(p, {K});
    setConstraints(p, {{0, -1}, {1, -1}}, {-1.0, -1.0});
    p.loads = {1.0, -2.0};  // the second variable leaves its bound upwards
    sessionLog.setFolder(kytest::freshDir("gpm-fail-log"));
    p.solveGpm(&p, nullptr, p.pairs, p.pairs, p.gaps, p.gaps, 0);
    EXPECT_EQ(p.status, kyStatusGpmNotConverged);
    EXPECT_TRUE(logText().contains("\n Did not converge"));
    EXPECT_TRUE(kySolveFailure::words(p).contains("not a finite number")) << kySolveFailure::words(p).toStdString();
}

TEST(Gpm, DependentConstraintsEndWithAStatusNotAHang)
{
    // A constraint listed twice makes the completed constraint operator
    // singular: its pseudo-inverse cannot be computed, and the solve ends
    // with the failure status instead of running on.
    Uniform rnd(4);
    kyQuadraticProblem p;
    setOperator(p, {randomSpd(5, rnd)});
    setConstraints(p, {{0, 1}, {1, 2}, {0, 2}, {0, 1}}, {0.3, 0.3, 0.6, 0.3});
    p.loads[0] = 5.0;
    p.loads[2] = -5.0;
    p.solveGpm(&p, nullptr, p.pairs, p.pairs, p.gaps, p.gaps, 0);
    EXPECT_EQ(p.status, kyStatusGpmNotConverged);
}

TEST(Gpm, FactorUpdateMatchesAFreshFactor)
{
    Uniform rnd(31);
    const int N = 14;
    kyDenseMatrix* A = randomSpd(N, rnd);
    auto freshFactor = [&](const std::vector<int>& free) {
        const int F = static_cast<int>(free.size());
        kyDenseMatrix sub(F, F);
        for (int i = 0; i < F; ++i)
            for (int j = 0; j < F; ++j)
                sub.data[i * F + j] = A->data[free[i] * N + free[j]];
        kyDenseMatrix* L = kyDenseMatrix::createPacked(F);
        EXPECT_EQ(blockCholesky({F}, {&sub}, *L), 0);
        std::vector<double> f(L->data.begin(), L->data.begin() + F * (F + 1) / 2);
        delete L;
        return f;
    };
    const std::vector<int> oldFree{0, 2, 3, 5, 7, 8, 10, 13};
    const std::vector<int> newFree{0, 1, 3, 5, 6, 8, 10, 11, 12};
    kyGpmSubspaceSolver solver(*A);
    solver.factor = freshFactor(oldFree);
    ASSERT_TRUE(solver.updateFactor(oldFree, newFree));
    const std::vector<double> expect = freshFactor(newFree);
    ASSERT_EQ(solver.factor.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i)
        EXPECT_NEAR(solver.factor[i], expect[i], 1e-12) << i;
    delete A;
}

namespace {

// A plate of s nodes between two held parts: every node has a row to the
// part below (x_i >= lo_i) and one to the part above (-x_i >= -hi_i, that
// is x_i <= hi_i), the two bounds of a box.
void heldFromBothSides(kyQuadraticProblem& p, int s, const std::vector<double>& lo, const std::vector<double>& hi)
{
    setOperator(p, {chainStiffness(s, 40.0, 0.5)});
    kyPairList pairs;
    std::vector<double> gaps;
    for (int i = 0; i < s; ++i) {
        pairs.push_back({i, -1});
        gaps.push_back(lo[size_t(i)]);
        pairs.push_back({-1, i});
        gaps.push_back(-hi[size_t(i)]);
    }
    setConstraints(p, pairs, gaps);
    for (int i = 0; i < s; ++i)
        p.loads[size_t(i)] = 3.0 * std::sin(1.3 * i);
}

} // namespace

// Rows on one unknown with opposite signs are the bounds of a box, not a
// dependence: the gradient projection gives the active set's answer with
// boxes of every width, pinned nodes (no room) among them, and a repeated
// looser row changes nothing. A box whose bounds cross within the rounding
// of its bounds holds its unknown at one value; one that crosses by more
// is refused in words that name both rows.
TEST(Gpm, OppositeRowsOnOneUnknownAreABox)
{
    const int s = 10;
    std::vector<double> lo(s), hi(s);
    for (int i = 0; i < s; ++i) {
        lo[size_t(i)] = -0.05 - 0.01 * (i % 3);
        hi[size_t(i)] = i % 4 == 0 ? lo[size_t(i)] : 0.02 * (i % 5) - 0.03;
        hi[size_t(i)] = std::max(hi[size_t(i)], lo[size_t(i)]);
    }
    const QString dir = kytest::freshDir("gpm-box");
    sessionLog.setFolder(kytest::freshDir("gpm-box-log"));
    kyQuadraticProblem a;
    heldFromBothSides(a, s, lo, hi);
    ASSERT_EQ(a.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    a.solveAsm(&a, nullptr, false);
    ASSERT_EQ(a.status, 0) << kySolveFailure::words(a).toStdString();

    kyQuadraticProblem g;
    heldFromBothSides(g, s, lo, hi);
    // A looser copy of row 4 (x_2 >= lo_2 - 1) bounds nothing more.
    g.pairs.push_back({2, -1});
    g.gaps.push_back(lo[2] - 1.0);
    g.cnum = int(g.pairs.size());
    g.solveGpm(&g, nullptr, g.pairs, g.pairs, g.gaps, g.gaps, 0);
    ASSERT_EQ(g.status, 0) << kySolveFailure::words(g).toStdString();
    for (int i = 0; i < s; ++i)
        EXPECT_NEAR(g.solution[size_t(i)], a.solution[size_t(i)], 1e-9) << i;
    for (int k = 0; k < 2 * s; ++k)
        EXPECT_NEAR(g.forces[size_t(k)], a.forces[size_t(k)], 1e-7 * (1.0 + std::fabs(a.forces[size_t(k)]))) << k;
    EXPECT_EQ(g.forces[size_t(2 * s)], 0.0);
    int pressedBelow = 0, pressedAbove = 0;
    for (int k = 0; k < 2 * s; ++k)
        if (a.forces[size_t(k)] > 0.0)
            ++(k % 2 == 0 ? pressedBelow : pressedAbove);
    EXPECT_GT(pressedBelow, 0);
    EXPECT_GT(pressedAbove, 0);

    // Node 3's bounds cross by one unit of rounding: it is held at its
    // lower bound.
    std::vector<double> crossed = hi;
    crossed[3] = std::nextafter(lo[3], -1.0);
    kyQuadraticProblem r;
    heldFromBothSides(r, s, lo, crossed);
    r.solveGpm(&r, nullptr, r.pairs, r.pairs, r.gaps, r.gaps, 0);
    EXPECT_EQ(r.status, 0) << kySolveFailure::words(r).toStdString();
    EXPECT_EQ(r.solution[3], lo[3]);

    // By 1e-9 of the gap: a contradiction.
    crossed[3] = lo[3] - 1e-9 * std::fabs(lo[3]);
    kyQuadraticProblem c;
    heldFromBothSides(c, s, lo, crossed);
    c.solveGpm(&c, nullptr, c.pairs, c.pairs, c.gaps, c.gaps, 0);
    EXPECT_EQ(c.status, kyStatusFailed);
    EXPECT_TRUE(kySolveFailure::words(c).startsWith(
        "the contact rows cannot all be kept: rows 6 and 7 bound the same unknown from both sides and leave it no "
        "room: its lower bound lies 5"))
        << kySolveFailure::words(c).toStdString();
    EXPECT_EQ(kySolveFailure::of(c).row, 7);
    EXPECT_TRUE(c.activeSet.empty());
}
