/*
 * Minimises x'Kx/2 + f'x for a block-diagonal K under rows x[first] - x[second] >= bound, with an
 * active set method in long double. The input is checked and reduced first: invertSpd inverts each
 * block, stiffened along the given modes, and the rows are condensed to a dense matrix G plus one
 * column per mode. Each step then solves the small system of active rows and modes with
 * solveInPlace and changes one row at a time. The full x is rebuilt only once no row has to leave
 * or enter. Input of the wrong size, a non-definite block or an unsolvable system gives an empty
 * result.
 */
#include "kyDenseContactSolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kytest {

namespace {

using Real = long double;

// In-place inverse of a symmetric positive definite matrix (n x n,
// row-major) through its Cholesky factor; false when it is not positive
// definite.
bool invertSpd(std::vector<Real>& A, int n)
{
    std::vector<Real> L(size_t(n) * n, 0.0L);
    for (int j = 0; j < n; ++j) {
        Real d = A[size_t(j) * n + j];
        for (int k = 0; k < j; ++k)
            d -= L[size_t(j) * n + k] * L[size_t(j) * n + k];
        // The negated test refuses a NaN pivot as well as a zero or negative one. A has not been
        // written yet, so a failed call leaves it as it was.
        if (!(d > 0.0L))
            return false;
        const Real ljj = std::sqrt(d);
        L[size_t(j) * n + j] = ljj;
        for (int i = j + 1; i < n; ++i) {
            Real s = A[size_t(i) * n + j];
            for (int k = 0; k < j; ++k)
                s -= L[size_t(i) * n + k] * L[size_t(j) * n + k];
            L[size_t(i) * n + j] = s / ljj;
        }
    }
    // inv(L), lower triangular, then inv(A) = inv(L)' inv(L).
    std::vector<Real> M(size_t(n) * n, 0.0L);
    for (int j = 0; j < n; ++j) {
        M[size_t(j) * n + j] = 1.0L / L[size_t(j) * n + j];
        for (int i = j + 1; i < n; ++i) {
            Real s = 0.0L;
            for (int k = j; k < i; ++k)
                s -= L[size_t(i) * n + k] * M[size_t(k) * n + j];
            M[size_t(i) * n + j] = s / L[size_t(i) * n + i];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            // M(k,i) is zero for k < i, and j <= i, so the sum can start at k = i.
            Real s = 0.0L;
            for (int k = i; k < n; ++k)
                s += M[size_t(k) * n + i] * M[size_t(k) * n + j];
            A[size_t(i) * n + j] = A[size_t(j) * n + i] = s;
        }
    return true;
}

// Solves A y = r in place (q x q, row-major) by Gaussian elimination with
// partial pivoting; false when a pivot is below floor.
bool solveInPlace(std::vector<Real>& A, std::vector<Real>& r, int q, Real floor)
{
    for (int c = 0; c < q; ++c) {
        int piv = c;
        for (int i = c + 1; i < q; ++i)
            if (std::fabs(A[size_t(i) * q + c]) > std::fabs(A[size_t(piv) * q + c]))
                piv = i;
        // The floor is absolute, so the caller has to fit it to the size of A. After a failure A
        // and r may be partly eliminated and must be rebuilt before another try.
        if (!(std::fabs(A[size_t(piv) * q + c]) > floor))
            return false;
        if (piv != c) {
            for (int j = 0; j < q; ++j)
                std::swap(A[size_t(c) * q + j], A[size_t(piv) * q + j]);
            std::swap(r[size_t(c)], r[size_t(piv)]);
        }
        const Real p = A[size_t(c) * q + c];
        for (int i = c + 1; i < q; ++i) {
            const Real f = A[size_t(i) * q + c] / p;
            if (f == 0.0L)
                continue;
            for (int j = c; j < q; ++j)
                A[size_t(i) * q + j] -= f * A[size_t(c) * q + j];
            r[size_t(i)] -= f * r[size_t(c)];
        }
    }
    // r turns into the solution from the end: entries after i are already solved when row i is
    // reached. With q = 0 nothing runs and the call succeeds, as needed when no row is active and
    // there are no modes.
    for (int i = q - 1; i >= 0; --i) {
        Real v = r[size_t(i)];
        for (int j = i + 1; j < q; ++j)
            v -= A[size_t(i) * q + j] * r[size_t(j)];
        r[size_t(i)] = v / A[size_t(i) * q + i];
    }
    return true;
}

} // namespace

// A start list of m entries is the first active set, and it is overwritten with the final one only
// on success, so a later call can begin there. Example: K = [2], f = 4, one row x >= -3. The row
// starts active with G = 0.5 and right side -3 + 2 = -1, so its multiplier is -2 and it leaves.
// The second step has an empty system and slack -2 + 3 = 1, so x = -2 with force 0 after 2 steps.
std::optional<DenseContactAnswer> denseContactOptimum(const DenseContactProblem& problem,
                                                      std::vector<char>* start)
{
    // Blocks and their offsets.
    std::vector<int> offset, size;
    int n = 0;
    for (const std::vector<double>& b : problem.blocks) {
        // The order comes from the entry count: 9 entries make a 3 x 3 block, while 10 also round
        // to 3 and are refused because 3 * 3 is not 10.
        const int s = int(std::lround(std::sqrt(double(b.size()))));
        if (size_t(s) * s != b.size())
            return std::nullopt;
        offset.push_back(n);
        size.push_back(s);
        n += s;
    }
    const int m = int(problem.first.size());
    if (problem.loads.size() != size_t(n) || problem.second.size() != size_t(m) || problem.bound.size() != size_t(m))
        return std::nullopt;
    std::vector<int> blockOf(size_t(n), 0);
    for (size_t b = 0; b < size.size(); ++b)
        for (int i = 0; i < size[b]; ++i)
            blockOf[size_t(offset[b] + i)] = int(b);

    // Orthonormal modes (twice Gram-Schmidt), each within one block.
    std::vector<std::vector<Real>> V;
    std::vector<int> modeBlock;
    for (const std::vector<double>& mode : problem.modes) {
        if (mode.size() != size_t(n))
            return std::nullopt;
        std::vector<Real> v(mode.begin(), mode.end());
        // The second pass removes what rounding left of the earlier modes after the first.
        for (int pass = 0; pass < 2; ++pass)
            for (const std::vector<Real>& u : V) {
                Real d = 0.0L;
                for (int i = 0; i < n; ++i)
                    d += u[size_t(i)] * v[size_t(i)];
                for (int i = 0; i < n; ++i)
                    v[size_t(i)] -= d * u[size_t(i)];
            }
        Real norm = 0.0L;
        int block = -1;
        for (int i = 0; i < n; ++i) {
            norm += v[size_t(i)] * v[size_t(i)];
            // Entries up to 1e-15 count as rounding residue. The larger ones must share one block,
            // because C is built block by block and a mode across two blocks would couple them. A
            // mode with no larger entry left, such as a zero vector, is refused below.
            if (std::fabs(v[size_t(i)]) > 1e-15L) {
                if (block >= 0 && block != blockOf[size_t(i)])
                    return std::nullopt;
                block = blockOf[size_t(i)];
            }
        }
        if (!(norm > 0.0L) || block < 0)
            return std::nullopt;
        for (Real& x : v)
            x /= std::sqrt(norm);
        V.push_back(std::move(v));
        modeBlock.push_back(block);
    }
    const int r = int(V.size());

    // C = (K + s V V')^-1, block by block.
    std::vector<std::vector<Real>> C(size.size());
    for (size_t b = 0; b < size.size(); ++b) {
        const int s = size[b], o = offset[b];
        std::vector<Real>& A = C[b];
        A.assign(problem.blocks[b].begin(), problem.blocks[b].end());
        // The largest diagonal entry serves as s, so the added term has the size of the block
        // itself. For [1 -1; -1 1] with mode (1, 1) / sqrt(2), s = 1 adds 0.5 to each entry: the
        // singular block becomes [1.5 -0.5; -0.5 1.5], with inverse [0.75 0.25; 0.25 0.75].
        Real diagonal = 0.0L;
        for (int i = 0; i < s; ++i)
            diagonal = std::max(diagonal, std::fabs(A[size_t(i) * s + i]));
        for (int j = 0; j < r; ++j) {
            if (modeBlock[size_t(j)] != int(b))
                continue;
            for (int i = 0; i < s; ++i)
                for (int k = 0; k < s; ++k)
                    A[size_t(i) * s + k] += diagonal * V[size_t(j)][size_t(o + i)] * V[size_t(j)][size_t(o + k)];
        }
        if (!invertSpd(A, s))
            return std::nullopt;
    }
    auto Cat = [&](int i, int j) -> Real {
        // A negative index is a side without an unknown. It contributes nothing, just as two
        // unknowns of different blocks do not interact.
        if (i < 0 || j < 0 || blockOf[size_t(i)] != blockOf[size_t(j)])
            return 0.0L;
        const int b = blockOf[size_t(i)], o = offset[size_t(b)], s = size[size_t(b)];
        return C[size_t(b)][size_t(i - o) * s + size_t(j - o)];
    };
    // C times a vector.
    auto Ctimes = [&](const std::vector<Real>& v) {
        std::vector<Real> out(size_t(n), 0.0L);
        for (size_t b = 0; b < size.size(); ++b) {
            const int s = size[b], o = offset[b];
            for (int i = 0; i < s; ++i) {
                Real t = 0.0L;
                for (int k = 0; k < s; ++k)
                    t += C[b][size_t(i) * s + k] * v[size_t(o + k)];
                out[size_t(o + i)] = t;
            }
        }
        return out;
    };

    // The rows reduced: G = N C N', N C f, N V, V' f.
    const std::vector<Real> f(problem.loads.begin(), problem.loads.end());
    const std::vector<Real> u = Ctimes(f);
    auto side = [&](const std::vector<Real>& v, int k) {
        const int a = problem.first[size_t(k)], b = problem.second[size_t(k)];
        return (a >= 0 ? v[size_t(a)] : 0.0L) - (b >= 0 ? v[size_t(b)] : 0.0L);
    };
    std::vector<Real> G(size_t(m) * m, 0.0L);
    std::vector<Real> Nu(static_cast<size_t>(m), 0.0L);
    std::vector<Real> NV(size_t(m) * size_t(std::max(r, 1)), 0.0L);
    std::vector<Real> Vf(static_cast<size_t>(r), 0.0L);
    for (int k = 0; k < m; ++k) {
        const int a = problem.first[size_t(k)], b = problem.second[size_t(k)];
        for (int l = 0; l <= k; ++l) {
            const int c = problem.first[size_t(l)], d = problem.second[size_t(l)];
            // Row k is +1 at a and -1 at b, so N C N' expands to four entries of C. With the
            // inverse [0.75 0.25; 0.25 0.75], the pair (0, 1) against itself gives 0.75 - 0.25 -
            // 0.25 + 0.75 = 1.
            G[size_t(k) * m + l] = G[size_t(l) * m + k] = Cat(a, c) - Cat(a, d) - Cat(b, c) + Cat(b, d);
        }
        Nu[size_t(k)] = side(u, k);
        for (int j = 0; j < r; ++j)
            NV[size_t(k) * r + j] = side(V[size_t(j)], k);
    }
    for (int j = 0; j < r; ++j)
        for (int i = 0; i < n; ++i)
            Vf[size_t(j)] += V[size_t(j)][size_t(i)] * f[size_t(i)];
    Real gScale = 0.0L, vScale = 0.0L;
    for (Real g : G)
        gScale = std::max(gScale, std::fabs(g));
    for (Real v : NV)
        vScale = std::max(vScale, std::fabs(v));
    // The mode columns scaled to the rows' size, so that one pivot floor
    // fits the whole system.
    const Real beta = vScale > 0.0L && gScale > 0.0L ? gScale / vScale : 1.0L;
    const Real floor = 1e-12L * std::max(gScale, Real(1e-300L));

    auto isEquality = [&](int k) { return !problem.equality.empty() && problem.equality[size_t(k)]; };
    double loadScale = 0.0, gapScale = 0.0;
    for (double x : problem.loads)
        loadScale = std::max(loadScale, std::fabs(x));
    for (double b : problem.bound)
        gapScale = std::max(gapScale, std::fabs(b));

    std::vector<char> active(size_t(m), 1);
    if (start && start->size() == size_t(m))
        active = *start;
    // Equality rows are forced in even if the start list left them out; the loop never lets them
    // leave.
    for (int k = 0; k < m; ++k)
        if (isEquality(k))
            active[size_t(k)] = 1;
    std::vector<char> kept(size_t(m), 0);
    int lastLeft = -1;
    // The cap ends a run that would otherwise cycle between active sets. Steps whose solve failed
    // count as well.
    for (int step = 0; step < 4000; ++step) {
        std::vector<int> W;
        for (int k = 0; k < m; ++k)
            if (active[size_t(k)])
                W.push_back(k);
        const int w = int(W.size()), q = w + r;
        // The unknowns are the multipliers of the w active rows, then the r scaled mode
        // amplitudes. The mode-mode corner stays zero, so the system is indefinite and needs the
        // pivoting of solveInPlace.
        std::vector<Real> A(size_t(q) * q, 0.0L), y(size_t(q), 0.0L);
        for (int i = 0; i < w; ++i) {
            for (int j = 0; j < w; ++j)
                A[size_t(i) * q + j] = G[size_t(W[size_t(i)]) * m + W[size_t(j)]];
            for (int j = 0; j < r; ++j)
                A[size_t(i) * q + w + j] = A[size_t(w + j) * q + i] = beta * NV[size_t(W[size_t(i)]) * r + j];
            // Putting x = C (N'l - f) + V c into N x = bound moves N C f to the right side.
            y[size_t(i)] = Real(problem.bound[size_t(W[size_t(i)])]) + Nu[size_t(W[size_t(i)])];
        }
        // These rows demand V'(N'l - f) = 0: the contact forces must balance the loads along each
        // mode.
        for (int j = 0; j < r; ++j)
            y[size_t(w + j)] = beta * Vf[size_t(j)];
        if (!solveInPlace(A, y, q, floor)) {
            // The last row to leave held the part: it stays, and the next
            // most pulled one leaves in its place.
            if (lastLeft < 0)
                return std::nullopt;
            // The previous active set is restored, and kept bars this row from leaving again until
            // another row enters. Clearing lastLeft means a second failure in a row gives up
            // instead of repeating.
            active[size_t(lastLeft)] = 1;
            kept[size_t(lastLeft)] = 1;
            lastLeft = -1;
            continue;
        }
        std::vector<Real> lambda(size_t(m), 0.0L);
        for (int i = 0; i < w; ++i)
            lambda[size_t(W[size_t(i)])] = y[size_t(i)];
        std::vector<Real> c(static_cast<size_t>(r), 0.0L);
        // The mode columns were multiplied by beta, so the solved amplitudes need the same factor
        // to become c.
        for (int j = 0; j < r; ++j)
            c[size_t(j)] = beta * y[size_t(w + j)];
        double forceScale = loadScale;
        for (int k : W)
            forceScale = std::max(forceScale, double(std::fabs(lambda[size_t(k)])));
        // One change at a time: the most pulled row leaves, else the most
        // violated one enters.
        int leave = -1, enter = -1;
        // The limits start at the tolerances and tighten with each candidate, so the worst row
        // wins: of multipliers -2 and -5, the row with -5 leaves. The force tolerance follows the
        // largest load or multiplier, the gap tolerance the largest bound.
        double pulled = -1e-9 * forceScale, violated = -1e-12 * gapScale;
        for (int k = 0; k < m; ++k) {
            if (active[size_t(k)]) {
                if (!kept[size_t(k)] && !isEquality(k) && double(lambda[size_t(k)]) < pulled) {
                    pulled = double(lambda[size_t(k)]);
                    leave = k;
                }
                continue;
            }
            // This is N x - bound for an inactive row, computed from the reduced matrices without
            // forming x.
            Real slack = -Nu[size_t(k)] - Real(problem.bound[size_t(k)]);
            for (int l : W)
                slack += G[size_t(k) * m + l] * lambda[size_t(l)];
            for (int j = 0; j < r; ++j)
                slack += NV[size_t(k) * r + j] * c[size_t(j)];
            if (double(slack) < violated) {
                violated = double(slack);
                enter = k;
            }
        }
        lastLeft = leave;
        // A leaving row takes precedence; a violated row enters only when no active one is pulled
        // beyond the tolerance.
        if (leave >= 0) {
            active[size_t(leave)] = 0;
            continue;
        }
        if (enter >= 0) {
            active[size_t(enter)] = 1;
            std::fill(kept.begin(), kept.end(), 0);
            continue;
        }
        // Only rows marked kept can still be pulled here. Such a set is not optimal, so no answer
        // is given.
        for (int k : W)
            if (!isEquality(k) && double(lambda[size_t(k)]) < -1e-9 * forceScale)
                return std::nullopt;
        // x = C (N_W' l - f) + V c.
        std::vector<Real> load(size_t(n), 0.0L);
        for (int i = 0; i < n; ++i)
            load[size_t(i)] = -f[size_t(i)];
        for (int k : W) {
            if (problem.first[size_t(k)] >= 0)
                load[size_t(problem.first[size_t(k)])] += lambda[size_t(k)];
            if (problem.second[size_t(k)] >= 0)
                load[size_t(problem.second[size_t(k)])] -= lambda[size_t(k)];
        }
        const std::vector<Real> x = Ctimes(load);
        DenseContactAnswer out;
        out.x.assign(size_t(n), 0.0);
        for (int i = 0; i < n; ++i) {
            Real v = x[size_t(i)];
            for (int j = 0; j < r; ++j)
                v += V[size_t(j)][size_t(i)] * c[size_t(j)];
            out.x[size_t(i)] = double(v);
        }
        out.forces.assign(size_t(m), 0.0);
        for (int k : W)
            out.forces[size_t(k)] = double(lambda[size_t(k)]);
        out.active = active;
        out.steps = step + 1;
        if (start)
            *start = active;
        return out;
    }
    return std::nullopt;
}

} // namespace kytest
