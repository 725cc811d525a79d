/*
 * Runs the preconditioned conjugate-gradient solver on small dense symmetric systems and
 * multiplies each answer back where the accuracy matters. A matrix is factored into a file, the
 * preconditioner reads that file in setup, update brings in the constraint weights, and the solver
 * then applies the preconditioner in every iteration. The kind has to be chosen before update, and
 * update has to precede solve in the weighted cases. Further cases cover the stopping rules, the
 * refusal of unusable factor files, and the sparsity pattern cached on disk beside the factor.
 */
#include "kySolverTestUtil.h"
#include "kyTestEnv.h"

#include "solver/kyAbstractPreconditioner.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyCholFullPreconditioner.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyPcgSolver.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace kysolvertest;

namespace {

// K (SPD, order n) and its packed factor written to a file.
QString writeFactor(const kyDenseMatrix& K, const QString& dir)
{
    const int n = K.rows;
    kyDenseMatrix* L = kyDenseMatrix::createPacked(n);
    // The block list takes non-const pointers, hence the cast. The whole matrix is passed as a
    // single block of order n.
    std::vector<kyDenseMatrix*> blocks{const_cast<kyDenseMatrix*>(&K)};
    EXPECT_EQ(blockCholesky({n}, blocks, *L), 0);
    const QString name = dir + "/_init_chol_0_";
    // The second header number is -1 instead of a column count because the data is a packed
    // factor, not a full n x n matrix.
    EXPECT_TRUE(kyMatrixFile::write(name, n, -1, L->data.data(), L->elementCount()));
    delete L;
    return name;
}

} // namespace

// With zero weights the system matrix is K itself, so the factor in the file inverts it exactly
// and the first step must land on the solution, whatever the right-hand side.
TEST(Pcg, CholFullWithZeroWeightsIsTheExactInverse)
{
    Uniform rnd(21);
    const int n = 15;
    kyDenseMatrix* K = randomSpd(n, rnd);
    const QString file = writeFactor(*K, kytest::freshDir("pcg-exact"));
    kyPairList pairs;
    for (int k = 0; k < n; ++k)
        pairs.push_back({k, -1});
    kyCholFullPreconditioner pre(n, n, pairs, file);
    ASSERT_TRUE(pre.setup(4, nullptr));
    EXPECT_EQ(pre.kindName(), "CHOL_FULL");
    std::vector<double> w(2 * n, 0.0), b(n), x(n, 0.0);
    ASSERT_TRUE(pre.update(w.data(), {n}, *K));
    for (int i = 0; i < n; ++i)
        b[i] = rnd.range(-1.0, 1.0);
    // Tolerances this small keep the solver from stopping early on a rough answer, so the
    // iteration count reflects the quality of the preconditioner.
    kyPcgSolver pcg(n, 1e-30, 1e-30, &pre);
    pcg.solve(*K, b.data(), x.data());
    EXPECT_LE(pcg.iterations, 1);
    std::vector<double> Kx(n);
    kyPcgSolver::symmetricProduct(*K, x.data(), Kx.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(Kx[i], b[i], 1e-10);
    delete K;
}

// All four kinds must reach the same solution, since a preconditioner changes the path of the
// iteration but not the system being solved.
TEST(Pcg, WeightedSystemsConvergeWithEveryKind)
{
    Uniform rnd(22);
    const int n = 20;
    kyDenseMatrix* K = randomSpd(n, rnd);
    const QString dir = kytest::freshDir("pcg-kinds");
    const QString file = writeFactor(*K, dir);
    kyPairList pairs;
    std::vector<double> w(2 * n, 0.0);
    for (int k = 0; k < n; ++k) {
        pairs.push_back({k, -1});
        w[k] = rnd.range(0.0, 50.0);
    }
    // The weights go into a copy. The factor file still describes K without them, so CHOL_FULL has
    // to account for the difference through update. As each constraint touches one unknown, weight
    // k only adds to diagonal entry k * n + k, e.g. entry 42 for k = 2 and n = 20.
    kyDenseMatrix Kmod(*K);
    for (int k = 0; k < n; ++k)
        Kmod.data[k * n + k] += w[k];
    std::vector<double> b(n);
    for (double& v : b)
        v = rnd.range(-1.0, 1.0);
    for (const char* kind : {"IDENTITY", "DIAG", "CHOL_FULL", "ICHOL"}) {
        // A new object each round keeps the kind of the previous round from carrying over; left
        // without any setup call it stays IDENTITY.
        kyCholFullPreconditioner pre(n, n, pairs, file);
        if (QString(kind) == "CHOL_FULL")
            ASSERT_TRUE(pre.setup(4, nullptr));
        else if (QString(kind) == "DIAG")
            pre.setDiagonalKind();
        else if (QString(kind) == "ICHOL") {
            pre.setIncompleteKind();
            // The incomplete factor is computed on a fixed pattern, so the pattern must exist
            // before update. It is taken from Kmod, the matrix that is really solved.
            pre.buildPattern(Kmod, 5, 0);
        }
        EXPECT_EQ(pre.kindName(), kind);
        ASSERT_TRUE(pre.update(w.data(), {n}, Kmod));
        std::vector<double> x(n, 0.0), Kx(n);
        kyPcgSolver pcg(n, 1e-30, 1e-30, &pre);
        pcg.solve(Kmod, b.data(), x.data());
        kyPcgSolver::symmetricProduct(Kmod, x.data(), Kx.data());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(Kx[i], b[i], 1e-7) << kind;
    }
    delete K;
}

// With b and x both zero the first residual is zero, and a conjugate-gradient step would divide
// zero by zero. The solver must return before taking one and leave x untouched.
TEST(Pcg, StopsAtOnceOnAZeroRightHandSide)
{
    kyDenseMatrix* K = chainStiffness(6, 1.0, 1.0);
    kyCholFullPreconditioner pre(6);
    kyPcgSolver pcg(6, 10.0, 1.0, &pre);
    std::vector<double> b(6, 0.0), x(6, 0.0);
    pcg.solve(*K, b.data(), x.data());
    EXPECT_EQ(pcg.iterations, 0);
    EXPECT_EQ(x, std::vector<double>(6, 0.0));
    delete K;
}

namespace {

// A preconditioner that is not symmetric: the iteration never settles, so
// only the iteration cap ends it.
class SkewPreconditioner : public kyAbstractPreconditioner
{
public:
    void setShift(double) override {}
    // Multiplies by [[1, 2], [-2, 1]], so (1, 1) becomes (3, -1). in[0] is read again after out[0]
    // is written, so the two arrays must not overlap.
    void apply(const double* in, double* out) override
    {
        out[0] = in[0] + 2.0 * in[1];
        out[1] = -2.0 * in[0] + in[1];
    }
};

} // namespace

TEST(Pcg, IterationCapEndsASolveThatNeverStops)
{
    kyDenseMatrix A(2, 2);
    A.data = {2.0, 0.0, 0.0, 1.0};
    SkewPreconditioner pre;
    // A residual measure is never negative, so tolerances of -1 cannot be met and convergence
    // cannot end the solve.
    kyPcgSolver pcg(2, -1.0, -1.0, &pre);
    std::vector<double> b{1.0, 1.0}, x{0.0, 0.0};
    pcg.solve(A, b.data(), x.data());
    EXPECT_EQ(pcg.iterations, 1001);
    // After a single solve on a new solver both counters must agree.
    EXPECT_EQ(pcg.lastIterations, 1001);
}

TEST(Pcg, KindNamesConstraintOrderAndFactorFileChecks)
{
    const QString dir = kytest::freshDir("pcg-names");
    kyDenseMatrix* K = chainStiffness(8, 1.0, 1.0);
    const QString file = writeFactor(*K, dir);
    kyPairList pairs{{5, -1}, {2, -1}, {2, 3}, {7, -1}};
    kyCholFullPreconditioner pre(8, 4, pairs, file);
    EXPECT_EQ(pre.kindName(), "IDENTITY");
    EXPECT_TRUE(pre.setup(3, nullptr));
    EXPECT_EQ(pre.kindName(), "CHOL");
    ASSERT_TRUE(pre.setup(4, nullptr));
    EXPECT_EQ(pre.kindName(), "CHOL_FULL");
    // Constraints are ordered by their first unknown: numbers 1 and 2 start at unknown 2, number 0
    // at 5 and number 3 at 7, which gives 1, 2, 0, 3.
    EXPECT_EQ(pre.order(), (std::vector<int>{1, 2, 0, 3}));

    // A missing, a short and a file of another order are refused.
    kyCholFullPreconditioner missing(8, 4, pairs, dir + "/none");
    EXPECT_FALSE(missing.setup(4, nullptr));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Keeps the 8-byte header and 20 doubles, while a packed factor of order 8 holds 44. The
    // header still looks right, so only the length can give the file away.
    ASSERT_TRUE(f.resize(8 + 8 * 20));
    f.close();
    kyCholFullPreconditioner shortFile(8, 4, pairs, file);
    EXPECT_FALSE(shortFile.setup(4, nullptr));
    kyCholFullPreconditioner otherOrder(7, 4, pairs, file);
    EXPECT_FALSE(otherOrder.setup(4, nullptr));
    delete K;
}

TEST(Pcg, IncompletePatternIsCachedOnce)
{
    const QString dir = kytest::freshDir("pcg-pattern");
    kyDenseMatrix* K = chainStiffness(10, 1.0, 1.0);
    // The factor file need not exist here: its path only supplies the folder for the pattern file.
    kyCholFullPreconditioner pre(10, 0, {}, dir + "/_init_chol_3_");
    // The arguments 3 and 1 reappear as K3 and D1 in the name, next to the order 10 and the
    // constraint count 0.
    const QString name = pre.patternFileName(3, 1);
    EXPECT_EQ(name, dir + "/sparsPattern_N10_M0_K3_D1_Al0");
    pre.buildPattern(*K, 3, 1);
    ASSERT_TRUE(QFile::exists(name));
    const auto first = pre.patterns;
    const QDateTime written = QFileInfo(name).lastModified();
    pre.buildPattern(*K, 3, 1);
    EXPECT_EQ(pre.patterns, first);
    EXPECT_EQ(QFileInfo(name).lastModified(), written);
    // A chain keeps its three diagonals.
    EXPECT_EQ(first[4], (std::vector<int>{3, 4, 5}));
    delete K;
}

// The pattern cache is trusted only when its header, its length and the
// fingerprint of the matrix match; a pattern of empty lists (K = 0) writes
// and reads back like any other.
TEST(Pcg, PatternCacheIsCheckedBeforeUse)
{
    const QString dir = kytest::freshDir("pcg-pattern-check");
    kyDenseMatrix* K = chainStiffness(10, 1.0, 1.0);
    kyDenseMatrix* other = chainStiffness(10, 1.0, 1.0);
    // Both mirrored entries are set to keep the matrix symmetric. At 5.0 the entry outweighs the
    // chain's couplings, so rows 0 and 5 get different lists than for K.
    other->data[5 * 10 + 0] = other->data[0 * 10 + 5] = 5.0;  // a far entry wins a slot

    // Empty lists.
    {
        kyCholFullPreconditioner pre(10, 0, {}, dir + "/_init_chol_0_");
        pre.buildPattern(*K, 0, 0);
        EXPECT_EQ(pre.patterns, std::vector<std::vector<int>>(10));
        // Planted wrong lists show that the second build really replaces what is in memory.
        pre.patterns.assign(10, {1});
        pre.buildPattern(*K, 0, 0);
        EXPECT_EQ(pre.patterns, std::vector<std::vector<int>>(10));
    }

    kyCholFullPreconditioner pre(10, 0, {}, dir + "/_init_chol_1_");
    // The name carries sizes and settings but nothing of the matrix, so K and other share one file
    // and only the fingerprint tells them apart.
    const QString name = pre.patternFileName(3, 0);
    pre.buildPattern(*other, 3, 0);
    const auto forOther = pre.patterns;
    pre.buildPattern(*K, 3, 0);
    const auto forK = pre.patterns;
    ASSERT_NE(forK, forOther);  // the cache of the other matrix was not taken

    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last build was for K, so these bytes are K's valid cache and the reference for the loop
    // below.
    const QByteArray good = f.readAll();
    f.close();
    // The body alone (the headerless layout), a truncated file, a trailing
    // byte and a changed header field are all computed again.
    const QByteArray bad[] = {good.mid(32), good.left(good.size() - 4), good + QByteArray(1, '\0'),
                              QByteArray(good).replace(12, 1, "\x04")};
    for (const QByteArray& bytes : bad) {
        QFile w(name);
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(bytes);
        w.close();
        // Cleared so that lists left from the previous round cannot pass for a result.
        pre.patterns.clear();
        pre.buildPattern(*other, 3, 0);
        EXPECT_EQ(pre.patterns, forOther);
        pre.buildPattern(*K, 3, 0);
        EXPECT_EQ(pre.patterns, forK);
        QFile r(name);
        ASSERT_TRUE(r.open(QIODevice::ReadOnly));
        // Rebuilding for K must restore the file byte for byte, so the written form depends only
        // on the matrix and the settings.
        EXPECT_EQ(r.readAll(), good);
    }
    delete K;
    delete other;
}
