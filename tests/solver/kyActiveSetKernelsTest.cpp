#include "kySolverTestUtil.h"

#include "solver/kyActiveSetKernels.h"
#include "solver/kyActiveSetLoop.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyThreadBudget.h"

#include <omp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kysolvertest;

namespace {

int64_t pk(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}

void fillRandom(kyDenseMatrix& m, Uniform& rnd)
{
    for (double& v : m.data)
        v = rnd.range(-1.0, 1.0);
}

struct Layout {
    std::vector<int> sizes;
    std::vector<kyDenseMatrix*> blocks;
    std::vector<int64_t> off;
    ~Layout()
    {
        for (kyDenseMatrix* b : blocks)
            delete b;
    }
};

// A symmetric, diagonally dominant (so positive definite) s x s matrix,
// cheap to make at large s.
kyDenseMatrix* dominantSpd(int s, Uniform& rnd)
{
    kyDenseMatrix* a = new kyDenseMatrix(s, s);
    for (int i = 0; i < s; ++i) {
        a->data[size_t(i) * s + i] = s;
        for (int j = 0; j < i; ++j)
            a->data[size_t(i) * s + j] = a->data[size_t(j) * s + i] = rnd.range(-1.0, 1.0);
    }
    return a;
}

void makeLayout(Layout& l, const std::vector<int>& sizes, Uniform& rnd, int k = 0, int m = -1,
                bool dominant = false)
{
    l.sizes = sizes;
    l.off.assign(sizes.size() + 1, 0);
    for (size_t b = 0; b < sizes.size(); ++b) {
        l.blocks.push_back(dominant ? dominantSpd(sizes[b], rnd) : randomSpd(sizes[b], rnd));
        l.off[b + 1] = l.off[b] + sizes[b] - ((m >= 1 && int(b) + 1 == m) ? k : 0);
    }
}

} // namespace

// The one-region rotation sequences give exactly the plain per-rotation
// results, whatever the thread count.
TEST(ActiveSetKernels, GivensKernelsMatchThePlainForms)
{
    Uniform rnd(12);
    const int n = 300;
    for (int a : {0, 17, 298, 299}) {
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        kyDenseMatrix Q(n, n);
        fillRandom(*L, rnd);
        fillRandom(Q, rnd);
        if (a + 5 < n)
            L->data[pk(a, a + 5)] = 0.0;  // an exact zero skips its rotation
        std::unique_ptr<kyDenseMatrix> L2(new kyDenseMatrix(*L));
        kyDenseMatrix Q2(Q);
        int c1 = n, c2 = n;
        givensAddConstraint(c1, n, a, *L, Q);
        givensAddConstraintReference(c2, n, a, *L2, Q2);
        EXPECT_EQ(c1, a);
        EXPECT_EQ(c2, a);
        EXPECT_EQ(L->data, L2->data) << a;
        EXPECT_EQ(Q.data, Q2.data) << a;
    }
    // a = n - 1: no rotation at all.
    {
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        kyDenseMatrix Q(n, n);
        fillRandom(Q, rnd);
        const std::vector<double> q0 = Q.data;
        int c = n;
        givensAddConstraint(c, n, n - 1, *L, Q);
        EXPECT_EQ(Q.data, q0);
    }
    for (int pos : {0, 5, 9}) {
        const int q = 10;
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        kyDenseMatrix Q(n, n);
        fillRandom(*L, rnd);
        fillRandom(Q, rnd);
        std::vector<int> idx{3, 1, 4, 15, 9, 2, 6, 5, 35, 8};
        std::vector<double> w(40, 1.0), u{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        for (int j = 0; j < q; ++j)
            w[idx[j]] = -1.0;
        std::unique_ptr<kyDenseMatrix> L2(new kyDenseMatrix(*L));
        kyDenseMatrix Q2(Q);
        std::vector<int> idx2 = idx;
        std::vector<double> w2 = w, u2 = u;
        const std::vector<double> q0 = Q.data;
        givensRemoveConstraint(pos, n, q + 1, q, idx.data(), w.data(), *L, Q, u.data());
        givensRemoveConstraintReference(pos, n, q + 1, q, idx2.data(), w2.data(), *L2, Q2, u2.data());
        EXPECT_EQ(L->data, L2->data);
        EXPECT_EQ(Q.data, Q2.data);
        EXPECT_EQ(idx, idx2);
        EXPECT_EQ(u, u2);
        const int removed = std::vector<int>{3, 1, 4, 15, 9, 2, 6, 5, 35, 8}[pos];
        EXPECT_EQ(w[removed], 1.0);
        if (pos == q - 1)
            EXPECT_EQ(Q.data, q0);  // the last position needs no rotation
        else
            EXPECT_EQ(idx[pos], std::vector<int>({3, 1, 4, 15, 9, 2, 6, 5, 35, 8})[pos + 1]);
    }
}

TEST(ActiveSetKernels, TriangularSolvesAndRatioTest)
{
    Uniform rnd(13);
    const int n = 6, q = 4;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    for (int r = 0; r < q; ++r)
        for (int c = 0; c <= r; ++c)
            L->data[pk(r, c)] = c == r ? 2.0 + r : rnd.range(-1.0, 1.0);
    const double rhs[q] = {1.0, -2.0, 0.5, 3.0};
    // Forward: L_q y = rhs.
    for (int j = 0; j < q; ++j)
        L->data[pk(n, j)] = rhs[j];
    forwardSolveWorkingRow(q, n, *L);
    for (int i = 0; i < q; ++i) {
        double s = 0.0;
        for (int j = 0; j <= i; ++j)
            s += L->data[pk(i, j)] * L->data[pk(n, j)];
        EXPECT_NEAR(s, rhs[i], 1e-14);
    }
    // Back: L_q' u = rhs.
    for (int j = 0; j < q; ++j)
        L->data[pk(n, j)] = rhs[j];
    std::vector<double> u(n, 0.0);
    double ratio = 42.0;
    const int idx[q] = {7, 3, 5, 1};
    const double mult[q] = {1.0, 1.0, 1.0, 1.0};
    EXPECT_EQ(backSolveAndRatioTest(q, 0, idx, n, false, -1.0, ratio, *L, u.data(), mult), -1);
    for (int j = 0; j < q; ++j) {
        double s = 0.0;
        for (int f = j; f < q; ++f)
            s += L->data[pk(f, j)] * u[f];
        EXPECT_NEAR(s, rhs[j], 1e-14);
    }
    EXPECT_EQ(ratio, 42.0);
    // Candidates are the u_i with u_i c < 0; the smallest |mult / u| wins,
    // the lower position on ties.
    L.reset(kyDenseMatrix::createPacked(n));
    for (int r = 0; r < q; ++r)
        L->data[pk(r, r)] = 1.0;
    const double w[q] = {2.0, -1.0, 4.0, 2.0};
    for (int j = 0; j < q; ++j)
        L->data[pk(n, j)] = w[j];
    const double mult2[q] = {1.0, 5.0, 3.0, 1.0};
    const int pos = backSolveAndRatioTest(q, 0, idx, n, true, -1.0, ratio, *L, u.data(), mult2);
    EXPECT_EQ(pos, 0);  // ratios 0.5, -, 0.75, 0.5: tie kept at position 0
    EXPECT_EQ(ratio, 0.5);
    // q = 0: u_0 = L(w, 0) / L(0, 0), no candidate.
    L->data[pk(n, 0)] = 3.0;
    L->data[0] = 2.0;
    ratio = 7.0;
    EXPECT_EQ(backSolveAndRatioTest(0, 0, idx, n, true, -1.0, ratio, *L, u.data(), mult2), -1);
    EXPECT_EQ(u[0], 1.5);
    EXPECT_EQ(ratio, 7.0);
}

TEST(ActiveSetKernels, ProductsOverTheBlocks)
{
    Uniform rnd(14);
    Layout lay;
    makeLayout(lay, {7, 300, 5}, rnd);
    const int n = 312;
    std::vector<double> v(n), src(n), dst(n);
    for (int i = 0; i < n; ++i) {
        v[i] = rnd.range(-1, 1);
        src[i] = rnd.range(-1, 1);
    }
    blockMatVecAdd(dst.data(), lay.off.data(), 3, src.data(), lay.blocks.data(), lay.sizes.data(),
                   v.data());
    std::vector<double> dstMerged(n);
    blockMatVecAddMerged(dstMerged.data(), lay.off.data(), 3, src.data(), lay.blocks.data(),
                         lay.sizes.data(), v.data(), 0, 1);
    EXPECT_EQ(dst, dstMerged);
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < lay.sizes[b]; ++i) {
            double s = src[lay.off[b] + i];
            for (int j = 0; j < lay.sizes[b]; ++j)
                s += lay.blocks[b]->data[i * lay.sizes[b] + j] * v[lay.off[b] + j];
            EXPECT_NEAR(dst[lay.off[b] + i], s, 1e-12);
        }

    // Q v into working row n; the trailing product; the working-row step.
    kyDenseMatrix Q(n, n);
    fillRandom(Q, rnd);
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    inverseFactorTimesVector(n, *L, Q, v.data());
    for (int i = 0; i < n; i += 31) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += Q.data[int64_t(i) * n + j] * v[j];
        EXPECT_NEAR(L->data[pk(n, i)], s, 1e-12);
    }
    std::vector<double> y = src;
    subtractTrailingProduct(n, n, *L, Q, y.data());
    EXPECT_EQ(y, src);
    const int q = 20;
    subtractTrailingProduct(q, n, *L, Q, y.data());
    for (int i = 0; i < n; i += 37) {
        double s = 0.0;
        for (int j = q; j < n; ++j)
            s += Q.data[int64_t(j) * n + i] * L->data[pk(n, j)];
        EXPECT_NEAR(y[i], src[i] - s, 1e-12);
    }
    std::vector<double> x(n, 0.0), g(n, 0.0), x2(n, 0.0), g2(n, 0.0);
    applyWorkingRowStep(q, g.data(), lay.off.data(), 3, n, lay.blocks.data(), lay.sizes.data(), *L, Q,
                        x.data());
    applyWorkingRowStepMerged(q, g2.data(), lay.off.data(), 3, n, lay.blocks.data(),
                              lay.sizes.data(), *L, Q, x2.data(), 0, 2);
    EXPECT_EQ(x, x2);
    EXPECT_EQ(g, g2);
    for (int i = 0; i < n; i += 41) {
        double z = 0.0;
        for (int j = 0; j < q; ++j)
            z += Q.data[int64_t(j) * n + i] * L->data[pk(n, j)];
        EXPECT_NEAR(x[i], z, 1e-12);
    }
    // g = A x.
    std::vector<double> zero(n, 0.0), ax(n);
    blockMatVecAdd(ax.data(), lay.off.data(), 3, zero.data(), lay.blocks.data(), lay.sizes.data(),
                   x.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(g[i], ax[i], 1e-12);

    // Objective change: zero from a point to itself, f(c) - f(a) otherwise.
    double T = 1.0, S = 1.0;
    objectiveChange(T, S, v.data(), lay.off.data(), 3, src.data(), lay.blocks.data(),
                    lay.sizes.data(), v.data());
    EXPECT_EQ(S, 0.0);
    EXPECT_EQ(T, 0.0);
    auto fval = [&](const std::vector<double>& p) {
        std::vector<double> kp(n);
        blockMatVecAdd(kp.data(), lay.off.data(), 3, zero.data(), lay.blocks.data(),
                       lay.sizes.data(), p.data());
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += p[i] * kp[i] + 2.0 * src[i] * p[i];
        return s;
    };
    objectiveChange(T, S, v.data(), lay.off.data(), 3, src.data(), lay.blocks.data(),
                    lay.sizes.data(), x.data());
    EXPECT_NEAR(S, fval(x) - fval(v), 1e-9 * T);
    double T2, S2;
    objectiveChangeMerged(T2, S2, v.data(), lay.off.data(), 3, src.data(), lay.blocks.data(),
                          lay.sizes.data(), x.data(), 0, 1);
    EXPECT_EQ(S, S2);
    EXPECT_EQ(T, T2);
    EXPECT_EQ(weightedDiagonalNorm(3, lay.sizes.data(), lay.off.data(), x.data(), src.data(),
                                   lay.blocks.data()),
              weightedDiagonalNormMerged(3, lay.sizes.data(), lay.off.data(), x.data(),
                                         src.data(), lay.blocks.data(), 0, 2));
}

TEST(ActiveSetKernels, WorkingRowFromPair)
{
    Uniform rnd(15);
    const int n = 5;
    kyDenseMatrix Q(n, n);
    fillRandom(Q, rnd);
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    std::vector<double> z(n, 3.0);
    workingRowFromPair(-1, 2, n, 1, *L, Q, z.data());
    for (int t = 0; t < n; ++t) {
        EXPECT_EQ(L->data[pk(1, t)], -Q.data[t * n + 2]);
        EXPECT_EQ(z[t], 0.0);
    }
    workingRowFromPair(3, -1, n, 2, *L, Q, z.data());
    for (int t = 0; t < n; ++t)
        EXPECT_EQ(L->data[pk(2, t)], Q.data[t * n + 3]);
    workingRowFromPair(3, 1, n, 0, *L, Q, z.data());
    for (int t = 0; t < n; ++t)
        EXPECT_EQ(L->data[pk(0, t)], Q.data[t * n + 3] - Q.data[t * n + 1]);
}

// The merged kernels with k > 0 against the dense merged operator (the
// operator the merged factor is built from): the block product, the
// working-row step and the objective change, on a small layout and on one
// large enough for the kernels' threads, with a block after the merged one.
TEST(ActiveSetKernels, MergedKernelsUseTheMergedOperator)
{
    struct Case {
        std::vector<int> sizes;
        int k, m, q;
    };
    for (const Case& c : {Case{{6, 5}, 2, 1, 3}, Case{{300, 700, 40}, 3, 1, 600}}) {
        SCOPED_TRACE(c.sizes[1]);
        Uniform rnd(16);
        Layout lay;
        const int k = c.k, m = c.m, B = int(c.sizes.size());
        makeLayout(lay, c.sizes, rnd, k, m, true);
        const int n = int(lay.off[B]);
        std::vector<double> dense(size_t(n) * n, 0.0);
        for (int b = 0; b < B; ++b) {
            const int s = c.sizes[b];
            const int64_t o = lay.off[b];
            for (int r = 0; r < s; ++r)
                for (int col = 0; col < s; ++col)
                    if (b != m || r >= k || col >= k)
                        dense[size_t(o + r) * n + size_t(o + col)] += lay.blocks[b]->data[size_t(r) * s + col];
        }
        auto denseTimes = [&](const std::vector<double>& v) {
            std::vector<double> y(size_t(n), 0.0);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    y[size_t(i)] += dense[size_t(i) * n + j] * v[size_t(j)];
            return y;
        };
        std::vector<double> v(static_cast<size_t>(n)), src(v), dst(v);
        for (int i = 0; i < n; ++i) {
            v[size_t(i)] = rnd.range(-1, 1);
            src[size_t(i)] = rnd.range(-1, 1);
        }
        const double tol = 1e-13 * c.sizes[1];
        blockMatVecAddMerged(dst.data(), lay.off.data(), B, src.data(), lay.blocks.data(), lay.sizes.data(),
                             v.data(), k, m);
        const std::vector<double> kv = denseTimes(v);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(dst[size_t(i)], src[size_t(i)] + kv[size_t(i)], tol) << i;

        // The working-row step: x moves by z = sum_j<q L(w, j) Q(j, :) and
        // g by K z, shared entries included.
        kyDenseMatrix Q(n, n);
        fillRandom(Q, rnd);
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        for (int j = 0; j < c.q; ++j)
            L->data[size_t(pk(n, j))] = rnd.range(-1, 1);
        std::vector<double> x = v, g = src;
        applyWorkingRowStepMerged(c.q, g.data(), lay.off.data(), B, n, lay.blocks.data(), lay.sizes.data(), *L, Q,
                                  x.data(), k, m);
        std::vector<double> z(size_t(n), 0.0);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < c.q; ++j)
                z[size_t(i)] += Q.data[size_t(j) * n + i] * L->data[size_t(pk(n, j))];
            ASSERT_NEAR(x[size_t(i)], v[size_t(i)] + z[size_t(i)], 1e-12 * c.q) << i;
        }
        const std::vector<double> kz = denseTimes(z);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR(g[size_t(i)], src[size_t(i)] + kz[size_t(i)], tol * c.q) << i;

        // The objective change from v to x: twice f(x) - f(v) for
        // f(p) = p'Kp / 2 + src'p.
        auto twiceF = [&](const std::vector<double>& p) {
            const std::vector<double> kp = denseTimes(p);
            double sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += p[size_t(i)] * kp[size_t(i)] + 2.0 * src[size_t(i)] * p[size_t(i)];
            return sum;
        };
        double T = 0.0, S = 0.0;
        objectiveChangeMerged(T, S, v.data(), lay.off.data(), B, src.data(), lay.blocks.data(), lay.sizes.data(),
                              x.data(), k, m);
        EXPECT_GT(T, 0.0);
        EXPECT_NEAR(S, twiceF(x) - twiceF(v), 1e-10 * T);
    }
}

// The merged loop with k = 0 solves the same problem as the plain loop.
TEST(ActiveSetKernels, MergedLoopWithoutSharedRowsMatchesThePlainLoop)
{
    kyQuadraticProblem p;
    Uniform rnd(17);
    setOperator(p, {randomSpd(6, rnd), randomSpd(5, rnd)});
    setConstraints(p, {{6, 0}, {7, 1}, {8, 2}, {10, -1}}, {-0.1, 0.2, 0.0, 0.3});
    for (int i = 0; i < p.size; ++i)
        p.loads[i] = rnd.range(-2.0, 2.0);
    const int n = p.size;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    kyDenseMatrix Q(n, n);
    ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *L), 0);
    inverseFactor(p.blockSizes, *L, Q);
    std::unique_ptr<kyDenseMatrix> L2(new kyDenseMatrix(*L));
    kyDenseMatrix Q2(Q);
    std::vector<double> x(n), x2(n), u(n), u2(n);
    std::vector<int> A(n), A2(n);
    int q = 0, q2 = 0;
    const int r1 = activeSetLoop(n, p.cnum, 0, p.pairs, p.gaps.data(), p.loads.data(), p.blocks,
                                 p.blockSizes, *L, Q, x.data(), q, A.data(), u.data(), true);
    const int r2 = activeSetLoopMerged(n, p.cnum, p.pairs, p.gaps.data(), p.loads.data(), p.blocks,
                                       p.blockSizes, *L2, Q2, x2.data(), q2, A2.data(), u2.data(), 0,
                                       1);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(q, q2);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], x2[i], 1e-12);
    std::vector<double> xb, ub;
    ASSERT_TRUE(bruteForce(p, xb, ub));
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[i], xb[i], 1e-9);
}

// A free plate tied to a rigid one at three shared variables, pressed
// against it by its loads: the merged loop gives the plain loop's answer on
// the dense merged operator.
TEST(ActiveSetKernels, MergedLoopOnAFreePlateMatchesThePlainLoop)
{
    const int k = 3, m = 1;
    for (int s : {60, 150}) {
        SCOPED_TRACE(s);
        Uniform rnd(40 + uint64_t(s));
        Layout lay;
        lay.sizes = {s, s};
        // The rigid plate on a foundation; the free plate held only by the
        // three shared variables (its first three, tied to the rigid
        // plate's last three).
        lay.blocks = {chainStiffness(s, 400.0, 30.0), chainStiffness(s, 300.0, 1e-3)};
        lay.off = {0, s - k, 2 * s - k};
        // The rigid block's trailing corner carries both plates' stiffness
        // between the shared variables, as the tie of the supports leaves it.
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < k; ++c)
                lay.blocks[0]->data[size_t(s - k + r) * s + size_t(s - k + c)] +=
                    lay.blocks[1]->data[size_t(r) * s + c];
        const int n = 2 * s - k;
        kyDenseMatrix* dense = new kyDenseMatrix(n, n);
        for (int b = 0; b < 2; ++b)
            for (int r = 0; r < s; ++r)
                for (int c = 0; c < s; ++c)
                    if (b != m || r >= k || c >= k)
                        dense->data[size_t(lay.off[b] + r) * n + size_t(lay.off[b] + c)] +=
                            lay.blocks[b]->data[size_t(r) * s + c];
        kyQuadraticProblem p;
        setOperator(p, {dense});
        // Contact of rigid node i with free node i (free variable
        // s - k + i), initial gaps of a wavy field; loads push the free
        // plate onto the rigid one.
        kyPairList pairs;
        std::vector<double> gaps;
        for (int i = k; i < s; ++i) {
            pairs.emplace_back(int(s - k + i), i);
            gaps.push_back(-(0.05 + 0.04 * std::sin(0.3 * i) + 0.01 * rnd.next()));
        }
        setConstraints(p, pairs, gaps);
        for (int i = s; i < n; ++i)
            p.loads[size_t(i)] = 50.0 * (0.5 + rnd.next());

        std::unique_ptr<kyDenseMatrix> Lp(kyDenseMatrix::createPacked(n));
        kyDenseMatrix Qp(n, n);
        ASSERT_EQ(blockCholesky(p.blockSizes, p.blocks, *Lp), 0);
        inverseFactor(p.blockSizes, *Lp, Qp);
        std::vector<double> xp(static_cast<size_t>(n)), up(static_cast<size_t>(n + 1));
        std::vector<int> Ap(static_cast<size_t>(n + 1));
        int qp = 0;
        ASSERT_EQ(activeSetLoop(n, p.cnum, 0, p.pairs, p.gaps.data(), p.loads.data(), p.blocks, p.blockSizes, *Lp,
                                Qp, xp.data(), qp, Ap.data(), up.data(), true),
                  0);
        ASSERT_GT(qp, 2);

        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
        kyDenseMatrix Q(n, n);
        ASSERT_EQ(blockCholeskyMerged(lay.sizes, lay.blocks, *L, k, m), 0);
        inverseFactorMerged(lay.sizes, *L, Q, k, m);
        std::vector<double> x(static_cast<size_t>(n)), u(static_cast<size_t>(n + 1));
        std::vector<int> A(static_cast<size_t>(n + 1));
        int q = 0;
        EXPECT_EQ(activeSetLoopMerged(n, p.cnum, p.pairs, p.gaps.data(), p.loads.data(), lay.blocks, lay.sizes,
                                      *L, Q, x.data(), q, A.data(), u.data(), k, m),
                  0);
        EXPECT_EQ(q, qp);
        double scale = 0.0;
        for (double v : xp)
            scale = std::max(scale, std::fabs(v));
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[size_t(i)], xp[size_t(i)], 1e-9 * scale) << i;
    }
}

// The threads of a solve: what the load of other work leaves free, at least
// one, at most the wanted count; this process's own share is not counted.
TEST(ThreadBudget, FreeCoresOnly)
{
    struct Case {
        int wanted, processors;
        double load, own;
        int expected;
    };
    const Case cases[] = {
        {8, 8, 0.0, 0.0, 8},    // idle machine
        {8, 8, 8.0, 8.0, 8},    // only this process busy
        {8, 8, 4.2, 0.0, 4},    // half the cores busy
        {8, 8, 22.0, 1.0, 1},   // overloaded: one thread
        {8, 8, 6.6, 0.5, 2},    // rounding of the free cores
        {4, 16, 1.0, 0.0, 4},   // never more than wanted
        {1, 8, 0.0, 0.0, 1},    // one wanted
        {8, 8, -1.0, 0.0, 8},   // no load average to be had
        {8, 8, 3.0, 6.0, 8},    // own share above the load
    };
    for (const Case& c : cases)
        EXPECT_EQ(kyThreadBudget::available(c.wanted, c.processors, c.load, c.own), c.expected)
            << c.wanted << " " << c.processors << " " << c.load << " " << c.own;
}

// The running count right after this process's last solver work holds its
// own team, still waiting actively for work: that is no other work; later,
// or with a team of one, the count stands as it is.
TEST(ThreadBudget, OwnSpinningTeamIsNoOtherWork)
{
    struct Case {
        double running;
        double since;
        int team;
        double expected;
    };
    const double spin = kyThreadBudget::kSpinSeconds;
    const Case cases[] = {
        {7.0, 0.0, 8, 0.0},          // the team spins, nothing else runs
        {9.0, 0.5 * spin, 8, 2.0},   // two other threads besides it
        {3.0, 0.5 * spin, 8, 0.0},   // part of the team asleep already
        {7.0, 2.0 * spin, 8, 7.0},   // long ago: the team sleeps
        {5.0, 0.0, 1, 5.0},          // a team of one spins no worker
        {-1.0, 0.0, 8, -1.0},        // count unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(kyThreadBudget::othersBesidesOwnTeam(c.running, c.since, c.team), c.expected)
            << c.running << " " << c.since << " " << c.team;
}

// A kernel's team: one thread for small work, never more than the current
// count nor than the work keeps busy, whatever the machine's load.
TEST(ThreadBudget, TeamFollowsTheWork)
{
    const int previous = omp_get_max_threads();
    omp_set_num_threads(8);
    EXPECT_EQ(kyThreadBudget::forWork(0.0), 1);
    EXPECT_EQ(kyThreadBudget::forWork(1e6), 1);
    const int twoThreads = kyThreadBudget::forWork(8.5e6);
    EXPECT_GE(twoThreads, 1);
    EXPECT_LE(twoThreads, 2);
    const int big = kyThreadBudget::forWork(1e12);
    EXPECT_GE(big, 1);
    EXPECT_LE(big, 8);
    omp_set_num_threads(1);
    EXPECT_EQ(kyThreadBudget::forWork(1e12), 1);
    omp_set_num_threads(previous);
}
