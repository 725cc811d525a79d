// The answer check every solver ends with, and the faults it guards
// against: a dependent one-sided constraint in the active-set method, a
// completed constraint operator that loses rank in gradient projection.
// Its product through the lower triangles of the blocks.
// Also the Givens removal of the active-set method against a factor of the
// reduced constraint set computed from scratch.

#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "common/kySessionLog.h"
#include "solver/kyActiveSetKernels.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyConstraintOperator.h"
#include "solver/kySolutionCheck.h"
#include "solver/kySolveFailure.h"

#include <QFile>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace kysolvertest;

namespace {

void factorize(kyQuadraticProblem& p, const QString& tag)
{
    const QString dir = kytest::freshDir("check-" + tag);
    ASSERT_EQ(p.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
}

double maxAbs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

QString logText()
{
    QFile f(sessionLog.getFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

} // namespace

// min x0^2 + x1^2/2 - 2 x0 + x1 s.t. x0 >= 2, x1 >= -5: x = (2, -1),
// u = (2, 0). Each disturbance of that answer shows in its own figure.
TEST(SolutionCheck, EachConditionIsMeasured)
{
    std::vector<kyDenseMatrix*> blocks{new kyDenseMatrix(2, 2)};
    blocks[0]->data = {2.0, 0.0, 0.0, 1.0};
    const std::vector<int> sizes{2};
    const std::vector<double> f{-2.0, 1.0}, b{2.0, -5.0};
    const kyPairList pairs{{0, -1}, {1, -1}};
    struct Case {
        const char* name;
        double dx0, dx1, du0, du1;
        double kySolutionCheck::*figure;  // null: the answer passes
    };
    const Case cases[] = {
        {"exact", 0, 0, 0, 0, nullptr},
        {"violated", -0.1, 0, -0.2, 0, &kySolutionCheck::feasibility},
        {"negative multiplier", 0, 0.5, 0, -0.5, &kySolutionCheck::sign},
        {"not stationary", 0, 0, 0.5, 0, &kySolutionCheck::stationarity},
        {"force on an open gap", 0, 0.5, 0, 0.5, &kySolutionCheck::complementarity},
    };
    // The loads and gaps times a scale give the answer times it: each
    // figure is measured against the scale of the data, so a disturbance
    // of the same share fails as clearly at the lightest and the heaviest
    // loads (the allowance for rounding follows the length scale too).
    for (double scale : {1e-9, 1.0, 1e3})
        for (const Case& c : cases) {
            const std::vector<double> fs{f[0] * scale, f[1] * scale}, bs{b[0] * scale, b[1] * scale};
            const std::vector<double> x{(2.0 + c.dx0) * scale, (-1.0 + c.dx1) * scale},
                u{(2.0 + c.du0) * scale, (0.0 + c.du1) * scale};
            kySolutionCheck check;
            check.measure(blocks, sizes, fs.data(), 2, pairs, bs.data(), 2, x.data(), u.data());
            EXPECT_TRUE(check.stationarityChecked);
            if (!c.figure) {
                EXPECT_LT(check.worst(), 1e-15) << c.name << " x " << scale;
            } else {
                EXPECT_GT(check.*c.figure, 1e-2) << c.name << " x " << scale;
                EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance)) << c.name << " x " << scale;
            }
        }
    // Without the operator stationarity is not measured; a NaN fails.
    const std::vector<double> x{2.0, std::nan("")}, u{2.0, 0.0};
    kySolutionCheck check;
    check.measure({}, {}, f.data(), 2, pairs, b.data(), 2, x.data(), u.data());
    EXPECT_FALSE(check.stationarityChecked);
    EXPECT_FALSE(check.passes(1.0));
    delete blocks[0];
}

// A pressed row beside wide-open rows: K = 1e4 I, loads s (100, -50, -80),
// x0 >= b0 pressed, x1 >= -5 and x2 >= -5 open (5 mm clear and more), at
// load scales s = 1e-12 .. 1e3. An answer whose pressed row is off its
// bound by 1 % of the deformation the loads give (100 s / 1e4), with a
// force that keeps it stationary, fails at every scale: the row is
// measured against its own gap, its own displacements and that
// deformation, not against the open rows' 5 mm. The rounding of a row's
// own 5 mm (an interference b0 = 5 held to 2 eps of it) passes.
TEST(SolutionCheck, PressedRowBesideWideOpenRowsAtEveryLoadScale)
{
    std::vector<kyDenseMatrix*> blocks{new kyDenseMatrix(3, 3)};
    blocks[0]->data = {1e4, 0.0, 0.0, 0.0, 1e4, 0.0, 0.0, 0.0, 1e4};
    const std::vector<int> sizes{3};
    const kyPairList pairs{{0, -1}, {1, -1}, {2, -1}};
    const double eps = std::numeric_limits<double>::epsilon();
    struct Case {
        const char* name;
        double b0;
        double x0;       // times the deformation 100 s / 1e4, plus b0
        double rounding; // times b0, added to x0
        bool passes;
    };
    const Case cases[] = {
        {"exact", 0.0, 0.0, 0.0, true},
        {"pressed row pushed through its bound", 0.0, -0.01, 0.0, false},
        {"pressed row lifted off under its force", 0.0, 0.01, 0.0, false},
        {"rounding of a 5 mm interference", 5.0, 0.0, -2.0 * eps, true},
        {"rounding of a 5 mm interference, lifted off", 5.0, 0.0, 2.0 * eps, true},
    };
    for (int e = -12; e <= 3; e += 3) {
        const double s = std::pow(10.0, e);
        const std::vector<double> f{100.0 * s, -50.0 * s, -80.0 * s};
        for (const Case& c : cases) {
            const double x0 = c.b0 + c.x0 * 100.0 * s / 1e4 + c.rounding * c.b0;
            const std::vector<double> b{c.b0, -5.0, -5.0};
            const std::vector<double> x{x0, 50.0 * s / 1e4, 80.0 * s / 1e4};
            const std::vector<double> u{1e4 * x0 + f[0], 0.0, 0.0};
            kySolutionCheck check;
            check.measure(blocks, sizes, f.data(), 3, pairs, b.data(), 3, x.data(), u.data());
            SCOPED_TRACE(std::string(c.name) + ", loads x 1e" + std::to_string(e));
            EXPECT_LT(check.stationarity, 1e-12);
            if (c.passes) {
                EXPECT_TRUE(check.passes(kySolutionCheck::exactTolerance)) << check.worst();
            } else {
                EXPECT_GT(std::max(check.feasibility, check.complementarity), 1e-3);
                EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance));
            }
        }
    }
    delete blocks[0];
}

// Problems without loads, driven by their gaps alone (the force
// computations pose them so): K = 1e4 I, f = 0, a target row x0 >= 0.2 s,
// a touching row x1 >= 0 whose node does not move, and an open row
// x2 >= -5 s, at s = 1e-12 .. 1e3. The answer x = (0.2 s, 0, 0),
// u = (2e3 s, 0, 0). Every row is measured against the deformation the
// target imposes: the rounding of the touching row passes, a share of the
// target off anywhere fails. A problem whose loads and gaps are all 0 has
// the answer 0, which passes as such; any other answer fails.
TEST(SolutionCheck, ZeroLoadsAreMeasuredAgainstTheDeformationTheGapsImpose)
{
    std::vector<kyDenseMatrix*> blocks{new kyDenseMatrix(3, 3)};
    blocks[0]->data = {1e4, 0.0, 0.0, 0.0, 1e4, 0.0, 0.0, 0.0, 1e4};
    const std::vector<int> sizes{3};
    const kyPairList pairs{{0, -1}, {1, -1}, {2, -1}};
    const std::vector<double> f{0.0, 0.0, 0.0};
    const double eps = std::numeric_limits<double>::epsilon();
    struct Case {
        const char* name;
        double dx0, dx1; // times the target 0.2 s
        double du0;      // times the target's force 2e3 s
        bool passes;
    };
    const Case cases[] = {
        {"exact", 0.0, 0.0, 0.0, true},
        {"rounding of the touching row", 0.0, -2.0 * eps, 0.0, true},
        {"rounding of the target row and its force", 2.0 * eps, 0.0, -4.0 * eps, true},
        {"target row short of its gap", -0.01, 0.0, -0.01, false},
        {"target row beyond it under its force", 0.01, 0.0, 0.01, false},
        {"touching row pushed through", 0.0, -0.01, 0.0, false},
        {"a force that the target does not take", 0.0, 0.0, 0.01, false},
    };
    for (int e = -12; e <= 3; e += 3) {
        const double s = std::pow(10.0, e);
        const std::vector<double> b{0.2 * s, 0.0, -5.0 * s};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", gaps x 1e" + std::to_string(e));
            const std::vector<double> x{0.2 * s * (1.0 + c.dx0), 0.2 * s * c.dx1, 0.0};
            // Stationary where the case moves the answer along with its force.
            const std::vector<double> u{2e3 * s * (1.0 + c.du0), 1e4 * x[1], 0.0};
            kySolutionCheck check;
            check.measure(blocks, sizes, f.data(), 3, pairs, b.data(), 3, x.data(), u.data());
            if (c.passes) {
                EXPECT_TRUE(check.passes(kySolutionCheck::exactTolerance)) << check.worst();
            } else {
                EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance)) << check.worst();
            }
        }
        // Every row open and no load: the answer is 0; a force of rounding
        // on an open row is measured against the force it takes to close the
        // widest gap.
        const std::vector<double> open{-0.1 * s, -5.0 * s, -5.0 * s};
        const std::vector<double> zero(3, 0.0), tiny{0.0, 1e-20 * s, 0.0};
        kySolutionCheck check;
        check.measure(blocks, sizes, f.data(), 3, pairs, open.data(), 3, zero.data(), zero.data());
        EXPECT_EQ(check.worst(), 0.0);
        check.measure(blocks, sizes, f.data(), 3, pairs, open.data(), 3, zero.data(), tiny.data());
        EXPECT_TRUE(check.passes(kySolutionCheck::exactTolerance)) << check.worst();
        const std::vector<double> off{0.0, -0.01 * s, 0.0};
        check.measure(blocks, sizes, f.data(), 3, pairs, open.data(), 3, off.data(), zero.data());
        EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance)) << "open rows, x 1e" << e;
    }
    // Every load and gap 0: the answer 0 passes exactly, anything else fails.
    const std::vector<double> zero(3, 0.0), rounding{1e-30, 0.0, 0.0};
    kySolutionCheck check;
    check.measure(blocks, sizes, f.data(), 3, pairs, zero.data(), 3, zero.data(), zero.data());
    EXPECT_EQ(check.worst(), 0.0);
    check.measure(blocks, sizes, f.data(), 3, pairs, zero.data(), 3, rounding.data(), zero.data());
    EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance));
    delete blocks[0];
}

// The check without the operator (the primal displacements a dual or
// relative solve forms from its forces), every gap 0 and the loads kept:
// the answer x = 0 with the forces that hold the loads. Its rounding is
// measured against the deformation the loads give on the stiffness the
// caller gives (max|x| alone is rounding here); a share of that
// deformation off still fails, at every load scale.
TEST(SolutionCheck, EveryGapZeroWithoutTheOperatorOnTheGivenStiffness)
{
    const kyPairList pairs{{0, -1}, {1, 2}};
    const std::vector<double> b{0.0, 0.0};
    const double eps = std::numeric_limits<double>::epsilon();
    for (int e = -12; e <= 3; e += 3) {
        const double s = std::pow(10.0, e);
        SCOPED_TRACE("loads x 1e" + std::to_string(e));
        const std::vector<double> f{-100.0 * s, -60.0 * s, 60.0 * s};
        const std::vector<double> u{100.0 * s, 60.0 * s};
        const double d = 100.0 * s / 1e4; // the deformation the loads give
        const std::vector<double> rounding{-eps * d, 3.0 * eps * d, 4.0 * eps * d};
        kySolutionCheck check;
        check.measure({}, {}, f.data(), 3, pairs, b.data(), 2, rounding.data(), u.data(), nullptr, 1e4);
        EXPECT_TRUE(check.passes(kySolutionCheck::exactTolerance)) << check.worst();
        const std::vector<double> through{0.0, -0.01 * d, 0.0};
        check.measure({}, {}, f.data(), 3, pairs, b.data(), 2, through.data(), u.data(), nullptr, 1e4);
        EXPECT_FALSE(check.passes(kySolutionCheck::iterativeTolerance)) << check.worst();
        // Where the check failed worst, in words.
        int row = -1, unknown = -1;
        const QString words = check.worstInWords(&row, &unknown);
        EXPECT_EQ(row, 1);
        EXPECT_EQ(unknown, -1);
        EXPECT_TRUE(words.startsWith(QStringLiteral("the parts cross each other at row 1 by"))) << words.toStdString();
    }
}

// x0 >= 1 and -x0 >= 0 through pairs with a fixed side: the second is
// dependent on the first and no force can be released, so the problem is
// infeasible. Reported as such, with no runaway solution.
TEST(SolutionCheck, ActiveSetDetectsAnInfeasibleOneSidedPair)
{
    sessionLog.setFolder(kytest::freshDir("check-infeasible-log"));
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Uniform rnd(seed);
        kyQuadraticProblem p;
        setOperator(p, {randomSpd(4, rnd)});
        setConstraints(p, {{0, -1}, {-1, 0}}, {1.0, 0.0});
        for (double& f : p.loads)
            f = rnd.range(-1.0, 1.0);
        factorize(p, QString("inf%1").arg(seed));
        p.solveAsm(&p, nullptr, false);
        EXPECT_EQ(p.status, kyStatusFailed) << seed;
        EXPECT_EQ(p.asmResult, kyAsmInfeasible) << seed;
        EXPECT_LT(maxAbs(p.solution), 100.0) << seed;

        // The same pairs as extra rows of a 3-D pass.
        kyQuadraticProblem e;
        Uniform rnd2(seed);
        setOperator(e, {randomSpd(4, rnd2)});
        setConstraints(e, {{0, -1}}, {1.0});
        factorize(e, QString("infx%1").arg(seed));
        const kyPairList rows{{0, -1}, {-1, 0}};
        const std::vector<double> rhs{1.0, 0.0};
        e.solveWithExtraConstraints(&e, nullptr, 1, rows, rows, rhs, rhs, 0, true);
        EXPECT_NE(e.status, kyStatusSolved) << seed;
        EXPECT_LT(maxAbs(e.solution), 100.0) << seed;
    }
    // A pair whose sides are both fixed cannot hold a positive gap.
    Uniform rnd(9);
    kyQuadraticProblem z;
    setOperator(z, {randomSpd(3, rnd)});
    setConstraints(z, {{-1, -1}}, {0.5});
    factorize(z, "fixedfixed");
    z.solveAsm(&z, nullptr, false);
    EXPECT_EQ(z.status, kyStatusFailed);
    EXPECT_EQ(z.asmResult, kyAsmInfeasible);
}

TEST(SolutionCheck, CompletionToFullRank)
{
    // Unknown 0 is the first side of two pairs: completing by the unknowns
    // that are no first side leaves unknown 3 out.
    const kyPairList two{{0, 1}, {0, 2}};
    kyPairList plain, full;
    augmentConstraintPairs(4, 2, two, plain);
    EXPECT_FALSE(pairsHaveFullRank(4, plain));
    ASSERT_TRUE(augmentToFullRank(4, 2, two, full));
    EXPECT_TRUE(pairsHaveFullRank(4, full));
    EXPECT_EQ(full[0], two[0]);
    EXPECT_EQ(full[1], two[1]);

    // Pairs that depend on each other cannot be completed.
    struct Case {
        kyPairList pairs;
        bool completes;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 2}, {0, 2}}, false},  // a cycle
        {{{0, -1}, {-1, 0}}, false},        // the same unknown twice against the ground
        {{{1, 1}}, false},                  // a zero row
        {{{-1, -1}}, false},
        {{{1, -1}, {-1, 2}, {3, 1}}, true},
        {{}, true},
    };
    for (const Case& c : cases) {
        kyPairList out;
        EXPECT_EQ(augmentToFullRank(4, static_cast<int>(c.pairs.size()), c.pairs, out),
                  c.completes)
            << c.pairs.size();
        if (c.completes) {
            EXPECT_TRUE(pairsHaveFullRank(4, out));
        }
    }
}

// Gradient projection in its general form with unknown 0 the first side of
// two pairs: the answer is the optimum (checked against every active set),
// not the one forced into the range of a rank-deficient operator.
TEST(SolutionCheck, GradientProjectionWithAnUnknownOnTwoPairs)
{
    sessionLog.setFolder(kytest::freshDir("check-gpm-log"));
    for (uint64_t seed : {3u, 7u, 11u}) {
        Uniform rnd(seed);
        kyQuadraticProblem p;
        setOperator(p, {randomSpd(4, rnd)});
        setConstraints(p, {{0, 1}, {0, 2}}, {0.5, 1.0});
        p.loads = {2.0, -1.0, -1.5, 0.5};
        std::vector<double> xRef, uRef;
        ASSERT_TRUE(bruteForce(p, xRef, uRef));
        p.solveGpm(&p, nullptr, p.pairs, p.pairs, p.gaps, p.gaps, 0);
        ASSERT_EQ(p.status, kyStatusSolved) << seed;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(p.solution[i], xRef[i], 1e-6) << seed << " " << i;
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(p.forces[k], uRef[k], 1e-5) << seed << " " << k;
    }
}

// The check of a solve passes the active-set answer and rejects it, with a
// log line naming the method, once a displacement is disturbed.
TEST(SolutionCheck, SolveCheckRejectsADisturbedAnswer)
{
    sessionLog.setFolder(kytest::freshDir("check-fail-log"));
    Uniform rnd(21);
    kyQuadraticProblem p;
    setOperator(p, {randomSpd(4, rnd)});
    setConstraints(p, {{0, -1}, {1, 2}}, {1.0, 0.5});
    p.loads = {1.0, 1.0, -1.0, 0.0};
    factorize(p, "fail");
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, kyStatusSolved);
    EXPECT_TRUE(kySolutionCheck::verifySolve(p, &p, p.pairs, p.gaps, p.pairs, p.gaps, 0, false,
                                             false, kySolutionCheck::exactTolerance, "ASM"));
    p.solution[0] += 0.25;
    EXPECT_FALSE(kySolutionCheck::verifySolve(p, &p, p.pairs, p.gaps, p.pairs, p.gaps, 0, false,
                                              false, kySolutionCheck::exactTolerance, "ASM"));
    EXPECT_TRUE(logText().contains("\n ASM answer rejected (optimality conditions): feasibility"));
    // What failed is kept for the refusal, in words, with the row: never a
    // bare status code.
    const kySolveFailure failure = kySolveFailure::of(p);
    EXPECT_TRUE(failure.detail.startsWith(QStringLiteral("the active-set method's answer failed its check: ")))
        << failure.detail.toStdString();
    // The displacement moved off its balance: the unknown is named.
    EXPECT_EQ(failure.unknown, 0);
    EXPECT_TRUE(failure.detail.contains(QStringLiteral("the forces do not balance the loads at unknown 0 by ")))
        << failure.detail.toStdString();
    p.status = kyStatusFailed;
    EXPECT_EQ(kySolveFailure::words(p), failure.detail);
    // A new solve starts without it.
    p.status = 0;
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, kyStatusSolved);
    EXPECT_TRUE(kySolveFailure::of(p).detail.isEmpty());
    EXPECT_TRUE(kySolveFailure::words(p).isEmpty());
}

namespace {

int64_t pk(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}

// Householder QR of the n x q matrix M (column-major columns): returns R
// (n x q, row-major) with M = H R, H orthogonal; Ht receives H' (n x n,
// row-major).
void householderQr(int n, int q, std::vector<double> M, std::vector<double>& R,
                   std::vector<double>& Ht)
{
    // M is row-major n x q.
    Ht.assign(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        Ht[i * n + i] = 1.0;
    for (int c = 0; c < q; ++c) {
        double norm = 0.0;
        for (int i = c; i < n; ++i)
            norm += M[i * q + c] * M[i * q + c];
        norm = std::sqrt(norm);
        if (norm == 0.0)
            continue;
        std::vector<double> v(static_cast<size_t>(n), 0.0);
        const double alpha = M[c * q + c] > 0 ? -norm : norm;
        for (int i = c; i < n; ++i)
            v[i] = M[i * q + c];
        v[c] -= alpha;
        double vv = 0.0;
        for (int i = c; i < n; ++i)
            vv += v[i] * v[i];
        if (vv == 0.0)
            continue;
        auto reflect = [&](std::vector<double>& A, int cols) {
            for (int j = 0; j < cols; ++j) {
                double s = 0.0;
                for (int i = c; i < n; ++i)
                    s += v[i] * A[i * cols + j];
                s = 2.0 * s / vv;
                for (int i = c; i < n; ++i)
                    A[i * cols + j] -= s * v[i];
            }
        };
        reflect(M, q);
        reflect(Ht, n);
    }
    R = M;
}

// Column j of N for a pair.
void normalColumn(const kyConstraintPair& pr, int n, std::vector<double>& col)
{
    col.assign(static_cast<size_t>(n), 0.0);
    if (pr.first >= 0)
        col[pr.first] += 1.0;
    if (pr.second >= 0)
        col[pr.second] -= 1.0;
}

} // namespace

// The removal of an active constraint leaves factors that describe the
// reduced active set: Q'Q' is still K^-1, Q' N' is upper triangular with L'
// holding it, its triangle agrees (row signs aside) with a QR of Q0 N'
// computed from scratch, and the working row is rotated along.
TEST(SolutionCheck, GivensRemovalMatchesAFactorComputedFromScratch)
{
    const int n = 7, q = 5;
    Uniform rnd(33);
    std::unique_ptr<kyDenseMatrix> K(randomSpd(n, rnd));
    // Q0 = L^-1 with L the Cholesky factor of K, by plain elimination.
    std::vector<double> Lk(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double s = K->data[i * n + j];
            for (int k = 0; k < j; ++k)
                s -= Lk[i * n + k] * Lk[j * n + k];
            Lk[i * n + j] = i == j ? std::sqrt(s) : s / Lk[j * n + j];
        }
    std::vector<double> Q0(static_cast<size_t>(n) * n, 0.0);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < n; ++i) {
            double s = i == c ? 1.0 : 0.0;
            for (int k = 0; k < i; ++k)
                s -= Lk[i * n + k] * Q0[k * n + c];
            Q0[i * n + c] = s / Lk[i * n + i];
        }
    const kyPairList act{{0, 1}, {2, -1}, {-1, 3}, {4, 5}, {6, 0}};
    const kyConstraintPair entering{3, 5};
    auto qTimesN = [&](const std::vector<double>& Qm, const kyPairList& list) {
        const int cols = static_cast<int>(list.size());
        std::vector<double> M(static_cast<size_t>(n) * cols, 0.0), col;
        for (int j = 0; j < cols; ++j) {
            normalColumn(list[j], n, col);
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k)
                    M[i * cols + j] += Qm[i * n + k] * col[k];
        }
        return M;
    };

    for (int pos : {0, 2, q - 1}) {
        // Factors of the full active set from a Householder QR.
        std::vector<double> R, Ht;
        householderQr(n, q, qTimesN(Q0, act), R, Ht);
        kyDenseMatrix Q(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k)
                    s += Ht[i * n + k] * Q0[k * n + j];
                Q.data[i * n + j] = s;
            }
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        for (int j = 0; j < q; ++j)
            for (int i = 0; i <= j; ++i)
                L->data[pk(j, i)] = R[i * q + j];
        // Working row q: Q n_p of an entering constraint, all n entries.
        const std::vector<double> Qn = qTimesN(Q.data, {entering});
        for (int i = 0; i < n; ++i)
            L->data[pk(q, i)] = Qn[i];
        std::vector<int> idx{10, 11, 12, 13, 14};
        std::vector<double> w(20, 1.0), u{1.0, 2.0, 3.0, 4.0, 5.0};
        for (int j = 0; j < q; ++j)
            w[idx[j]] = -1.0;
        const kyDenseMatrix Qbefore(Q);

        givensRemoveConstraint(pos, n, q + 1, q, idx.data(), w.data(), *L, Q, u.data());

        kyPairList reduced = act;
        reduced.erase(reduced.begin() + pos);
        std::vector<int> idxRef{10, 11, 12, 13, 14};
        std::vector<double> uRef{1.0, 2.0, 3.0, 4.0, 5.0};
        idxRef.erase(idxRef.begin() + pos);
        uRef.erase(uRef.begin() + pos);
        for (int j = 0; j < q - 1; ++j) {
            EXPECT_EQ(idx[j], idxRef[j]) << pos;
            EXPECT_EQ(u[j], uRef[j]) << pos;
        }
        EXPECT_EQ(w[10 + pos], 1.0) << pos;

        // Q'Q' = Q0'Q0 = K^-1.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                double a = 0.0, b = 0.0;
                for (int k = 0; k < n; ++k) {
                    a += Q.data[k * n + r] * Q.data[k * n + c];
                    b += Q0[k * n + r] * Q0[k * n + c];
                }
                EXPECT_NEAR(a, b, 1e-12) << pos << " " << r << " " << c;
            }
        // Rows outside pos .. q-1 are untouched.
        for (int r = 0; r < n; ++r) {
            if (r < pos || r >= q) {
                for (int c = 0; c < n; ++c)
                    EXPECT_EQ(Q.data[r * n + c], Qbefore.data[r * n + c]) << pos << " " << r;
            }
        }
        // Q'N' is upper triangular and L' holds it.
        const std::vector<double> M = qTimesN(Q.data, reduced);
        const int q1 = q - 1;
        for (int j = 0; j < q1; ++j)
            for (int i = 0; i < n; ++i) {
                if (i <= j)
                    EXPECT_NEAR(L->data[pk(j, i)], M[i * q1 + j], 1e-12) << pos << " " << i << j;
                else
                    EXPECT_NEAR(M[i * q1 + j], 0.0, 1e-12) << pos << " " << i << j;
            }
        // The triangle of a QR of Q0 N' computed from scratch, row signs aside.
        std::vector<double> R1, Ht1;
        householderQr(n, q1, qTimesN(Q0, reduced), R1, Ht1);
        for (int i = 0; i < q1; ++i) {
            const double sign = (R1[i * q1 + i] * L->data[pk(i, i)] < 0.0) ? -1.0 : 1.0;
            for (int j = i; j < q1; ++j)
                EXPECT_NEAR(sign * R1[i * q1 + j], L->data[pk(j, i)], 1e-12)
                    << pos << " " << i << " " << j;
        }
        // The working row, now row q - 1 below the shifted rows, still
        // reads Q' n_p.  Rows of L move up by one from pos on; the working
        // row stays at row q, rotated along.
        const std::vector<double> Qn1 = qTimesN(Q.data, {entering});
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(L->data[pk(q, i)], Qn1[i], 1e-12) << pos << " " << i;
    }
}

// An infeasible problem (x5 - x4 >= 1 and x4 - x2 >= 1, but x5 - x2 <= 0.5)
// whose ratio tests meet ties: the multipliers that reach zero together
// must be clamped at zero, or a rounding-negative one is released with a
// negative step and the iterate runs away to ~1e17 before the stagnation
// test ends the loop. With the clamp the loop ends bounded.
TEST(SolutionCheck, ActiveSetMultiplierClampKeepsTiesAtZero)
{
    sessionLog.setFolder(kytest::freshDir("check-clamp-log"));
    kyDenseMatrix* K = new kyDenseMatrix(6, 6);
    K->data = {1.4496855258433883,    0.040177187891871725,  -0.0081980265899544071,
               -0.037561685956637163, -0.082367795560836801, -0.079631684291326194,
               0.040177187891871725,  1.314999137080606,     -0.27078675774331945,
               -0.14241660321309399,  0.01440845212843353,   -0.049596221943984255,
               -0.0081980265899544071, -0.27078675774331945, 1.2867678718373545,
               0.18430177003478684,   -0.065474226793896348, 0.15221024952288539,
               -0.037561685956637163, -0.14241660321309399,  0.18430177003478684,
               1.2114347356755857,    -0.1177684354285693,   0.12851053965474898,
               -0.082367795560836801, 0.01440845212843353,   -0.065474226793896348,
               -0.1177684354285693,   1.2898434931719809,    0.068801853039499011,
               -0.079631684291326194, -0.049596221943984255, 0.15221024952288539,
               0.12851053965474898,   0.068801853039499011,  1.4456904234502144};
    kyQuadraticProblem p;
    setOperator(p, {K});
    setConstraints(p,
                   {{5, 4}, {1, -1}, {4, 1}, {3, -1}, {5, 1}, {1, -1}, {3, -1}, {3, -1}, {5, 2},
                    {2, 0}, {4, 2}, {1, -1}, {0, -1}, {1, -1}, {4, 2}, {5, 2}, {2, 5}, {5, -1},
                    {0, 5}},
                   {1, -0.5, -1, 1, -0.5, 0.5, 0, -1, 1, 0, 1, -1, 0.5, 0, 0.5, 0, -0.5, 1, -1});
    p.loads = {-3, -1, 0, 3, 2, 0};
    factorize(p, "clamp");
    p.solveAsm(&p, nullptr, false);
    EXPECT_EQ(p.status, kyStatusFailed);
    EXPECT_NE(p.asmResult, kyAsmSolved);
    EXPECT_LT(maxAbs(p.solution), 100.0);
}

// The product of the check reads the lower triangles only: against the plain
// row-by-row product on blocks around the sizes where the rows are split
// into several panels, with every entry of the result the same bits at one
// thread and at all threads.
TEST(SolutionCheck, SymmetricProductMatchesThePlainProduct)
{
    const std::vector<std::vector<int>> layouts{
        {1}, {2, 3}, {361, 362, 363}, {700, 1, 900}, {1500}, {2100}};
    const int threads = omp_get_max_threads();
    Uniform rnd(21);
    for (const std::vector<int>& sizes : layouts) {
        std::vector<kyDenseMatrix*> blocks;
        std::vector<std::unique_ptr<kyDenseMatrix>> own;
        int64_t n = 0;
        for (int s : sizes) {
            own.emplace_back(new kyDenseMatrix(s, s));
            kyDenseMatrix& K = *own.back();
            for (int i = 0; i < s; ++i)
                for (int j = 0; j <= i; ++j)
                    K.data[int64_t(i) * s + j] = K.data[int64_t(j) * s + i] = rnd.range(-1.0, 1.0);
            blocks.push_back(&K);
            n += s;
        }
        std::vector<double> x(static_cast<size_t>(n));
        for (double& v : x)
            v = rnd.range(-2.0, 2.0);
        std::vector<double> y1(x.size()), a1(x.size()), ya(x.size()), aa(x.size());
        omp_set_num_threads(1);
        kySolutionCheck::symmetricProduct(blocks, sizes, x.data(), y1.data(), a1.data());
        omp_set_num_threads(threads);
        kySolutionCheck::symmetricProduct(blocks, sizes, x.data(), ya.data(), aa.data());
        EXPECT_EQ(y1, ya) << sizes.size() << " blocks, first " << sizes[0];
        EXPECT_EQ(a1, aa) << sizes.size() << " blocks, first " << sizes[0];
        int64_t o = 0;
        double worstY = 0.0, worstA = 0.0;
        for (size_t b = 0; b < sizes.size(); ++b) {
            const int64_t s = sizes[b];
            for (int64_t i = 0; i < s; ++i) {
                double y = 0.0, a = 0.0;
                for (int64_t j = 0; j < s; ++j) {
                    const double t = blocks[b]->data[i * s + j] * x[o + j];
                    y += t;
                    a += std::fabs(t);
                }
                worstY = std::max(worstY, std::fabs(ya[o + i] - y) / a);
                worstA = std::max(worstA, std::fabs(aa[o + i] - a) / a);
            }
            o += s;
        }
        EXPECT_LT(worstY, 1e-13) << sizes.size() << " blocks, first " << sizes[0];
        EXPECT_LT(worstA, 1e-13) << sizes.size() << " blocks, first " << sizes[0];
    }
}
