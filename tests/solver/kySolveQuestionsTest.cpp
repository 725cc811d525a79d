// The questions of the solve's Stop (kySolveStop) between the pieces of the
// methods' work, counted against that work (no clock): the window of a
// long solve opens and its Stop is seen on time only where no piece runs
// long without a question. And after a Stop the methods end within a few
// questions, whatever piece they were in.

#include "kyFormulationTestUtil.h"

#include "solver/kyAccurateSum.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyFlexibilitySource.h"
#include "solver/kyGpmProblem.h"
#include "solver/kyGpmSubspaceSolver.h"
#include "solver/kyLemkeSolver.h"
#include "solver/kyRelativeMatrix.h"
#include "solver/kySolveStop.h"
#include "solver/kyTriangleGram.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <omp.h>

#include <functional>
#include <memory>

using namespace kysolvertest;

namespace {

// The unit of work a question may stand for: 2^21 entries written or read,
// or multiply-adds (a few milliseconds on one core).
const double kUnit = double(1 << 21);

// The questions that reach a check while fn runs (Stop from question
// stopAt on; 0: never), and all the questions it asked (also after a Stop).
struct Asked {
    long reached = 0, all = 0, afterStop = 0;
};
Asked count(const std::function<void()>& fn, long stopAt = 0)
{
    Asked a;
    long atStop = -1;
    const long before = kySolveStop::questionCount();
    {
        kySolveStop::Scope scope([&] {
            ++a.reached;
            const bool stop = stopAt > 0 && a.reached >= stopAt;
            if (stop && atStop < 0)
                atStop = kySolveStop::questionCount();
            return stop;
        });
        fn();
    }
    a.all = kySolveStop::questionCount() - before;
    a.afterStop = atStop < 0 ? 0 : kySolveStop::questionCount() - atStop;
    return a;
}

// Only the thread that runs a solve asks (the others of a parallel piece
// have no check): the counts per unit of work hold on one thread.
struct OneThread {
    int threads = omp_get_max_threads();
    OneThread() { omp_set_num_threads(1); }
    ~OneThread() { omp_set_num_threads(threads); }
};

// A symmetric positive definite block of order s, dominant on its diagonal.
kyDenseMatrix* spd(int s, unsigned seed)
{
    Uniform rnd(seed);
    kyDenseMatrix* A = new kyDenseMatrix(s, s);
    for (int i = 0; i < s; ++i) {
        for (int k = 0; k < i; ++k) {
            const double v = rnd.next() - 0.5;
            A->data[int64_t(i) * s + k] = v;
            A->data[int64_t(k) * s + i] = v;
        }
        A->data[int64_t(i) * s + i] = s;
    }
    return A;
}

} // namespace

// The long pieces the methods run before and between their steps, each
// large enough to take many units: every piece asks at least once per unit
// of its work.
TEST(SolveQuestions, LongPiecesAskOncePerUnitOfTheirWork)
{
    const OneThread one;
    const int n = 2048;
    std::unique_ptr<kyDenseMatrix> A(spd(n, 11));
    std::unique_ptr<kyDenseMatrix> small(spd(384, 12));
    struct Piece {
        const char* name;
        double work;
        std::function<void()> run;
    };
    std::vector<std::unique_ptr<kyDenseMatrix>> keep;
    const Piece pieces[] = {
        {"a zero matrix of order 4096", 4096.0 * 4096.0, [&] { kyDenseMatrix Z(4096, 4096); }},
        {"a zero packed factor of order 4096", 4096.0 * 4097.0 / 2.0,
         [&] { std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(4096)); }},
        {"the product M'M of a triangle of order 2048 (the flexibility)", double(n) * n * n / 3.0,
         [&] {
             std::vector<const double*> rows(n);
             for (int l = 0; l < n; ++l)
                 rows[l] = A->data.data() + int64_t(l) * n;
             kyDenseMatrix X(n, n);
             gramOfLowerTriangle(n, rows.data(), X.data.data(), n);
         }},
        {"Lemke's set-up of order 2048 (operator and basis inverse)", 2.0 * n * n,
         [&] {
             kyQuadraticProblem p;
             setOperator(p, {new kyDenseMatrix(*A)});
             kyLemkeSolver lemke(p);
         }},
        {"the LU inverse of order 384 (the relative build)", 2.0 * 384 * 384 * 384,
         [&] {
             kyDenseMatrix X(384, 384);
             EXPECT_EQ(luInverse(384, *small, X), 0);
         }},
        {"the gradient projection's factor update of order 4096 taking out its first 16 variables",
         16.0 * 4096.0 * 4096.0 / 2.0,
         [&] {
             // A factor with a dominant diagonal: the Givens rotations that
             // take out each of variables 0 .. 15 pass over all of it.
             const int F = 4096;
             kyDenseMatrix unused(1, 1);
             kyGpmSubspaceSolver sub(unused);
             sub.factor.resize(size_t(F) * (F + 1) / 2);
             for (int64_t i = 0; i < F; ++i)
                 for (int64_t k = 0; k <= i; ++k)
                     sub.factor[size_t(i * (i + 1) / 2 + k)] = k == i ? 2.0 + i : 1.0 / (1.0 + i + k);
             std::vector<int> before(F), after(F - 16);
             for (int i = 0; i < F; ++i)
                 before[i] = i;
             for (int i = 16; i < F; ++i)
                 after[i - 16] = i;
             EXPECT_TRUE(sub.updateFactor(before, after));
         }},
        {"an accurate product of order 160 (the relative build)", 160.0 * 160 * 160 * 8,
         [&] {
             std::unique_ptr<kyDenseMatrix> S(spd(160, 13));
             kyDenseMatrix X(160, 160);
             accurateProductOfSums(160, 2, {S.get()}, {S.get()}, X);
         }},
    };
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.name);
        const Asked a = count(p.run);
        EXPECT_GE(double(a.reached), p.work / kUnit) << a.reached << " questions for " << p.work / kUnit << " units";
    }
}

// The gradient projection's box solve on two parts of 1024 unknowns each
// (an operator of order 2048 formed from them): each step takes at least a
// product with the operator, and forming it as much again; the whole solve
// asks at least once per unit of that. A Stop at any of its questions ends
// it at that question: from the first one, in the forming of the operator,
// on, also where a product, the breakpoints of a search or its own factor
// of the free variables is in hand, no piece goes on after it (the forming
// of the operator once went on for a minute at a large net's order).
TEST(SolveQuestions, TheGradientProjectionAsksThroughItsSetUpAndEndsAtAStop)
{
    const OneThread one;
    const int m = 1024;
    std::unique_ptr<kyDenseMatrix> H1(spd(m, 21)), H2(spd(m, 22));
    std::vector<kyDenseMatrix*> parts{H1.get(), H2.get()};
    std::vector<double> c(2 * m), l(m), u(m, 1e300), y;
    Uniform rnd(23);
    for (int i = 0; i < 2 * m; ++i)
        c[i] = 40.0 * (rnd.next() - 0.5) * m;
    for (int i = 0; i < m; ++i)
        l[i] = -0.5 * rnd.next();
    std::vector<int> active;
    kyBoxQpReport report;
    bool ok = false;
    const Asked whole = count([&] { ok = solveTwoPartBoxQp(1e-6, parts, c, l, u, y, active, &report); });
    ASSERT_TRUE(ok);
    const std::vector<double> answer = y;
    const double order = 2.0 * m;
    const double work = (report.steps + 2) * order * order;
    EXPECT_GE(double(whole.reached), work / kUnit) << whole.reached << " questions, " << report.steps << " steps";

    std::vector<long> stops{1L, 2L, 3L};
    for (int k = 1; k < 24; ++k)
        stops.push_back(k * whole.reached / 24);
    stops.push_back(whole.reached - 1);
    for (const long at : stops) {
        SCOPED_TRACE(at);
        const Asked stopped = count([&] { ok = solveTwoPartBoxQp(1e-6, parts, c, l, u, y, active, &report); }, at);
        EXPECT_FALSE(ok);
        EXPECT_EQ(report.end, kyBoxQpReport::Stopped);
        EXPECT_TRUE(active.empty()) << "no active list of a solve without an answer";
        EXPECT_EQ(stopped.reached, at) << "a Stop seen is asked no more";
        // The piece in hand skips what is left of it: at most the
        // questions at the ends of the pieces it leaves.
        EXPECT_LE(stopped.afterStop, 2) << stopped.afterStop << " questions after the Stop";
    }
    // Without a Stop the questions change nothing.
    const Asked again = count([&] { ok = solveTwoPartBoxQp(1e-6, parts, c, l, u, y, active, &report); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(y, answer);
    EXPECT_EQ(again.reached, whole.reached);
}

// The gradient projection's driver on a net of 2 x 500 unknowns in each
// formulation (the primal one in its two-part form, the dual and relative
// ones one variable per row): a Stop at any question, from the forming of
// the box problem's operator to the last step, ends the solve stopped at
// that question, and the next solve gives the answer of one never stopped.
TEST(SolveQuestions, TheGradientProjectionEndsAtTheQuestionThatSawTheStopInEveryForm)
{
    const OneThread one;
    Net net;
    net.setUp("questions-gpm", [](kyQuadraticProblem& p) { twoPlates(p, 500, true); });
    if (HasFatalFailure())
        return;
    for (const Form form : {Primal, Dual, Relative}) {
        SCOPED_TRACE(formName[form]);
        // The problem readied as the calculation does, then its solve.
        int status = -1;
        auto gpm = [&net, form, &status](long stopAt = 0) {
            kyQuadraticProblem* X = prepare(net, form);
            return count([&] {
                X->solveGpm(&net.P, net.D, X->pairs, net.P.pairs, X->gaps, net.P.gaps, 0);
                status = X->status;
            }, stopAt);
        };
        const Asked whole = gpm();
        ASSERT_EQ(status, 0);
        const std::vector<double> answer = net.P.solution;
        ASSERT_GT(whole.reached, 16);
        for (int k = 0; k <= 16; ++k) {
            const long at = std::max(1L, std::min(k * whole.reached / 16, whole.reached - 1));
            SCOPED_TRACE(at);
            const Asked a = gpm(at);
            EXPECT_EQ(status, kyStatusStopped);
            // No piece goes on after the Stop: at most the questions at the
            // ends of the pieces it leaves (the forming, the box solve, the
            // displacements), each of which then ends at once.
            EXPECT_LE(a.afterStop, 3) << a.afterStop << " questions after the Stop";
        }
        gpm();
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(net.P.solution == answer);
    }
}

// The factor of the free variables that the gradient projection forms and
// drops: a Stop seen between its pieces ends it after the panel in hand;
// the factors that are kept run whole.
TEST(SolveQuestions, OnlyAFactorThatIsDroppedEndsAtAStop)
{
    const int n = 2048;
    std::unique_ptr<kyDenseMatrix> A(spd(n, 31));
    const std::vector<kyDenseMatrix*> blocks{A.get()};
    std::unique_ptr<kyDenseMatrix> plain(kyDenseMatrix::createPacked(n));
    const Asked whole = count([&] { ASSERT_EQ(blockCholesky({n}, blocks, *plain), 0); });
    ASSERT_GT(whole.reached, 20);
    for (const long at : {1L, whole.reached / 2}) {
        SCOPED_TRACE(at);
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        int code = -1;
        const Asked a = count([&] { code = blockCholeskyUnlessStopped({n}, blocks, *L); }, at);
        EXPECT_EQ(code, kyFactorStopped);
        EXPECT_LT(a.afterStop, whole.all / 4) << a.afterStop << " of " << whole.all << " questions after the Stop";
        const Asked kept = count([&] { code = blockCholesky({n}, blocks, *L); }, at);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(L->data == plain->data) << "a kept factor runs whole";
    }
}

// Every method and formulation on a net of 2 x 600 unknowns: a Stop at the
// first question, at a third and at two thirds of a whole solve's ends it
// without an answer within a few questions (the piece in hand), and the
// next solve gives the same answer as before.
TEST(SolveQuestions, EveryMethodEndsWithinAFewQuestionsOfAStop)
{
    Net net;
    net.setUp("questions", [](kyQuadraticProblem& p) { twoPlates(p, 600, true); }, false);
    if (HasFatalFailure())
        return;
    const struct {
        Form form;
        Method method;
    } cases[] = {{Primal, Asm}, {Primal, Gpm}, {Dual, Asm}, {Dual, Gpm}, {Dual, Ipm}, {Dual, Lemke}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formName[c.form]) + "/" + methodName[c.method]);
        int status = -1;
        const Asked whole = count([&] { status = solve(net, c.form, c.method); });
        ASSERT_EQ(status, 0);
        const std::vector<double> answer = net.P.solution;
        ASSERT_GT(whole.reached, 3);
        for (const long at : {1L, whole.reached / 3, 2 * whole.reached / 3}) {
            SCOPED_TRACE(at);
            const Asked a = count([&] { status = solve(net, c.form, c.method); }, std::max(1L, at));
            EXPECT_EQ(status, kyStatusStopped);
            // At most what remains of a pass over the operator in hand (a
            // question every 16 of its rows, two such passes): a few
            // units of work.
            EXPECT_LE(a.afterStop, 2 * 1200 / 16) << a.afterStop << " questions after the Stop";
        }
        EXPECT_EQ(solve(net, c.form, c.method), 0);
        EXPECT_TRUE(net.P.solution == answer);
    }
}

// The kernels of the factors and flexibilities that are kept (a problem's
// factorisation, the flexibility of its parts, the inverse of a block), when
// their caller hands them a stop flag: a Stop at any of their questions ends
// them within the piece in hand (a panel, a slice of the product) with the
// flag raised, and with a flag that saw no Stop they give the same bits as
// without one.
TEST(SolveQuestions, KeptFactorsAndFlexibilitiesEndAtAStopWhenTheirCallerDropsThem)
{
    const OneThread one;
    const int n = 1536;
    std::unique_ptr<kyDenseMatrix> A(spd(n, 41));
    const std::vector<int> sizes{n};
    const std::vector<kyDenseMatrix*> blocks{A.get()};
    std::vector<double> L(size_t(compactFactorCount(sizes))), M(L.size());
    ASSERT_EQ(blockCholeskyCompact(sizes, blocks, L.data()), 0);
    inverseFactorCompact(sizes, L.data(), M.data());
    kyDenseMatrix inverse(n, n);
    ASSERT_EQ(invertSpdMatrix(n, *A, inverse), 0);
    std::vector<const double*> rows(n);
    std::vector<double> full(size_t(n) * n, 0.0);
    for (int l = 0; l < n; ++l) {
        std::copy(M.begin() + int64_t(l) * (l + 1) / 2, M.begin() + int64_t(l + 1) * (l + 2) / 2,
                  full.begin() + int64_t(l) * n);
        rows[l] = full.data() + int64_t(l) * n;
    }
    kyDenseMatrix gram(n, n);
    gramOfLowerTriangle(n, rows.data(), gram.data.data(), n);

    struct Kernel {
        const char* name;
        std::function<bool(kyStopFlag*)> run; // whether its result equals the one without a flag
    };
    const Kernel kernels[] = {
        {"the compact factorisation",
         [&](kyStopFlag* stop) {
             std::vector<double> X(L.size());
             const int code = blockCholeskyCompact(sizes, blocks, X.data(), stop);
             return code == (stop->raised() ? kyFactorStopped : 0) && (stop->raised() || X == L);
         }},
        {"the compact inverse factor",
         [&](kyStopFlag* stop) {
             std::vector<double> X(M.size());
             inverseFactorCompact(sizes, L.data(), X.data(), stop);
             return stop->raised() || X == M;
         }},
        {"the inverse of a block",
         [&](kyStopFlag* stop) {
             kyDenseMatrix X(n, n);
             const int code = invertSpdMatrix(n, *A, X, stop);
             return code == (stop->raised() ? kyFactorStopped : 0) && (stop->raised() || X.data == inverse.data);
         }},
        {"the product M'M",
         [&](kyStopFlag* stop) {
             kyDenseMatrix X(n, n);
             gramOfLowerTriangle(n, rows.data(), X.data.data(), n, stop);
             return stop->raised() || X.data == gram.data;
         }},
        {"the flexibility of two parts",
         [&](kyStopFlag* stop) {
             kyDenseMatrix X1(n, n), X2(n, n);
             std::vector<kyTriangleGram::Block> two(2);
             for (int k = 0; k < 2; ++k) {
                 two[k].s = n;
                 two[k].rows = rows.data();
                 two[k].X = (k ? X2 : X1).data.data();
                 two[k].ldx = n;
             }
             kyTriangleGram::compute(two, 1, stop);
             return stop->raised() || (X1.data == gram.data && X2.data == gram.data);
         }},
    };
    for (const Kernel& k : kernels) {
        SCOPED_TRACE(k.name);
        bool same = false;
        kyStopFlag none;
        const Asked whole = count([&] { same = k.run(&none); });
        EXPECT_FALSE(none.raised());
        EXPECT_TRUE(same) << "without a Stop the flag changes nothing";
        ASSERT_GT(whole.reached, 8);
        for (const long at : {1L, whole.reached / 2, whole.reached - 1}) {
            SCOPED_TRACE(at);
            kyStopFlag stop;
            const Asked a = count([&] { same = k.run(&stop); }, at);
            EXPECT_TRUE(stop.raised());
            EXPECT_TRUE(same);
            // At most the rest of the piece in hand: well below the whole.
            EXPECT_LT(a.afterStop, std::max(2L, whole.all / 4)) << a.afterStop << " of " << whole.all
                                                                << " questions after the Stop";
        }
    }
    // On a team of threads, where only the thread that runs the solve asks:
    // the team ends together with the flag raised, and without a Stop the
    // result is the same as on one thread.
    omp_set_num_threads(4);
    for (const Kernel& k : kernels) {
        SCOPED_TRACE(std::string(k.name) + " on four threads");
        bool same = false;
        kyStopFlag stop, none;
        count([&] { same = k.run(&stop); }, 2);
        EXPECT_TRUE(stop.raised());
        EXPECT_TRUE(same);
        count([&] { same = k.run(&none); });
        EXPECT_FALSE(none.raised());
        EXPECT_TRUE(same);
    }
}

// A problem's kept factorisation and the flexibility the active-set method
// computes from it: a Stop in either ends the solve stopped, keeps no factor,
// no flexibility and no factor file, and the next solve computes them whole
// and gives the answer of a solve never stopped, bit for bit.
TEST(SolveQuestions, AStoppedFactorisationOrFlexibilityKeepsNothing)
{
    const OneThread one;
    const int s = 700;
    kyQuadraticProblem reference;
    twoPlates(reference, s, true);
    const QString dir = kytest::freshDir("questions-kept");
    ASSERT_EQ(reference.factorizeBlocks(dir + "/ref_chol_", dir + "/ref_ichol_"), 0);
    reference.solveAsm(&reference, nullptr, false);
    ASSERT_EQ(reference.status, 0);
    const std::vector<double> answer = reference.solution;

    const QString chol = dir + "/_init_chol_0_", ichol = dir + "/_init_ichol_0_";
    kyQuadraticProblem P;
    twoPlates(P, s, true);
    int code = -1;
    const Asked whole = count([&] { code = P.factorizeBlocks(chol, ichol, true); });
    ASSERT_EQ(code, 0);
    P.waitForFactorFiles();
    ASSERT_GT(whole.reached, 8);
    for (const long at : {1L, whole.reached / 2, whole.reached - 1}) {
        SCOPED_TRACE(at);
        QFile::remove(chol);
        QFile::remove(ichol);
        QFile::remove(chol + ".fp");
        QFile::remove(ichol + ".fp");
        const Asked a = count([&] { code = P.factorizeBlocks(chol, ichol, true); }, at);
        EXPECT_EQ(code, kyFactorStopped);
        EXPECT_FALSE(P.hasFactors());
        P.waitForFactorFiles();
        EXPECT_TRUE(QDir(dir).entryList({"_init_*"}, QDir::Files).isEmpty()) << "no factor file is written";
        EXPECT_LT(a.afterStop, std::max(2L, whole.all / 4)) << a.afterStop << " of " << whole.all;
    }
    ASSERT_EQ(P.factorizeBlocks(chol, ichol, true), 0);

    // The flexibility: computed at the first solve, from the factors.
    P.status = 0;
    const Asked solve = count([&] { P.solveAsm(&P, nullptr, false); });
    ASSERT_EQ(P.status, 0);
    EXPECT_EQ(P.solution, answer);
    for (const long at : {1L, 2L, solve.reached / 8, solve.reached / 2}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(P.factorizeBlocks(chol, ichol), 0); // a new factorisation: the flexibility goes
        P.status = 0;
        std::fill(P.solution.begin(), P.solution.end(), 0.0);
        const Asked a = count([&] { P.solveAsm(&P, nullptr, false); }, at);
        EXPECT_EQ(P.status, kyStatusStopped);
        EXPECT_LT(a.afterStop, std::max(2L, solve.all / 4)) << a.afterStop << " of " << solve.all;
        P.status = 0;
        P.solveAsm(&P, nullptr, false);
        EXPECT_EQ(P.status, 0);
        EXPECT_EQ(P.solution, answer) << "the next solve computes the flexibility whole";
    }
}

// The deferred build of the dual operator (the forming of N'FN from the
// flexibility, its factorisation, its cache files) asks at least once per
// unit of its work. A Stop at any of its questions ends it there: nothing
// of the piece in hand goes on (the copy of the operator into its factor
// once went on to its end, and the build then waited for its cache write),
// and nothing is kept: no operator or factors in memory, no cache that a
// later build would trust, no temporary file once the write it called off
// has ended; the next use builds it whole, the same bits as a build never
// stopped.
TEST(SolveQuestions, AStoppedDualBuildKeepsNothingAndTheNextUseBuildsItWhole)
{
    const OneThread one;
    const int s = 1000;
    Net net;
    net.setUp("questions-dual", [s](kyQuadraticProblem& p) { twoPlates(p, s, true); }, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(net.D->loadCachedMatrices());
    const std::vector<double> G = net.D->blocks[0]->data;
    ASSERT_TRUE(net.D->ensureFullFactors());
    const std::vector<double> chol = net.D->chol->data, ichol = net.D->ichol->data;

    const QString dir = kytest::freshDir("questions-dual-deferred");
    net.P.matrixFile = dir + "/";
    net.P.cholFile = dir + "/_init_chol_0_";
    net.P.icholFile = dir + "/_init_ichol_0_";
    auto deferred = [&net] { return std::unique_ptr<kyQuadraticProblem>(net.P.createDualProblem(flexibilityOf(net.P), true)); };
    bool built = false;
    Asked whole;
    {
        std::unique_ptr<kyQuadraticProblem> D = deferred();
        whole = count([&] { built = D->loadCachedMatrices(); });
        ASSERT_TRUE(built);
        D->waitForFactorFiles();
    }
    // The factorisation of the operator alone is s^3/3 multiply-adds.
    EXPECT_GE(double(whole.reached), double(s) * s * s / 3.0 / kUnit) << whole.reached << " questions";
    // On one thread the forming asks once per column (s of them): the
    // question after them is the first of the factorisation, in the copy
    // of the operator into the factor.
    for (const long at : {1L, long(s) / 2, long(s) + 1, long(s) + 2, whole.reached / 2, 3 * whole.reached / 4}) {
        SCOPED_TRACE(at);
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + "/" + f);
        std::unique_ptr<kyQuadraticProblem> D = deferred();
        const Asked a = count([&] { built = D->loadCachedMatrices(); }, at);
        EXPECT_FALSE(built);
        EXPECT_TRUE(D->blocks.empty());
        EXPECT_FALSE(D->hasFactors());
        EXPECT_TRUE(D->dualBuildPending()) << "the next use builds it";
        // The piece in hand skips what is left of it, and nothing is waited
        // for with a question: at most the question at its end.
        EXPECT_LE(a.afterStop, 1) << a.afterStop << " of " << whole.all << " questions after the Stop";
        D->waitForFactorFiles();
        const QStringList left = QDir(dir).entryList({"*.fp"}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << "a stopped build leaves no trusted cache: " << left.join(' ').toStdString();
        const QStringList temporaries = QDir(dir).entryList({"*.kysave-*"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(temporaries.isEmpty()) << temporaries.join(' ').toStdString();
        // The next use, without a Stop.
        ASSERT_TRUE(D->loadCachedMatrices());
        ASSERT_EQ(D->blocks.size(), 1u);
        EXPECT_TRUE(D->blocks[0]->data == G);
        ASSERT_TRUE(D->ensureFullFactors());
        EXPECT_TRUE(D->chol->data == chol);
        EXPECT_TRUE(D->ichol->data == ichol);
    }
}

// The dual operator read back from its cache file (hundreds of megabytes at
// a large net's order): a Stop ends the read between its pieces and keeps
// nothing, and the next read gives the operator whole.
TEST(SolveQuestions, AStoppedReadOfTheDualOperatorKeepsNothing)
{
    const OneThread one;
    Net net;
    net.setUp("questions-dualread", [](kyQuadraticProblem& p) { twoPlates(p, 1500, true); }, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(net.D->loadCachedMatrices());
    const std::vector<double> G = net.D->blocks[0]->data;
    net.D->clearMatrices();
    bool read = false;
    const Asked whole = count([&] { read = net.D->loadCachedMatrices(); });
    ASSERT_TRUE(read);
    ASSERT_GT(whole.reached, 1);
    net.D->clearMatrices();
    const Asked stopped = count([&] { read = net.D->loadCachedMatrices(); }, 1);
    EXPECT_FALSE(read);
    EXPECT_TRUE(net.D->blocks.empty()) << "nothing of a stopped read is kept";
    EXPECT_EQ(stopped.afterStop, 0);
    ASSERT_TRUE(net.D->loadCachedMatrices());
    EXPECT_TRUE(net.D->blocks[0]->data == G);
}

namespace {

// Flexibility blocks held back until the first use reads them, as a project's
// are: a read that sees a Stop returns none and keeps them for the next.
struct HeldFlexibility : kyFlexibilitySource {
    std::vector<kyDenseMatrix*> blocks;
    bool* reading = nullptr;
    std::vector<kyDenseMatrix*> readBlocks() override
    {
        *reading = true;
        kySolveStop::pulse();
        if (kySolveStop::seen())
            return {};
        std::vector<kyDenseMatrix*> read;
        read.swap(blocks);
        return read;
    }
    ~HeldFlexibility() override
    {
        for (kyDenseMatrix* F : blocks)
            delete F;
    }
};

} // namespace

// The relative formulation's methods read the flexibility for the
// displacements after their loops: a Stop in that read ends the solve
// stopped, never solved without its displacements, and the next solve reads
// the blocks and gives the same answer.
TEST(SolveQuestions, AStopInTheReadingOfTheFlexibilityAfterTheLoopLeavesNoAnswer)
{
    Net net;
    net.setUp("questions-flexread", [](kyQuadraticProblem& p) { twoPlates(p, 40, true); });
    if (HasFatalFailure())
        return;
    for (const Method m : {Asm, Gpm, Ipm}) {
        SCOPED_TRACE(methodName[m]);
        ASSERT_EQ(solve(net, Relative, m), 0);
        const std::vector<double> answer = net.P.solution;
        // The relative problem set up as solve() does, then its blocks
        // handed back to a source.
        kyQuadraticProblem& R = *net.R;
        net.resetPrimal();
        R.computeRelativeGaps(net.P.loads, net.P.gaps);
        R.status = 0;
        bool reading = false;
        auto* source = new HeldFlexibility;
        source->blocks = net.D->flexBlocks;
        source->reading = &reading;
        net.D->flexBlocks.clear();
        net.R->flexBlocks.clear();
        net.D->setFlexibilitySource(source);
        {
            kySolveStop::Scope scope([&reading] { return reading; });
            if (m == Asm)
                R.solveAsm(&net.P, net.D, false);
            else if (m == Gpm)
                R.solveGpm(&net.P, net.D, R.pairs, net.P.pairs, R.gaps, net.P.gaps, 0);
            else
                R.solveIpm(&net.P, net.D);
        }
        EXPECT_TRUE(reading) << "the blocks are read after the loop";
        EXPECT_EQ(R.status, kyStatusStopped);
        EXPECT_TRUE(net.D->flexibilityPending()) << "nothing of the read is kept";
        EXPECT_EQ(solve(net, Relative, m), 0);
        EXPECT_FALSE(net.D->flexibilityPending());
        EXPECT_EQ(net.P.solution, answer);
        net.R->flexBlocks = net.D->flexBlocks;
    }
}
