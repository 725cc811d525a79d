#pragma once
// Small deterministic problems for the solver tests.

#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"

#include <cstdint>
#include <random>
#include <vector>

namespace kysolvertest {

// Uniform numbers in [0, 1) from a fixed 64-bit Mersenne twister (the same
// sequence on every platform).
class Uniform
{
public:
    explicit Uniform(uint64_t seed) : m_gen(seed) {}
    double next() { return static_cast<double>(m_gen() >> 11) * (1.0 / 9007199254740992.0); }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
    int index(int count) { return static_cast<int>(next() * count); }

private:
    std::mt19937_64 m_gen;
};

// A symmetric positive definite s x s matrix: G'G / s + shift I.
inline kyDenseMatrix* randomSpd(int s, Uniform& rnd, double shift = 1.0)
{
    std::vector<double> g(static_cast<size_t>(s) * s);
    for (double& v : g)
        v = rnd.range(-1.0, 1.0);
    kyDenseMatrix* a = new kyDenseMatrix(s, s);
    for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j) {
            double sum = 0.0;
            for (int k = 0; k < s; ++k)
                sum += g[k * s + i] * g[k * s + j];
            a->data[i * s + j] = sum / s + (i == j ? shift : 0.0);
        }
    return a;
}

// Plate-like stiffness: a 1-D chain of springs on an elastic foundation.
inline kyDenseMatrix* chainStiffness(int s, double k, double foundation)
{
    kyDenseMatrix* a = new kyDenseMatrix(s, s);
    for (int i = 0; i < s; ++i) {
        a->data[i * s + i] = foundation + (i > 0 ? k : 0.0) + (i + 1 < s ? k : 0.0);
        if (i > 0)
            a->data[i * s + i - 1] = -k;
        if (i + 1 < s)
            a->data[i * s + i + 1] = -k;
    }
    return a;
}

// Fills a problem's operator (takes ownership of the blocks) and sizes its
// vectors; pairs, gaps and loads are set by the caller.
inline void setOperator(kyQuadraticProblem& p, const std::vector<kyDenseMatrix*>& blocks)
{
    p.blocks = blocks;
    p.blockSizes.clear();
    p.size = 0;
    for (kyDenseMatrix* b : blocks) {
        p.blockSizes.push_back(b->rows);
        p.size += b->rows;
    }
    p.partCount = static_cast<int>(blocks.size());
    p.solution.assign(static_cast<size_t>(p.size), 0.0);
    p.loads.assign(static_cast<size_t>(p.size), 0.0);
}

inline void setConstraints(kyQuadraticProblem& p, const kyPairList& pairs,
                           const std::vector<double>& gaps)
{
    p.pairs = pairs;
    p.gaps = gaps;
    p.cnum = static_cast<int>(pairs.size());
    p.forces.assign(pairs.size(), 0.0);
    p.activeValues.assign(pairs.size(), 0.0);
}

// Dense operator of the problem (n x n, row-major).
inline std::vector<double> denseOperator(const kyQuadraticProblem& p)
{
    const int n = p.size;
    std::vector<double> K(static_cast<size_t>(n) * n, 0.0);
    int o = 0;
    for (size_t b = 0; b < p.blocks.size(); ++b) {
        const int s = p.blockSizes[b];
        for (int i = 0; i < s; ++i)
            for (int j = 0; j < s; ++j)
                K[static_cast<size_t>(o + i) * n + o + j] = p.blocks[b]->data[i * s + j];
        o += s;
    }
    return K;
}

// Solves A x = r (A n x n row-major, copied) by Gaussian elimination with
// partial pivoting. False when A is singular to working precision.
inline bool gaussSolve(std::vector<double> A, std::vector<double> r, int n, std::vector<double>& x)
{
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int i = c + 1; i < n; ++i)
            if (std::fabs(A[i * n + c]) > std::fabs(A[piv * n + c]))
                piv = i;
        if (std::fabs(A[piv * n + c]) < 1e-12)
            return false;
        if (piv != c) {
            for (int j = 0; j < n; ++j)
                std::swap(A[c * n + j], A[piv * n + j]);
            std::swap(r[c], r[piv]);
        }
        for (int i = c + 1; i < n; ++i) {
            const double f = A[i * n + c] / A[c * n + c];
            if (f == 0.0)
                continue;
            for (int j = c; j < n; ++j)
                A[i * n + j] -= f * A[c * n + j];
            r[i] -= f * r[c];
        }
    }
    x.assign(static_cast<size_t>(n), 0.0);
    for (int i = n - 1; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < n; ++j)
            s -= A[i * n + j] * x[j];
        x[i] = s / A[i * n + i];
    }
    return true;
}

// The optimum found by trying every active set (m small): the x of the
// first set whose KKT point is feasible with non-negative multipliers.
inline bool bruteForce(const kyQuadraticProblem& p, std::vector<double>& xBest,
                       std::vector<double>& uBest)
{
    const int n = p.size;
    const int m = p.cnum;
    const std::vector<double> K = denseOperator(p);
    for (uint32_t mask = 0; mask < (1u << m); ++mask) {
        std::vector<int> act;
        for (int k = 0; k < m; ++k)
            if (mask & (1u << k))
                act.push_back(k);
        const int q = static_cast<int>(act.size());
        if (q > n)
            continue;
        const int N = n + q;
        std::vector<double> A(static_cast<size_t>(N) * N, 0.0), r(N, 0.0), sol;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j)
                A[i * N + j] = K[i * n + j];
            r[i] = -p.loads[i];
        }
        for (int a = 0; a < q; ++a) {
            const kyConstraintPair& pr = p.pairs[act[a]];
            if (pr.first >= 0) {
                A[pr.first * N + n + a] = -1.0;
                A[(n + a) * N + pr.first] = 1.0;
            }
            if (pr.second >= 0) {
                A[pr.second * N + n + a] = 1.0;
                A[(n + a) * N + pr.second] = -1.0;
            }
            r[n + a] = p.gaps[act[a]];
        }
        if (!gaussSolve(A, r, N, sol))
            continue;
        // Signs and slacks within 1e-9, of the largest multiplier and of
        // each row's terms where those exceed 1.
        double uMax = 1.0;
        for (int a = 0; a < q; ++a)
            uMax = std::max(uMax, std::fabs(sol[n + a]));
        bool ok = true;
        for (int a = 0; a < q && ok; ++a)
            ok = sol[n + a] >= -1e-9 * uMax;
        for (int k = 0; k < m && ok; ++k) {
            const kyConstraintPair& pr = p.pairs[k];
            double s = -p.gaps[k];
            if (pr.first >= 0)
                s += sol[pr.first];
            if (pr.second >= 0)
                s -= sol[pr.second];
            ok = s >= -1e-9 * std::max(1.0, std::fabs(p.gaps[k]) + std::fabs(s + p.gaps[k]));
        }
        if (!ok)
            continue;
        xBest.assign(sol.begin(), sol.begin() + n);
        uBest.assign(static_cast<size_t>(m), 0.0);
        for (int a = 0; a < q; ++a)
            uBest[act[a]] = sol[n + a];
        return true;
    }
    return false;
}

} // namespace kysolvertest
