#include "kySolverTestUtil.h"

#include "solver/kyBlockCholesky.h"
#include "solver/kyGemmKernel.h"
#include "solver/kySolveStop.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace kysolvertest;

namespace {

struct Blocks {
    std::vector<int> sizes;
    std::vector<kyDenseMatrix*> mats;
    ~Blocks()
    {
        for (kyDenseMatrix* m : mats)
            delete m;
    }
    int order() const
    {
        int n = 0;
        for (int s : sizes)
            n += s;
        return n;
    }
};

void makeBlocks(Blocks& b, const std::vector<int>& sizes, uint64_t seed)
{
    Uniform rnd(seed);
    b.sizes = sizes;
    for (int s : sizes)
        b.mats.push_back(randomSpd(s, rnd, 0.5));
}

// A symmetric, strictly diagonally dominant block (cheap at large orders).
kyDenseMatrix* dominantSpd(int s, Uniform& rnd)
{
    kyDenseMatrix* a = new kyDenseMatrix(s, s);
    for (int i = 0; i < s; ++i) {
        for (int j = 0; j < i; ++j)
            a->data[int64_t(i) * s + j] = a->data[int64_t(j) * s + i] = rnd.range(-1.0, 1.0);
        a->data[int64_t(i) * s + i] = s + rnd.range(0.0, 1.0);
    }
    return a;
}

double maxAbsDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

} // namespace

// The blocked parallel factorisation and inverse factor against the plain
// row-oriented forms, for block sizes around the panel widths.
TEST(BlockCholesky, BlockedKernelsAgreeWithPlainForms)
{
    const std::vector<std::vector<int>> cases = {{1}, {7, 3}, {130, 1, 64}, {300, 257}};
    for (const std::vector<int>& sizes : cases) {
        Blocks b;
        makeBlocks(b, sizes, 11 + sizes.size());
        const int n = b.order();
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        std::unique_ptr<kyDenseMatrix> Lr(kyDenseMatrix::createPacked(n));
        ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
        ASSERT_EQ(blockCholeskyReference(b.sizes, b.mats, *Lr, 0, 0), 0);
        EXPECT_LT(maxAbsDiff(L->data, Lr->data), 1e-12) << "n = " << n;
        kyDenseMatrix M(n, n), Mr(n, n);
        inverseFactor(b.sizes, *L, M);
        inverseFactorReference(b.sizes, *Lr, Mr, 0, 0);
        EXPECT_LT(maxAbsDiff(M.data, Mr.data), 1e-11) << "n = " << n;
        // M L = I inside every block, zeros between blocks.
        int o = 0;
        for (int s : b.sizes) {
            for (int i = 0; i < s; i += 7)
                for (int j = 0; j <= i; ++j) {
                    double sum = 0.0;
                    for (int k = j; k <= i; ++k)
                        sum += M.data[int64_t(o + i) * n + o + k]
                               * L->data[kyDenseMatrix::packedIndex(o + k, o + j)];
                    EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-10);
                }
            o += s;
        }
    }
}

TEST(BlockCholesky, ResultsDoNotDependOnTheThreadCount)
{
    Blocks b;
    makeBlocks(b, {300, 90, 257}, 5);
    const int n = b.order();
    const int threads = omp_get_max_threads();
    std::unique_ptr<kyDenseMatrix> L1(kyDenseMatrix::createPacked(n)), L2(kyDenseMatrix::createPacked(n));
    kyDenseMatrix M1(n, n), M2(n, n);
    omp_set_num_threads(1);
    ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L1), 0);
    inverseFactor(b.sizes, *L1, M1);
    omp_set_num_threads(threads);
    ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L2), 0);
    inverseFactor(b.sizes, *L2, M2);
    EXPECT_EQ(L1->data, L2->data);
    EXPECT_EQ(M1.data, M2.data);
}

TEST(BlockCholesky, OrderOneAndInverse)
{
    kyDenseMatrix a(1, 1);
    a.data[0] = 4.0;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(1));
    ASSERT_EQ(blockCholesky({1}, {&a}, *L), 0);
    EXPECT_EQ(L->data[0], 2.0);
    kyDenseMatrix M(1, 1), X(1, 1);
    inverseFactor({1}, *L, M);
    EXPECT_EQ(M.data[0], 0.5);
    EXPECT_EQ(invertSpdMatrix(1, a, X), 0);
    EXPECT_EQ(X.data[0], 0.25);
    kyDenseMatrix e(0, 0), ex(0, 0);
    EXPECT_EQ(invertSpdMatrix(0, e, ex), 0);
}

TEST(BlockCholesky, InverseIsSymmetricAndInverts)
{
    Uniform rnd(3);
    const int n = 40;
    std::unique_ptr<kyDenseMatrix> a(randomSpd(n, rnd));
    kyDenseMatrix X(n, n);
    ASSERT_EQ(invertSpdMatrix(n, *a, X), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            EXPECT_EQ(X.data[i * n + j], X.data[j * n + i]);
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += a->data[i * n + k] * X.data[k * n + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10);
        }
}

// A block that is not positive definite (last pivot below the threshold, a
// negative pivot, or a NaN) makes the whole call fail with 108, even when
// every other block factorises; invertSpdMatrix then leaves X untouched.
TEST(BlockCholesky, FailuresReturn108)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double lastDiagonal;
    };
    const Case cases[] = {{"singular", 1.0}, {"negative", -3.0}, {"nan", nan}};
    for (const Case& c : cases) {
        Blocks b;
        makeBlocks(b, {150, 3}, 9);
        kyDenseMatrix* bad = b.mats[1];
        // Rows 1 and 2 equal: the last pivot vanishes when the diagonal is 1.
        for (double& v : bad->data)
            v = 0.0;
        bad->data[0] = 1.0;
        bad->data[4] = 1.0;
        bad->data[5] = bad->data[7] = 1.0;
        bad->data[8] = c.lastDiagonal;
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(b.order()));
        EXPECT_EQ(blockCholesky(b.sizes, b.mats, *L), 108) << c.name;
        std::unique_ptr<kyDenseMatrix> Lr(kyDenseMatrix::createPacked(b.order()));
        EXPECT_EQ(blockCholeskyReference(b.sizes, b.mats, *Lr, 0, 0), 108) << c.name;
        std::vector<double> compact(static_cast<size_t>(compactFactorCount(b.sizes)));
        EXPECT_EQ(blockCholeskyCompact(b.sizes, b.mats, compact.data()), 108) << c.name;
        kyDenseMatrix X(3, 3);
        X.data.assign(9, 5.0);
        EXPECT_EQ(invertSpdMatrix(3, *bad, X), 108) << c.name;
        EXPECT_EQ(X.data, std::vector<double>(9, 5.0));
    }
}

// The compact storage (the diagonal blocks' triangles one after the other)
// holds exactly the entries of the full layouts, small blocks (one per
// thread) and large ones (blocked) alike.
TEST(BlockCholesky, CompactStorageEqualsTheFullLayouts)
{
    const std::vector<std::vector<int>> cases = {{1}, {7, 3}, {130, 1, 64}, {300, 257}};
    for (const std::vector<int>& sizes : cases) {
        Blocks b;
        makeBlocks(b, sizes, 5 + sizes.size());
        const int n = b.order();
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        kyDenseMatrix M(n, n);
        ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
        inverseFactor(b.sizes, *L, M);
        const int64_t count = compactFactorCount(b.sizes);
        std::vector<double> cl(static_cast<size_t>(count), -1.0), cm(static_cast<size_t>(count), -1.0);
        ASSERT_EQ(blockCholeskyCompact(b.sizes, b.mats, cl.data()), 0);
        inverseFactorCompact(b.sizes, cl.data(), cm.data());
        int64_t k = 0, o = 0;
        bool same = true;
        for (int s : b.sizes) {
            for (int64_t r = 0; r < s; ++r)
                for (int64_t c = 0; c <= r; ++c, ++k)
                    same = same && cl[k] == L->data[kyDenseMatrix::packedIndex(o + r, o + c)]
                           && cm[k] == M.data[(o + r) * n + o + c];
            o += s;
        }
        EXPECT_EQ(k, count);
        EXPECT_TRUE(same) << "sizes " << sizes.size() << " first " << sizes[0];
    }
}

// The merged layout: with k = 0 the plain factor; with k > 0 the factor of
// the combined block, checked against the dense combined matrix.
TEST(BlockCholesky, MergedLayout)
{
    Blocks b;
    makeBlocks(b, {5, 20, 9}, 21);
    const int n = b.order();
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n)), Lm(kyDenseMatrix::createPacked(n));
    ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
    ASSERT_EQ(blockCholeskyMerged(b.sizes, b.mats, *Lm, 0, 2), 0);
    EXPECT_LT(maxAbsDiff(L->data, Lm->data), 1e-13);
    kyDenseMatrix M(n, n), Mm(n, n);
    inverseFactor(b.sizes, *L, M);
    inverseFactorMerged(b.sizes, *Lm, Mm, 0, 2);
    EXPECT_LT(maxAbsDiff(M.data, Mm.data), 1e-12);

    // k = 3: blocks 1 and 2 share three variables.
    const int k = 3, m = 2;
    const int nm = n - k;
    // Make the combined matrix positive definite: strengthen block 2's diagonal.
    for (int i = 0; i < 9; ++i)
        b.mats[2]->data[i * 9 + i] += 5.0;
    std::unique_ptr<kyDenseMatrix> Lk(kyDenseMatrix::createPacked(nm)), Lkr(kyDenseMatrix::createPacked(nm));
    ASSERT_EQ(blockCholeskyMerged(b.sizes, b.mats, *Lk, k, m), 0);
    ASSERT_EQ(blockCholeskyReference(b.sizes, b.mats, *Lkr, k, m), 0);
    EXPECT_LT(maxAbsDiff(Lk->data, Lkr->data), 1e-12);
    // Rows of block 2 reach the last k columns of block 1.
    const int o2 = 5 + 20 - k;
    bool coupled = false;
    for (int r = k; r < 9; ++r)
        for (int c = 0; c < k; ++c)
            coupled = coupled || Lk->data[kyDenseMatrix::packedIndex(o2 + r, o2 + c)] != 0.0;
    EXPECT_TRUE(coupled);
    kyDenseMatrix Mk(nm, nm), Mkr(nm, nm);
    inverseFactorMerged(b.sizes, *Lk, Mk, k, m);
    inverseFactorReference(b.sizes, *Lkr, Mkr, k, m);
    EXPECT_LT(maxAbsDiff(Mk.data, Mkr.data), 1e-11);
}

// Every product kernel this processor can run against the plain loops.
TEST(BlockCholesky, ProductKernelVariantsAgree)
{
    Uniform rnd(31);
    const int kc = 37;
    const int ldb = 21;
    std::vector<double> rows(8 * kc), b(kc * ldb);
    for (double& v : rows)
        v = rnd.range(-1.0, 1.0);
    for (double& v : b)
        v = rnd.range(-1.0, 1.0);
    const double* a[8];
    for (int i = 0; i < 8; ++i)
        a[i] = rows.data() + i * kc;
    double ref[8 * 16];
    kygemm::kernelPlain(kc, a, b.data(), ldb, ref, 16);
    for (const char* name : {"avx512", "avx2", "plain"}) {
        const kygemm::KernelFn fn = kygemm::kernelVariant(name);
        if (!fn)
            continue;
        double c[8 * 16];
        fn(kc, a, b.data(), ldb, c);
        for (int i = 0; i < 8 * 16; ++i)
            EXPECT_NEAR(c[i], ref[i], 1e-13) << name << " " << i;
    }
}

// X = M'M of a lower-triangular M against the plain dot products, for orders
// around the tile and slice widths, with rows of different strides (as in a
// packed copy) and nothing read above the diagonal; the result is exactly
// symmetric and the same for every thread count.
TEST(BlockCholesky, GramOfLowerTriangleAgreesWithPlainForm)
{
    const int threads = omp_get_max_threads();
    for (int s : {1, 2, 3, 7, 16, 64, 65, 130, 257, 300}) {
        Uniform rnd(100 + s);
        // Row l holds l + 1 entries, followed by NaN that must not be read.
        std::vector<std::vector<double>> store(s);
        std::vector<const double*> rows(s);
        for (int l = 0; l < s; ++l) {
            store[l].assign(l + 1 + 3, std::numeric_limits<double>::quiet_NaN());
            for (int c = 0; c <= l; ++c)
                store[l][c] = c == l ? rnd.range(0.5, 2.0) : rnd.range(-1.0, 1.0);
            rows[l] = store[l].data();
        }
        const int ld = s + 3;
        std::vector<double> ref(int64_t(s) * ld, -7.0), x1(ref), x2(ref);
        gramOfLowerTriangleReference(s, rows.data(), ref.data(), ld);
        omp_set_num_threads(1);
        gramOfLowerTriangle(s, rows.data(), x1.data(), ld);
        omp_set_num_threads(threads);
        gramOfLowerTriangle(s, rows.data(), x2.data(), ld);
        EXPECT_EQ(x1, x2) << "s = " << s;
        double scale = 0.0;
        for (double v : ref)
            scale = std::max(scale, std::fabs(v));
        EXPECT_LT(maxAbsDiff(x1, ref), 1e-13 * scale) << "s = " << s;
        for (int i = 0; i < s; ++i) {
            EXPECT_EQ(x1[int64_t(i) * ld + s], -7.0) << "s = " << s; // padding untouched
            for (int j = 0; j < i; ++j)
                ASSERT_EQ(x1[int64_t(i) * ld + j], x1[int64_t(j) * ld + i]) << "s = " << s;
        }
    }
}

// Blocks large enough for the panel-parallel factorisation, at orders around
// the panel widths and mixed with small blocks: against the plain forms, and
// identical for one and for all threads.
TEST(BlockCholesky, LargeBlocksAgreeWithPlainFormsForEveryThreadCount)
{
    const int threads = omp_get_max_threads();
    const std::vector<std::vector<int>> cases = {
        {128}, {129}, {191, 193}, {255, 256}, {257}, {320}, {383, 2, 385}, {449, 3}, {1000},
        {400, 70, 257}};
    for (const std::vector<int>& sizes : cases) {
        Blocks b;
        Uniform rnd(40 + sizes.size() + sizes[0]);
        b.sizes = sizes;
        for (int s : sizes)
            b.mats.push_back(dominantSpd(s, rnd));
        const int n = b.order();
        std::unique_ptr<kyDenseMatrix> L1(kyDenseMatrix::createPacked(n)),
            L(kyDenseMatrix::createPacked(n)), Lr(kyDenseMatrix::createPacked(n));
        omp_set_num_threads(1);
        ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L1), 0);
        kyDenseMatrix M1(n, n);
        inverseFactor(b.sizes, *L1, M1);
        omp_set_num_threads(threads);
        ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
        kyDenseMatrix M(n, n), Mr(n, n);
        inverseFactor(b.sizes, *L, M);
        EXPECT_EQ(L1->data, L->data) << "n = " << n;
        EXPECT_EQ(M1.data, M.data) << "n = " << n;
        ASSERT_EQ(blockCholeskyReference(b.sizes, b.mats, *Lr, 0, 0), 0);
        inverseFactorReference(b.sizes, *Lr, Mr, 0, 0);
        EXPECT_LT(maxAbsDiff(L->data, Lr->data), 1e-12 * std::sqrt(double(n))) << "n = " << n;
        EXPECT_LT(maxAbsDiff(M.data, Mr.data), 1e-14) << "n = " << n;
    }
}

// Several large blocks at once (run side by side on shares of the threads
// when enough are free): the compact factor, its inverse and the Gram
// products of the inverse factor's triangles are the same as one block
// after the other with all threads, and as with one thread.
TEST(BlockCholesky, BlocksSideBySideGiveTheSameResults)
{
    const int threads = omp_get_max_threads();
    Blocks b;
    Uniform rnd(61);
    b.sizes = {700, 20, 650, 300};
    for (int s : b.sizes)
        b.mats.push_back(dominantSpd(s, rnd));
    const int64_t count = compactFactorCount(b.sizes);
    struct Run {
        std::vector<double> L, M, X;
    };
    auto run = [&](int t) {
        omp_set_num_threads(t);
        Run r;
        r.L.assign(static_cast<size_t>(count), -1.0);
        r.M.assign(static_cast<size_t>(count), -1.0);
        EXPECT_EQ(blockCholeskyCompact(b.sizes, b.mats, r.L.data()), 0);
        inverseFactorCompact(b.sizes, r.L.data(), r.M.data());
        // The Gram product of every block's inverse factor, all blocks at once.
        std::vector<int64_t> start(1, 0), xoff(1, 0);
        for (int s : b.sizes) {
            start.push_back(start.back() + int64_t(s) * (s + 1) / 2);
            xoff.push_back(xoff.back() + int64_t(s) * s);
        }
        r.X.assign(static_cast<size_t>(xoff.back()), -1.0);
        forBlocksSideBySide(b.sizes, [&](int k) {
            const int64_t s = b.sizes[k];
            std::vector<const double*> rows(static_cast<size_t>(s));
            for (int64_t l = 0; l < s; ++l)
                rows[l] = r.M.data() + start[k] + l * (l + 1) / 2;
            gramOfLowerTriangle(s, rows.data(), r.X.data() + xoff[k], s);
        });
        omp_set_num_threads(threads);
        return r;
    };
    const Run one = run(1), all = run(threads);
    EXPECT_EQ(one.L, all.L);
    EXPECT_EQ(one.M, all.M);
    EXPECT_EQ(one.X, all.X);
    // Against the full layouts, one block after the other.
    const int n = b.order();
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    kyDenseMatrix M(n, n);
    ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
    inverseFactor(b.sizes, *L, M);
    int64_t k = 0, o = 0;
    bool same = true;
    for (int s : b.sizes) {
        for (int64_t r = 0; r < s; ++r)
            for (int64_t c = 0; c <= r; ++c, ++k)
                same = same && all.L[k] == L->data[kyDenseMatrix::packedIndex(o + r, o + c)]
                       && all.M[k] == M.data[(o + r) * n + o + c];
        o += s;
    }
    EXPECT_TRUE(same);
    // Every block visited exactly once; empty blocks are skipped.
    std::vector<int> visits(5, 0);
    forBlocksSideBySide({400, 0, 400, 3, 400}, [&](int i) {
#pragma omp atomic
        ++visits[i];
    });
    EXPECT_EQ(visits, (std::vector<int>{1, 0, 1, 1, 1}));
}

// An order beyond the plain form's reach in a quick test (the wider panels):
// L L' reproduces sampled entries of the block.
TEST(BlockCholesky, WidePanelsReproduceTheBlock)
{
    const int n = 1700;
    Uniform rnd(77);
    std::unique_ptr<kyDenseMatrix> a(dominantSpd(n, rnd));
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    ASSERT_EQ(blockCholesky({n}, {a.get()}, *L), 0);
    for (int q = 0; q < 3000; ++q) {
        const int i = static_cast<int>(rnd.range(0.0, n - 1e-9));
        const int j = q < 100 ? i : static_cast<int>(rnd.range(0.0, i + 1 - 1e-9));
        double sum = 0.0;
        for (int k = 0; k <= j; ++k)
            sum += L->data[kyDenseMatrix::packedIndex(i, k)] * L->data[kyDenseMatrix::packedIndex(j, k)];
        ASSERT_NEAR(sum, a->data[int64_t(i) * n + j], 1e-11 * n) << i << " " << j;
    }
}

// Orders around the changes of panel width: the same factor for one
// thread, three and all, and L L' reproduces sampled entries of the block.
TEST(BlockCholesky, WidePanelCutOverIsTheSameForEveryThreadCount)
{
    const int threads = omp_get_max_threads();
    for (int n : {1536, 1537, 4097}) {
        Uniform rnd(n);
        std::unique_ptr<kyDenseMatrix> a(dominantSpd(n, rnd));
        const int64_t count = compactFactorCount({n});
        std::vector<std::vector<double>> factors;
        for (int t : {1, 3, threads}) {
            omp_set_num_threads(t);
            std::vector<double> L(static_cast<size_t>(count), -1.0);
            EXPECT_EQ(blockCholeskyCompact({n}, {a.get()}, L.data()), 0);
            factors.push_back(std::move(L));
        }
        omp_set_num_threads(threads);
        EXPECT_EQ(factors[0], factors[1]) << n;
        EXPECT_EQ(factors[0], factors[2]) << n;
        const std::vector<double>& L = factors[0];
        for (int q = 0; q < 500; ++q) {
            const int i = static_cast<int>(rnd.range(0.0, n - 1e-9));
            const int j = q < 50 ? i : static_cast<int>(rnd.range(0.0, i + 1 - 1e-9));
            double sum = 0.0;
            for (int k = 0; k <= j; ++k)
                sum += L[kyDenseMatrix::packedIndex(i, k)] * L[kyDenseMatrix::packedIndex(j, k)];
            ASSERT_NEAR(sum, a->data[int64_t(i) * n + j], 1e-11 * n) << n << ": " << i << " " << j;
        }
    }
}

// A pivot that fails in a later panel of a large block, or in a large block
// merged with the one before it, fails the whole call.
TEST(BlockCholesky, LargeBlockFailureReturns108)
{
    for (int row : {15, 130, 300, 399}) { // past the 10 rows the merged layout drops
        Blocks b;
        Uniform rnd(row);
        b.sizes = {40, 400};
        for (int s : b.sizes)
            b.mats.push_back(dominantSpd(s, rnd));
        b.mats[1]->data[int64_t(row) * 400 + row] = -1.0;
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(b.order()));
        EXPECT_EQ(blockCholesky(b.sizes, b.mats, *L), 108) << row;
        std::unique_ptr<kyDenseMatrix> Lm(kyDenseMatrix::createPacked(b.order() - 10));
        EXPECT_EQ(blockCholeskyMerged(b.sizes, b.mats, *Lm, 10, 1), 108) << row;
    }
    // Wide panels: in the second panel and in the last one, one thread or all.
    const int threads = omp_get_max_threads();
    const int n = 1600;
    Uniform rnd(3);
    std::unique_ptr<kyDenseMatrix> a(dominantSpd(n, rnd));
    std::vector<double> L(static_cast<size_t>(compactFactorCount({n})));
    for (int row : {300, 1590}) {
        const double keep = a->data[int64_t(row) * n + row];
        a->data[int64_t(row) * n + row] = -1.0;
        for (int t : {1, threads}) {
            omp_set_num_threads(t);
            EXPECT_EQ(blockCholeskyCompact({n}, {a.get()}, L.data()), 108) << row << " " << t;
        }
        omp_set_num_threads(threads);
        a->data[int64_t(row) * n + row] = keep;
    }
    EXPECT_EQ(blockCholeskyCompact({n}, {a.get()}, L.data()), 0);
}

// A merged layout whose combined block takes the panel-parallel path.
TEST(BlockCholesky, LargeMergedBlockAgreesWithPlainForm)
{
    Blocks b;
    Uniform rnd(8);
    b.sizes = {30, 200, 180};
    for (int s : b.sizes)
        b.mats.push_back(dominantSpd(s, rnd));
    const int k = 25, m = 2;
    const int n = b.order() - k;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n)), Lr(kyDenseMatrix::createPacked(n));
    ASSERT_EQ(blockCholeskyMerged(b.sizes, b.mats, *L, k, m), 0);
    ASSERT_EQ(blockCholeskyReference(b.sizes, b.mats, *Lr, k, m), 0);
    EXPECT_LT(maxAbsDiff(L->data, Lr->data), 1e-12);
    kyDenseMatrix M(n, n), Mr(n, n);
    inverseFactorMerged(b.sizes, *L, M, k, m);
    inverseFactorReference(b.sizes, *Lr, Mr, k, m);
    EXPECT_LT(maxAbsDiff(M.data, Mr.data), 1e-13);
}

// Every packed product kernel this processor can run against the plain one.
TEST(BlockCholesky, PackedProductKernelVariantsAgree)
{
    Uniform rnd(32);
    const int kc = 41;
    std::vector<double> a(8 * kc), b(kc * 16);
    for (double& v : a)
        v = rnd.range(-1.0, 1.0);
    for (double& v : b)
        v = rnd.range(-1.0, 1.0);
    double ref[8 * 16];
    kygemm::packedKernelVariant("plain")(kc, a.data(), b.data(), ref);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 16; ++j) {
            double s = 0.0;
            for (int k = 0; k < kc; ++k)
                s += a[k * 8 + i] * b[k * 16 + j];
            ASSERT_NEAR(ref[i * 16 + j], s, 1e-13);
        }
    for (const char* name : {"avx512", "avx2"}) {
        const kygemm::PackedKernelFn fn = kygemm::packedKernelVariant(name);
        if (!fn)
            continue;
        double c[8 * 16];
        fn(kc, a.data(), b.data(), c);
        for (int i = 0; i < 8 * 16; ++i)
            EXPECT_NEAR(c[i], ref[i], 1e-13) << name << " " << i;
    }
}

// The product subtracted in place: exactly the packed kernel's product
// subtracted, only the first counts[i] entries of each row written.
TEST(BlockCholesky, PackedSubtractKernelWritesOnlyTheCountedEntries)
{
    const kygemm::PackedSubtractFn sub = kygemm::packedSubtractKernel();
    if (!sub)
        GTEST_SKIP() << "no in-place kernel on this processor";
    Uniform rnd(33);
    const int kc = 37;
    std::vector<double> a(8 * kc), b(kc * 16);
    for (double& v : a)
        v = rnd.range(-1.0, 1.0);
    for (double& v : b)
        v = rnd.range(-1.0, 1.0);
    double product[8 * 16];
    kygemm::packedKernel()(kc, a.data(), b.data(), product);
    const int counts[8] = {0, 1, 7, 8, 9, 15, 16, 16};
    std::vector<double> block(8 * 20), before;
    for (double& v : block)
        v = rnd.range(-1.0, 1.0);
    before = block;
    double* rows[8];
    for (int i = 0; i < 8; ++i)
        rows[i] = counts[i] > 0 ? block.data() + i * 20 + 2 : nullptr;
    sub(kc, a.data(), b.data(), rows, counts);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 20; ++j) {
            const int c = j - 2;
            const double want =
                c >= 0 && c < counts[i] ? before[i * 20 + j] - product[i * 16 + c] : before[i * 20 + j];
            EXPECT_EQ(block[i * 20 + j], want) << i << " " << j;
        }
}

// A factorisation and an inverse factor of a large order ask the solve's
// check between pieces of their work, on the thread that installed it, so
// that a solve's window opens on time whatever the order: alone, at least
// once per 16 million operations; with helper threads, between the pieces
// it takes itself. The same factor with a check, without one and with one
// that says Stop from its first question (a factorisation runs whole; the
// Stop is kept for the method's next question).
TEST(BlockCholesky, LongKernelsAskTheSolvesCheckBetweenTheirPieces)
{
    Uniform rnd(77);
    const int n = 1600;
    Blocks b;
    b.sizes = {n};
    b.mats.push_back(dominantSpd(n, rnd));
    std::unique_ptr<kyDenseMatrix> plain(kyDenseMatrix::createPacked(n));
    ASSERT_EQ(blockCholesky(b.sizes, b.mats, *plain), 0);
    kyDenseMatrix plainInverse(n, n);
    inverseFactor(b.sizes, *plain, plainInverse);
    const double work = double(n) * n * n / 3.0; // of each
    const int threads = omp_get_max_threads();
    struct Restore {
        int threads;
        ~Restore() { omp_set_num_threads(threads); }
    } restore{threads};

    for (const int team : {1, threads})
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(testing::Message() << team << " threads, " << (stop ? "Stop from the first question" : "no Stop"));
            omp_set_num_threads(team);
            int asked = 0;
            std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
            kyDenseMatrix M(n, n);
            int askedFactor = 0;
            {
                kySolveStop::Scope scope([&asked, stop] {
                    ++asked;
                    return stop;
                });
                ASSERT_EQ(blockCholesky(b.sizes, b.mats, *L), 0);
                askedFactor = asked;
                inverseFactor(b.sizes, *L, M);
                EXPECT_EQ(kySolveStop::seen(), stop);
                EXPECT_EQ(kySolveStop::requested(), stop) << "the method's next question";
            }
            if (stop) {
                EXPECT_EQ(asked, 1) << "a Stop seen is asked no more";
            } else if (team == 1) {
                EXPECT_GE(askedFactor, work / 16e6) << askedFactor << " questions";
                EXPECT_GE(asked - askedFactor, work / 16e6) << asked - askedFactor << " questions";
            } else {
                EXPECT_GT(askedFactor, 0);
                EXPECT_GT(asked - askedFactor, 0);
            }
            EXPECT_TRUE(L->data == plain->data) << "the factor depends on the questions";
            EXPECT_TRUE(M.data == plainInverse.data) << "the inverse factor depends on the questions";
        }
}
