// The matrix files of the dual and relative problems: created once, reused,
// tagged by net, and nothing written when the user declines.

#include "kyFormulationTestUtil.h"

#include "common/kyHeadlessServices.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kySolveStop.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <omp.h>
#include <sys/stat.h>

#include <memory>

#include <gtest/gtest.h>

using namespace kysolvertest;

namespace {

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(FormulationCache, MatrixFilesAreCreatedOnceAndReused)
{
    Net net;
    net.setUp("cache", [](kyQuadraticProblem& p) { twoPlates(p, 6, true); });
    if (HasFatalFailure())
        return;
    const QString d = net.dir + "/";
    const QStringList expected{"dual_matr_0_", "rel_matr_0_", "rel_matr_0_1_",
                               "_init_chol_0_dual_", "_init_ichol_0_dual_",
                               "_init_chol_0_rel_", "_init_ichol_0_rel_"};
    QMap<QString, QDateTime> stamps;
    for (const QString& f : expected) {
        ASSERT_TRUE(QFile::exists(d + f)) << f.toStdString();
        stamps[f] = QFileInfo(d + f).lastModified();
    }
    EXPECT_EQ(net.D->matrixFile, d + "dual_matr_0_");
    EXPECT_EQ(net.R->matrixFile, d + "rel_matr_0_");
    // The dual problem holds no matrices between solves.
    EXPECT_TRUE(net.D->blocks.empty());
    EXPECT_FALSE(net.D->hasFactors());

    // A second creation reuses every file and asks nothing.
    kyQuadraticProblem* D2 = net.P.createDualProblem(flexibilityOf(net.P));
    EXPECT_FALSE(D2->hasFactors());
    kyQuadraticProblem* R2 = net.P.createRelativeProblem(D2);
    const int pending = unattendedPrompts().pendingAnswers();
    unattendedPrompts().clearTranscript();
    EXPECT_TRUE(net.P.buildRelativeMatrix(R2, D2));
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());
    EXPECT_EQ(unattendedPrompts().pendingAnswers(), pending);
    for (const QString& f : expected)
        EXPECT_EQ(QFileInfo(d + f).lastModified(), stamps[f]) << f.toStdString();
    EXPECT_TRUE(R2->loadCachedMatrices());
    EXPECT_EQ(R2->blocks.size(), 2u);
    delete R2;
    delete D2;
}

TEST(FormulationCache, DeclinedConfirmationWritesNothing)
{
    const QString dir = kytest::freshDir("cache-declined");
    kyQuadraticProblem P;
    twoPlates(P, 5, true);
    P.netIndex = 0;
    P.matrixFile = dir + "/";
    ASSERT_EQ(P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    kyQuadraticProblem* D = P.createDualProblem(flexibilityOf(P));
    kyQuadraticProblem* R = P.createRelativeProblem(D);
    const QStringList before = filesIn(dir);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    EXPECT_FALSE(P.buildRelativeMatrix(R, D));
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript().value(0).contains(
        "Creation of the relative problem requires some time (once per model). Do you want to "
        "proceed?"));
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_TRUE(R->blocks.empty());
    // A relative problem builds no relative problem of its own.
    EXPECT_EQ(R->createRelativeProblem(D), nullptr);
    delete R;
    delete D;
}

// A Stop of the build of the relative problem (kySolveStop), in each of
// its pieces (the Stop due once its figure reached the piece's start: the
// dual operator's read, the inverse's products and inversions, the
// factorisation after the matrix files were written): the build says it
// was stopped, and nothing of it is kept, in memory or in the cache files;
// a build after it computes the whole problem as a build without a Stop.
TEST(FormulationCache, AStoppedBuildKeepsNothing)
{
    const QString dir = kytest::freshDir("cache-stopped");
    // Large enough that its factorisation asks the Stop too.
    auto problems = [&dir](kyQuadraticProblem& P) {
        twoPlates(P, 300, true);
        P.netIndex = 0;
        P.matrixFile = dir + "/";
        ASSERT_EQ(P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    };
    auto relativeFiles = [&dir] {
        QStringList out;
        for (const QString& f : filesIn(dir))
            if (f.contains("rel_"))
                out << f;
        return out;
    };
    // What a whole build builds (the dual problem's cache written with it).
    std::vector<double> built;
    {
        kyQuadraticProblem P;
        problems(P);
        std::unique_ptr<kyQuadraticProblem> D(P.createDualProblem(flexibilityOf(P)));
        std::unique_ptr<kyQuadraticProblem> R(P.createRelativeProblem(D.get()));
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        ASSERT_TRUE(P.buildRelativeMatrix(R.get(), D.get()));
        ASSERT_FALSE(R->blocks.empty());
        built = R->blocks[0]->data;
        // Its factor files written (behind the build) before they go.
        R->clearMatrices();
        for (const QString& f : relativeFiles())
            QFile::remove(dir + "/" + f);
    }
    // A Stop the solve saw before the build (in the read of the flexibility
    // that the build fingerprints first) ends it before its question.
    {
        kyQuadraticProblem P;
        problems(P);
        std::unique_ptr<kyQuadraticProblem> D(P.createDualProblem(flexibilityOf(P)));
        std::unique_ptr<kyQuadraticProblem> R(P.createRelativeProblem(D.get()));
        unattendedPrompts().clearTranscript();
        kySolveStop::Scope scope([] { return true; });
        ASSERT_TRUE(kySolveStop::requested());
        EXPECT_FALSE(P.buildRelativeMatrix(R.get(), D.get()));
        EXPECT_EQ(P.relativeBuildResult, kyFactorStopped);
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty())
            << unattendedPrompts().transcript().join('\n').toStdString();
        EXPECT_TRUE(R->blocks.empty());
        EXPECT_TRUE(relativeFiles().isEmpty()) << relativeFiles().join(", ").toStdString();
    }
    for (const int figure : {0, 46, 139, 232}) {
        SCOPED_TRACE(figure);
        kyQuadraticProblem P;
        problems(P);
        std::unique_ptr<kyQuadraticProblem> D(P.createDualProblem(flexibilityOf(P)));
        std::unique_ptr<kyQuadraticProblem> R(P.createRelativeProblem(D.get()));
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        bool stopped = false;
        {
            kySolveStop::Scope scope([figure, &stopped] {
                stopped = headlessServices().progressShown() && headlessServices().progressValue() >= figure;
                return stopped;
            });
            EXPECT_FALSE(P.buildRelativeMatrix(R.get(), D.get()));
        }
        EXPECT_TRUE(stopped);
        EXPECT_EQ(P.relativeBuildResult, kyFactorStopped);
        EXPECT_TRUE(R->blocks.empty());
        EXPECT_FALSE(R->hasFactors());
        EXPECT_TRUE(relativeFiles().isEmpty()) << relativeFiles().join(", ").toStdString();
        // Built again, whole.
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        ASSERT_TRUE(P.buildRelativeMatrix(R.get(), D.get()));
        ASSERT_FALSE(R->blocks.empty());
        EXPECT_EQ(R->blocks[0]->data, built);
        R->clearMatrices();
        for (const QString& f : relativeFiles())
            QFile::remove(dir + "/" + f);
    }
}

TEST(FormulationCache, EveryNetHasItsOwnFiles)
{
    const QString dir = kytest::freshDir("cache-nets");
    kyQuadraticProblem P0, P1;
    twoPlates(P0, 5, true);
    twoPlates(P1, 7, true);
    P1.is3D = true;
    kyQuadraticProblem* P[2] = {&P0, &P1};
    std::vector<kyQuadraticProblem*> duals;
    for (int i = 0; i < 2; ++i) {
        P[i]->netIndex = i;
        P[i]->matrixFile = dir + "/" + (P[i]->is3D ? "3D_" : "");
        const QString t = QString::number(i) + (P[i]->is3D ? "_3D_" : "_");
        ASSERT_EQ(P[i]->factorizeBlocks(dir + "/_init_chol_" + t, dir + "/_init_ichol_" + t), 0);
        duals.push_back(P[i]->createDualProblem(flexibilityOf(*P[i])));
    }
    EXPECT_NE(duals[0]->matrixFile, duals[1]->matrixFile);
    EXPECT_EQ(duals[1]->matrixFile, dir + "/3D_dual_matr_1_3D_");
    // Each net loads its own matrix.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(duals[i]->loadCachedMatrices()) << i;
        EXPECT_EQ(duals[i]->blocks[0]->rows, P[i]->cnum);
        duals[i]->clearMatrices();
        delete duals[i];
    }
}

TEST(FormulationCache, StaleMatrixFileIsRebuilt)
{
    Net net;
    net.setUp("cache-stale", [](kyQuadraticProblem& p) { twoPlates(p, 5, true); }, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(net.D->loadCachedMatrices());
    const std::vector<double> before = net.D->blocks[0]->data;
    net.D->clearMatrices();
    // Another flexibility makes the cached matrix stale.
    std::vector<kyDenseMatrix*> flex = flexibilityOf(net.P);
    flex[0]->data[0] *= 2.0;
    for (int i = 1; i < flex[0]->rows; ++i)
        flex[0]->data[i * flex[0]->cols + i] *= 2.0;
    kyQuadraticProblem* D2 = net.P.createDualProblem(flex);
    ASSERT_TRUE(D2->loadCachedMatrices());
    EXPECT_NE(D2->blocks[0]->data, before);
    // The first entry of G is F(first, first) + F(second, second).
    const int a = net.P.pairs[0].first, c = net.P.pairs[0].second;
    const int s = net.P.blockSizes[0];
    const double expect = flex[1]->data[(a - s) * s + (a - s)] + flex[0]->data[c * s + c];
    EXPECT_NEAR(D2->blocks[0]->data[0], expect, 1e-12);
    delete D2;
}

TEST(FormulationCache, RelativeGapsOfTheFormulations)
{
    Net net;
    net.setUp("gaps", [](kyQuadraticProblem& p) { twoPlates(p, 5, true); });
    if (HasFatalFailure())
        return;
    std::vector<double> zero(net.P.size, 0.0);
    net.D->computeRelativeGaps(zero, net.P.gaps);
    EXPECT_EQ(net.D->loads, net.P.gaps);
    // On a primal problem nothing changes.
    const std::vector<double> loads = net.P.loads, gaps = net.P.gaps;
    net.P.computeRelativeGaps(net.P.loads, net.P.gaps);
    EXPECT_EQ(net.P.loads, loads);
    EXPECT_EQ(net.P.gaps, gaps);
    // Relative: gaps copied, loads = G^-1 N'F f.
    net.R->computeRelativeGaps(net.P.loads, net.P.gaps);
    EXPECT_EQ(net.R->gaps, net.P.gaps);
}

TEST(FormulationCache, SingularDualOperatorCachesNothing)
{
    // The same constraint twice: G = N'FN is singular. Neither the dual
    // matrix nor a relative matrix may be cached for later runs to trust.
    const QString dir = kytest::freshDir("cache-singular");
    kyQuadraticProblem P;
    twoPlates(P, 4, true);
    P.pairs.push_back(P.pairs[0]);
    P.gaps.push_back(P.gaps[0]);
    P.cnum += 1;
    P.forces.push_back(0.0);
    P.activeValues.push_back(0.0);
    P.netIndex = 0;
    P.matrixFile = dir + "/";
    ASSERT_EQ(P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    kyQuadraticProblem* D = P.createDualProblem(flexibilityOf(P));
    EXPECT_FALSE(QFile::exists(D->matrixFile));
    EXPECT_FALSE(D->loadCachedMatrices());
    kyQuadraticProblem* R = P.createRelativeProblem(D);
    const QStringList before = filesIn(dir);
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    EXPECT_FALSE(P.buildRelativeMatrix(R, D));
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_TRUE(R->blocks.empty());
    // The solvers refuse an operator that is not there.
    D->solveLemke(&P, D);
    EXPECT_EQ(D->status, kyStatusFailed);
    delete R;
    delete D;
}

// A deferred dual problem computes and writes nothing until its first use;
// then it holds the same operator and factors as an eager build, solves to
// the same answer and leaves the same cache files.
TEST(FormulationCache, DeferredDualBuildEqualsTheEagerOne)
{
    Net net;
    net.setUp("deferred", [](kyQuadraticProblem& p) { twoPlates(p, 60, true); }, false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(net.D->loadCachedMatrices());
    const std::vector<double> G = net.D->blocks[0]->data;
    ASSERT_TRUE(net.D->ensureFullFactors());
    const std::vector<double> L = net.D->chol->data, Q = net.D->ichol->data;
    ASSERT_EQ(solve(net, Dual, Asm), 0);
    const std::vector<double> eagerForces = net.D->solution;
    const std::vector<double> eagerDisplacements = net.P.solution;

    const QString dir = kytest::freshDir("deferred-dual");
    net.P.matrixFile = dir + "/";
    const QString cholFile = net.P.cholFile, icholFile = net.P.icholFile;
    net.P.cholFile = dir + "/_init_chol_0_";
    net.P.icholFile = dir + "/_init_ichol_0_";
    kyQuadraticProblem* D = net.P.createDualProblem(flexibilityOf(net.P), true);
    net.P.cholFile = cholFile;
    net.P.icholFile = icholFile;
    EXPECT_TRUE(D->dualBuildPending());
    EXPECT_TRUE(filesIn(dir).isEmpty());
    EXPECT_TRUE(D->blocks.empty());
    ASSERT_TRUE(D->loadCachedMatrices());
    EXPECT_FALSE(D->dualBuildPending());
    ASSERT_EQ(D->blocks.size(), 1u);
    EXPECT_EQ(D->blocks[0]->data, G);
    ASSERT_TRUE(D->ensureFullFactors());
    EXPECT_EQ(D->chol->data, L);
    EXPECT_EQ(D->ichol->data, Q);
    delete net.D;
    net.D = D;
    ASSERT_EQ(solve(net, Dual, Asm), 0);
    EXPECT_EQ(net.D->solution, eagerForces);
    EXPECT_EQ(net.P.solution, eagerDisplacements);
    D->waitForFactorFiles();
    EXPECT_EQ(filesIn(dir), (QStringList{"_init_chol_0_dual_", "_init_chol_0_dual_.fp", "_init_ichol_0_dual_",
                                         "_init_ichol_0_dual_.fp", "dual_matr_0_", "dual_matr_0_.fp"}));
}

// The dual operator, its factors and its cache files (the operator and the
// fingerprint of what it was computed from, taken beside the
// factorisation) are the same bytes on one thread and on eight, and a
// later problem of the same formulation takes the cache as it is.
TEST(FormulationCache, DualBuildIsTheSameOnOneAndEightThreads)
{
    Net net;
    net.setUp("dual-threads", [](kyQuadraticProblem& p) { twoPlates(p, 60, true); }, false);
    if (HasFatalFailure())
        return;
    struct Build {
        std::vector<double> G, L, Q;
        QByteArray matrix, fingerprint;
    };
    auto build = [&](int threads, const QString& dir) {
        Build b;
        net.P.matrixFile = dir + "/";
        net.P.cholFile = dir + "/_init_chol_0_";
        net.P.icholFile = dir + "/_init_ichol_0_";
        const int previous = omp_get_max_threads();
        omp_set_num_threads(threads);
        std::unique_ptr<kyQuadraticProblem> D(net.P.createDualProblem(flexibilityOf(net.P), true));
        const bool built = D->loadCachedMatrices();
        omp_set_num_threads(previous);
        EXPECT_TRUE(built);
        if (!built)
            return b;
        b.G = D->blocks[0]->data;
        EXPECT_TRUE(D->ensureFullFactors());
        b.L = D->chol->data;
        b.Q = D->ichol->data;
        D->waitForFactorFiles();
        b.matrix = kytest::readBytes(D->matrixFile);
        b.fingerprint = kytest::readBytes(D->matrixFile + ".fp");
        return b;
    };
    const QString dir1 = kytest::freshDir("dual-threads-1"), dir8 = kytest::freshDir("dual-threads-8");
    const Build one = build(1, dir1), eight = build(8, dir8);
    EXPECT_FALSE(one.G.empty());
    EXPECT_EQ(one.G, eight.G);
    EXPECT_EQ(one.L, eight.L);
    EXPECT_EQ(one.Q, eight.Q);
    EXPECT_EQ(one.matrix.size(), 8 + 8 * int64_t(one.G.size()));
    EXPECT_EQ(one.matrix, eight.matrix);
    EXPECT_EQ(one.fingerprint.size(), 8);
    EXPECT_EQ(one.fingerprint, eight.fingerprint);

    // A new problem over the same caches builds nothing: the operator's
    // file is not written again.
    const QString matrix = dir8 + "/dual_matr_0_";
    const auto stamp = [](const QString& f) {
        struct stat st;
        return ::stat(QFile::encodeName(f).constData(), &st) == 0
                   ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                   : int64_t(-1);
    };
    const int64_t before = stamp(matrix);
    ASSERT_GE(before, 0);
    net.P.matrixFile = dir8 + "/";
    net.P.cholFile = dir8 + "/_init_chol_0_";
    net.P.icholFile = dir8 + "/_init_ichol_0_";
    std::unique_ptr<kyQuadraticProblem> again(net.P.createDualProblem(flexibilityOf(net.P), true));
    ASSERT_TRUE(again->loadCachedMatrices());
    EXPECT_EQ(again->blocks[0]->data, one.G);
    EXPECT_EQ(stamp(matrix), before);
}

// A deferred build that fails reports it where a missing cache is reported
// (the first loadCachedMatrices) and leaves no file behind.
TEST(FormulationCache, DeferredDualBuildFailureIsReportedAtFirstUse)
{
    const QString dir = kytest::freshDir("deferred-dual-fail");
    kyQuadraticProblem P;
    twoPlates(P, 5, true);
    P.netIndex = 0;
    P.matrixFile = dir + "/";
    ASSERT_EQ(P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_"), 0);
    std::vector<kyDenseMatrix*> flex = flexibilityOf(P);
    flex[0]->data[0] = std::nan("");
    const QStringList before = filesIn(dir);
    kyQuadraticProblem* D = P.createDualProblem(flex, true);
    EXPECT_FALSE(D->loadCachedMatrices());
    EXPECT_TRUE(D->blocks.empty());
    EXPECT_EQ(filesIn(dir), before);
    // Later uses fail the same way, as with an eager build that failed.
    EXPECT_FALSE(D->loadCachedMatrices());
    delete D;
}
