#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "common/kySessionLog.h"
#include "solver/kyActiveSetLoop.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kySolverLog.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>

using namespace kysolvertest;

namespace {

// Factorises the operator into files of a fresh folder and solves cold.
void factorize(kyQuadraticProblem& p, const QString& tag)
{
    const QString dir = kytest::freshDir("asm-" + tag);
    ASSERT_EQ(p.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
}

// The factors without cache files.
void factorInMemory(kyQuadraticProblem& p)
{
    p.chol = kyDenseMatrix::createPacked(p.size);
    p.ichol = new kyDenseMatrix(p.size, p.size);
    ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *p.chol), 0);
    inverseFactor(p.blockSizes, *p.chol, *p.ichol);
}

void solveCold(kyQuadraticProblem& p, const QString& tag)
{
    factorize(p, tag);
    p.solveAsm(&p, nullptr, false);
}

double maxAbsDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Two plates of chain stiffness, the top one above the bottom one, with a
// gap constraint top - bottom >= -g at every node and loads that press
// them together in the middle.
void twoPlates(kyQuadraticProblem& p, int s)
{
    setOperator(p, {chainStiffness(s, 50.0, 1.0), chainStiffness(s, 80.0, 2.0)});
    kyPairList pairs;
    std::vector<double> gaps;
    for (int i = 0; i < s; ++i) {
        pairs.push_back({s + i, i});
        gaps.push_back(-0.1 * (1.0 + std::sin(0.7 * i)));
    }
    setConstraints(p, pairs, gaps);
    for (int i = s / 3; i < 2 * s / 3; ++i) {
        p.loads[s + i] = 40.0;  // top pushed down
        p.loads[i] = -30.0;     // bottom pushed up
    }
}

struct Case {
    const char* name;
    void (*build)(kyQuadraticProblem&);
};

void noConstraints(kyQuadraticProblem& p)
{
    Uniform rnd(1);
    setOperator(p, {randomSpd(6, rnd), randomSpd(4, rnd)});
    setConstraints(p, {}, {});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = rnd.range(-2.0, 2.0);
}

void oneSided(kyQuadraticProblem& p)
{
    Uniform rnd(2);
    setOperator(p, {randomSpd(8, rnd)});
    // x0 >= 0.5, -x3 >= 0.2 (x3 <= -0.2), x5 >= -10 (never active).
    setConstraints(p, {{0, -1}, {-1, 3}, {5, -1}}, {0.5, 0.2, -10.0});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = 1.0;
    p.loads[3] = -3.0;
}

void plates(kyQuadraticProblem& p)
{
    twoPlates(p, 12);
}

void dependent(kyQuadraticProblem& p)
{
    Uniform rnd(4);
    setOperator(p, {randomSpd(5, rnd)});
    // x0 - x1 >= 0.3 and x1 - x2 >= 0.3 imply x0 - x2 >= 0.6, listed too,
    // and the first constraint twice.
    setConstraints(p, {{0, 1}, {1, 2}, {0, 2}, {0, 1}}, {0.3, 0.3, 0.6, 0.3});
    p.loads[0] = 5.0;
    p.loads[2] = -5.0;
}

// x0 >= 1 and x1 >= 1 enter first and fill the rank (n = 2); then
// x0 - x1 >= 0.5 enters with one multiplier step and one removal.
void fullRank(kyQuadraticProblem& p)
{
    setOperator(p, {chainStiffness(2, 0.0, 1.0)});
    setConstraints(p, {{0, -1}, {1, -1}, {0, 1}}, {1.0, 1.0, 0.5});
}

} // namespace

// Independent answers from the KKT systems of every active set.
TEST(ActiveSet, SolvesAgainstEnumeratedActiveSets)
{
    const Case cases[] = {{"no constraints", noConstraints},
                          {"one-sided pairs", oneSided},
                          {"two plates", plates},
                          {"dependent constraint", dependent},
                          {"full rank", fullRank}};
    for (const Case& c : cases) {
        kyQuadraticProblem p;
        c.build(p);
        solveCold(p, c.name);
        EXPECT_EQ(p.status, 0) << c.name;
        EXPECT_EQ(p.asmResult, kyAsmSolved) << c.name;
        std::vector<double> x, u;
        if (p.cnum <= 16) {
            ASSERT_TRUE(bruteForce(p, x, u)) << c.name;
        }
        EXPECT_LT(maxAbsDiff(p.solution, x), 1e-8) << c.name;
        EXPECT_LT(p.computeResidual(p.pairs, p.gaps, p.solution, &p.forces, 0), 1e-8) << c.name;
    }
}

TEST(ActiveSet, NoConstraintsGivesTheUnconstrainedMinimum)
{
    kyQuadraticProblem p;
    noConstraints(p);
    solveCold(p, "m0");
    std::vector<double> x;
    std::vector<double> minusF(p.loads.size());
    for (size_t i = 0; i < minusF.size(); ++i)
        minusF[i] = -p.loads[i];
    ASSERT_TRUE(gaussSolve(denseOperator(p), minusF, p.size, x));
    EXPECT_LT(maxAbsDiff(p.solution, x), 1e-12);
    EXPECT_TRUE(p.activeSet.empty());
}

TEST(ActiveSet, RandomSmallProblemsAgainstBruteForce)
{
    Uniform rnd(77);
    for (int trial = 0; trial < 60; ++trial) {
        kyQuadraticProblem p;
        const int blocks = 1 + rnd.index(3);
        std::vector<kyDenseMatrix*> mats;
        for (int b = 0; b < blocks; ++b)
            mats.push_back(randomSpd(1 + rnd.index(8), rnd, 0.3));
        setOperator(p, mats);
        const int n = p.size;
        const int m = 1 + rnd.index(std::min(8, 2 * n));
        kyPairList pairs;
        std::vector<double> gaps;
        for (int k = 0; k < m; ++k) {
            int a = rnd.index(n + 1) - 1;
            int b = rnd.index(n + 1) - 1;
            if (a == b)
                b = -1;
            if (a == -1 && b == -1)
                a = rnd.index(n);
            pairs.push_back({a, b});
            gaps.push_back(rnd.range(-1.0, 0.0));
        }
        setConstraints(p, pairs, gaps);
        for (int i = 0; i < n; ++i)
            p.loads[i] = rnd.range(-3.0, 3.0);
        factorInMemory(p);
        p.solveAsm(&p, nullptr, false);
        std::vector<double> x, u;
        ASSERT_TRUE(bruteForce(p, x, u)) << trial;
        EXPECT_EQ(p.status, 0) << trial;
        EXPECT_LT(maxAbsDiff(p.solution, x), 1e-8) << "trial " << trial;
        EXPECT_LT(p.computeResidual(p.pairs, p.gaps, p.solution, &p.forces, 0), 1e-8) << trial;
    }
}

// A warm start from the saved factors, active set and multipliers of the
// same data returns with the same active set and solution.
TEST(ActiveSet, WarmStartKeepsTheActiveSet)
{
    const QString dir = kytest::freshDir("asm-warm");
    kyQuadraticProblem p;
    twoPlates(p, 30);
    ASSERT_EQ(p.factorizeBlocks(dir + "/ic", dir + "/ii"), 0);
    p.solveAsm(&p, nullptr, false);
    ASSERT_EQ(p.status, 0);
    ASSERT_GT(p.activeSet.size(), 3u);
    const std::vector<int> active = p.activeSet;
    const std::vector<double> x = p.solution;
    ASSERT_TRUE(p.saveState(dir + "/cc", dir + "/ci", dir + "/ca", dir + "/cr"));
    ASSERT_TRUE(p.loadFactors());
    ASSERT_TRUE(p.loadState("", "", "", ""));
    std::fill(p.solution.begin(), p.solution.end(), 0.0);
    p.solveAsm(&p, nullptr, true);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.activeSet, active);
    EXPECT_LT(maxAbsDiff(p.solution, x), 1e-10);
}

// After a solve the factors are left transformed for its active set: a warm
// re-solve with one more fastener load reaches the cold answer.
TEST(ActiveSet, WarmResolveAfterAnAddedLoad)
{
    kyQuadraticProblem p;
    twoPlates(p, 40);
    solveCold(p, "warm-load");
    ASSERT_EQ(p.status, 0);
    const size_t before = p.activeSet.size();
    // A fastener pulling the plates together at node 5 (outside the loaded middle).
    p.loads[40 + 5] += 60.0;
    p.loads[5] -= 60.0;
    p.solveAsm(&p, nullptr, true);
    EXPECT_EQ(p.status, 0);
    EXPECT_GT(p.activeSet.size(), before);

    kyQuadraticProblem c;
    twoPlates(c, 40);
    c.loads[40 + 5] += 60.0;
    c.loads[5] -= 60.0;
    solveCold(c, "warm-load-cold");
    EXPECT_LT(maxAbsDiff(p.solution, c.solution), 1e-9);
    EXPECT_LT(p.computeResidual(p.pairs, p.gaps, p.solution, &p.forces, 0), 1e-8);
}

TEST(ActiveSet, OneThreadAndAllThreadsAgree)
{
    const int threads = omp_get_max_threads();
    std::vector<double> x1, xa;
    for (int t : {1, threads}) {
        omp_set_num_threads(t);
        kyQuadraticProblem p;
        // n = 1100: large enough for the kernels to run in parallel.
        twoPlates(p, 550);
        solveCold(p, QString("threads%1").arg(t));
        EXPECT_EQ(p.status, 0);
        (t == 1 ? x1 : xa) = p.solution;
    }
    omp_set_num_threads(threads);
    EXPECT_LT(maxAbsDiff(x1, xa), 1e-10);
}

// Failures are not reported as solved.
TEST(ActiveSet, InfeasibleProblemSetsAFailureStatus)
{
    kyQuadraticProblem p;
    Uniform rnd(8);
    setOperator(p, {randomSpd(4, rnd)});
    // x0 - x1 >= 1 and x1 - x0 >= 1 cannot both hold.
    setConstraints(p, {{0, 1}, {1, 0}}, {1.0, 1.0});
    solveCold(p, "infeasible");
    EXPECT_EQ(p.status, kyStatusFailed);
    EXPECT_EQ(p.asmResult, kyAsmInfeasible);
    EXPECT_GE(p.asmFailedConstraint, 0);

    // The same for constraint 0, whose loop result -0 reads like success.
    kyQuadraticProblem z;
    setOperator(z, {randomSpd(4, rnd)});
    setConstraints(z, {{1, 0}, {0, 1}}, {1.0, 1.0});
    z.loads[0] = 1.0;
    solveCold(z, "infeasible0");
    EXPECT_EQ(z.status, kyStatusFailed);
    EXPECT_EQ(z.asmResult, kyAsmInfeasible);
}

TEST(ActiveSet, MissingFactorsSetAFailureStatus)
{
    kyQuadraticProblem p;
    noConstraints(p);
    p.solveAsm(&p, nullptr, false);
    EXPECT_EQ(p.status, kyStatusFailed);
    EXPECT_EQ(p.asmResult, kyAsmNoFactors);
}

// Violations are weighed against the problem's own length. A problem whose
// whole size is a gap of 0.5e-10 (no load, x >= 0.5e-10) is solved like one
// of 1e-6; beside a row that moves a part by 1 mm, a violation of 0.5e-10
// counts as met, and the answer passes the final check.
TEST(ActiveSet, ToleranceOfTheSelection)
{
    for (double v : {0.5e-10, 1e-6}) {
        kyQuadraticProblem p;
        setOperator(p, {chainStiffness(1, 0.0, 1.0)});
        // Unconstrained x = 0; the constraint x >= v is violated by v.
        setConstraints(p, {{0, -1}}, {v});
        solveCold(p, QString("tol%1").arg(v));
        EXPECT_EQ(p.status, 0) << v;
        EXPECT_EQ(p.activeSet.size(), 1u) << v;
        EXPECT_NEAR(p.solution[0], v, 1e-15 * v);
    }
    kyQuadraticProblem p;
    setOperator(p, {chainStiffness(1, 0.0, 1.0), chainStiffness(1, 0.0, 1.0)});
    setConstraints(p, {{0, -1}, {1, -1}}, {0.5e-10, 1.0});
    solveCold(p, QStringLiteral("tolbeside"));
    EXPECT_EQ(p.status, 0);
    ASSERT_EQ(p.activeSet.size(), 1u);
    EXPECT_EQ(p.activeSet[0], 1);
}

TEST(ActiveSet, SelectionRules)
{
    // Equal weighted violations: the lower index enters first.
    {
        kyQuadraticProblem p;
        setOperator(p, {chainStiffness(2, 0.0, 1.0)});
        setConstraints(p, {{1, -1}, {0, -1}}, {1.0, 1.0});
        solveCold(p, "ties");
        EXPECT_EQ(p.activeSet, (std::vector<int>{0, 1}));
    }
    // A slack that does not show against |b| + |n'x| in floating point is
    // never selected, however the constraint is weighted.
    {
        kyQuadraticProblem p;
        setOperator(p, {chainStiffness(1, 0.0, 1.0)});
        p.loads[0] = -1e17;  // unconstrained x = 1e17
        setConstraints(p, {{0, -1}}, {1e17 + 16.0});
        solveCold(p, "insignificant");
        EXPECT_EQ(p.status, 0);
        EXPECT_TRUE(p.activeSet.empty());
    }
}

TEST(ActiveSet, ExtraConstraintRows)
{
    sessionLog.setFolder(kytest::freshDir("asm-extra-log"));
    kyQuadraticProblem p;
    twoPlates(p, 10);
    factorize(p, "extra");
    // Two extra rows: bottom node 0 held at >= 0.05 and top node 9 <= -0.05.
    kyPairList pairs = p.pairs;
    std::vector<double> rhs = p.gaps;
    pairs.push_back({0, -1});
    rhs.push_back(0.05);
    pairs.push_back({-1, 19});
    rhs.push_back(0.05);
    p.solveWithExtraConstraints(&p, nullptr, 2, pairs, pairs, rhs, rhs, 0, true);
    EXPECT_EQ(p.status, 0);
    ASSERT_EQ(p.forces.size(), 12u);
    EXPECT_GE(p.solution[0], 0.05 - 1e-10);
    EXPECT_LE(p.solution[19], -0.05 + 1e-10);
    kyQuadraticProblem q;
    twoPlates(q, 10);
    setConstraints(q, pairs, rhs);
    std::vector<double> x, u;
    ASSERT_TRUE(bruteForce(q, x, u));
    EXPECT_LT(maxAbsDiff(p.solution, x), 1e-8);
    EXPECT_LT(p.computeResidual(pairs, rhs, p.solution, &p.forces, 2), 1e-8);
    QFile f(sessionLog.getFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(QRegularExpression("\n ASM type: P 3D \\| size:    20 \\| cnum:    10 \\| nact: +\\d+ "
                                   "\\| time: \\d+\\.\\d{6} s, delta: \\d\\.\\d{6}e[-+]\\d\\d\r\n")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

TEST(ActiveSet, LogLines)
{
    const QString dir = kytest::freshDir("asm-log");
    sessionLog.setFolder(dir);
    kyQuadraticProblem p;
    oneSided(p);
    solveCold(p, "log");
    QFile f(sessionLog.getFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    const QString num = "\\d+\\.\\d{6}";
    EXPECT_TRUE(QRegularExpression("--PARALLEL--\\d+  \\d\\d:\\d\\d:\\d\\d\r\n\r\n"
                                   "\nchol \\| size:     8 \\| block:  1 \\| time: " + num + " s\r\n"
                                   "\nichol \\| size:     8 \\| block:  1 \\| time: " + num + " s\r\n")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_TRUE(QRegularExpression("\n--PARALLEL--\\d+  \\d\\d:\\d\\d:\\d\\d\r\n"
                                   "\n ASM type:P \\| size:     8 \\| cnum:     3 \\| nact:     2 "
                                   "\\| time: " + num + " s\r\n")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
}

// The banner names the team a parallel region gets under the thread count
// setting of the moment.
TEST(ActiveSet, ParallelBannerNamesTheTeamSize)
{
    const int before = omp_get_max_threads();
    for (int t : {1, 3}) {
        omp_set_num_threads(t);
        int team = 0;
#pragma omp parallel
        {
#pragma omp single
            team = omp_get_num_threads();
        }
        EXPECT_TRUE(kySolverLog::parallelBanner().startsWith(QString("\n--PARALLEL--%1  ").arg(team)))
            << t;
    }
    omp_set_num_threads(before);
}
