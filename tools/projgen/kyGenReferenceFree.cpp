// Reference solution with a freely moving part, written from the physics:
//
//   rigid part     x_R = C_R (A_R' l - f_R)               (C_R = K_R^-1)
//   free part      x_F = V c + G (A_F' l - f_F)           (V: 1, x, y; G: flexibility
//                                                           on loads in equilibrium)
//   equilibrium    V' (A_F' l - f_F) = 0                   (force and two moments)
//   contact        gap = A x - b >= 0,  l >= 0,  l gap = 0
//
// The unknowns are the contact forces l and the three rigid-body amplitudes c
// of the free part. Primal-dual active-set iteration: on the active set the
// gaps vanish and the free part is in equilibrium (a dense symmetric
// indefinite system solved by Gaussian elimination with partial pivoting);
// the set changes until every active force is positive and every other gap
// is open.

#include "kyGenDense.h"
#include "kyGenProject.h"
#include "kyGenReference.h"

#include <algorithm>
#include <cmath>

namespace {

// Solves A y = r in place (A n x n row-major, destroyed); false when singular.
bool gaussSolve(std::vector<double>& A, std::vector<double>& r, int64_t n)
{
    for (int64_t k = 0; k < n; ++k) {
        int64_t p = k;
        for (int64_t i = k + 1; i < n; ++i)
            if (std::fabs(A[size_t(i * n + k)]) > std::fabs(A[size_t(p * n + k)]))
                p = i;
        if (!(std::fabs(A[size_t(p * n + k)]) > 0.0))
            return false;
        if (p != k) {
            for (int64_t j = 0; j < n; ++j)
                std::swap(A[size_t(k * n + j)], A[size_t(p * n + j)]);
            std::swap(r[size_t(k)], r[size_t(p)]);
        }
        const double d = A[size_t(k * n + k)];
        for (int64_t i = k + 1; i < n; ++i) {
            const double q = A[size_t(i * n + k)] / d;
            if (q == 0.0)
                continue;
            for (int64_t j = k; j < n; ++j)
                A[size_t(i * n + j)] -= q * A[size_t(k * n + j)];
            r[size_t(i)] -= q * r[size_t(k)];
        }
    }
    for (int64_t i = n - 1; i >= 0; --i) {
        double s = r[size_t(i)];
        for (int64_t j = i + 1; j < n; ++j)
            s -= A[size_t(i * n + j)] * r[size_t(j)];
        r[size_t(i)] = s / A[size_t(i * n + i)];
    }
    return true;
}

} // namespace

bool kyGenReference::solveFree(QString* error)
{
    const std::vector<int> grid = proj.netGrid(0);
    const int per = int(grid.size());
    int freeBlk = -1;
    for (size_t blk = 0; blk < blockPart.size(); ++blk)
        if (proj.isFreePart(blockPart[blk]))
            freeBlk = int(blk);
    if (freeBlk < 0) {
        *error = "reference: no free part";
        return false;
    }
    const int fs = blockStart[size_t(freeBlk)];
    // Rigid-body modes of the free part, per unknown (zero off the free part).
    const std::vector<double> modes = proj.rigidModes(0);
    auto mode = [&](int u, int c) -> double {
        if (u < fs || u >= fs + per)
            return 0.0;
        return modes[size_t(u - fs) * 3 + size_t(c)];
    };
    std::vector<int> blockOf(static_cast<size_t>(n));
    for (size_t blk = 0; blk < blockStart.size(); ++blk)
        for (int i = 0; i < per; ++i)
            blockOf[size_t(blockStart[blk] + i)] = int(blk);
    auto cval = [&](int i, int j) -> double {
        if (i < 0 || j < 0 || blockOf[size_t(i)] != blockOf[size_t(j)])
            return 0.0;
        const int blk = blockOf[size_t(i)], s = blockStart[size_t(blk)];
        return cBlocks[size_t(blk)][size_t(i - s) * size_t(per) + size_t(j - s)];
    };
    // gap = H l + q + W c.
    std::vector<double> h(size_t(m) * size_t(m));
    for (int k = 0; k < m; ++k)
        for (int l = 0; l < m; ++l)
            h[size_t(k) * size_t(m) + size_t(l)] = cval(first[size_t(k)], first[size_t(l)]) -
                                                   cval(first[size_t(k)], second[size_t(l)]) -
                                                   cval(second[size_t(k)], first[size_t(l)]) +
                                                   cval(second[size_t(k)], second[size_t(l)]);
    std::vector<double> cf(size_t(n), 0.0);
    for (size_t blk = 0; blk < blockStart.size(); ++blk)
        kyGenDense::multiply(cBlocks[blk], per, &f[size_t(blockStart[blk])], &cf[size_t(blockStart[blk])]);
    std::vector<double> qv(static_cast<size_t>(m)), W(static_cast<size_t>(m) * 3);
    for (int k = 0; k < m; ++k) {
        const int a = first[size_t(k)], z = second[size_t(k)];
        qv[size_t(k)] = -(((a >= 0 ? cf[size_t(a)] : 0.0) - (z >= 0 ? cf[size_t(z)] : 0.0)) + b[size_t(k)]);
        for (int c = 0; c < 3; ++c)
            W[size_t(k) * 3 + size_t(c)] = (a >= 0 ? mode(a, c) : 0.0) - (z >= 0 ? mode(z, c) : 0.0);
    }
    // Equilibrium: W' l = V' f_F (the contact forces carry the free part's loads).
    double e[3] = {0, 0, 0};
    for (int u = fs; u < fs + per; ++u)
        for (int c = 0; c < 3; ++c)
            e[c] += mode(u, c) * f[size_t(u)];

    double scale = 1e-30;
    for (double v : qv)
        scale = std::max(scale, std::fabs(v));
    const double tol = 1e-12 * scale;
    std::vector<char> active(size_t(m), 1);
    std::vector<double> gapv(static_cast<size_t>(m));
    double amp[3] = {0, 0, 0};
    lambda.assign(size_t(m), 0.0);
    bool settled = false;
    // Under light loads every change at once can drop the rows that hold
    // the part: then one change at a time, and a row whose leaving leaves
    // the part unheld stays until a row enters.
    bool oneAtATime = false;
    std::vector<char> kept(size_t(m), 0);
    int lastLeft = -1;
    for (polishes = 0; polishes < 200 + (oneAtATime ? 20 * m : 0) && !settled; ++polishes) {
        std::vector<int> idx;
        for (int k = 0; k < m; ++k)
            if (active[size_t(k)])
                idx.push_back(k);
        const int64_t s = int64_t(idx.size()), t = s + 3;
        std::vector<double> A(size_t(t * t), 0.0), r(size_t(t), 0.0);
        for (int64_t a = 0; a < s; ++a) {
            const int ka = idx[size_t(a)];
            for (int64_t c = 0; c < s; ++c)
                A[size_t(a * t + c)] = h[size_t(ka) * size_t(m) + size_t(idx[size_t(c)])];
            for (int c = 0; c < 3; ++c) {
                A[size_t(a * t + s + c)] = W[size_t(ka) * 3 + size_t(c)];
                A[size_t((s + c) * t + a)] = W[size_t(ka) * 3 + size_t(c)];
            }
            r[size_t(a)] = -qv[size_t(ka)];
        }
        for (int c = 0; c < 3; ++c)
            r[size_t(s + c)] = e[c];
        if (!gaussSolve(A, r, t)) {
            if (!oneAtATime) {
                oneAtATime = true;
                std::fill(active.begin(), active.end(), 1);
                continue;
            }
            if (lastLeft < 0) {
                *error = "reference: the contact set cannot hold the free part";
                return false;
            }
            active[size_t(lastLeft)] = 1;
            kept[size_t(lastLeft)] = 1;
            lastLeft = -1;
            continue;
        }
        std::fill(lambda.begin(), lambda.end(), 0.0);
        for (int64_t a = 0; a < s; ++a)
            lambda[size_t(idx[size_t(a)])] = r[size_t(a)];
        for (int c = 0; c < 3; ++c)
            amp[c] = r[size_t(s + c)];
        kyGenDense::multiply(h, m, lambda.data(), gapv.data());
        for (int k = 0; k < m; ++k)
            gapv[size_t(k)] += qv[size_t(k)] + W[size_t(k) * 3] * amp[0] + W[size_t(k) * 3 + 1] * amp[1] +
                               W[size_t(k) * 3 + 2] * amp[2];
        settled = true;
        if (!oneAtATime) {
            for (int k = 0; k < m; ++k) {
                if (active[size_t(k)] && lambda[size_t(k)] < -tol) {
                    active[size_t(k)] = 0;
                    settled = false;
                } else if (!active[size_t(k)] && gapv[size_t(k)] < -tol) {
                    active[size_t(k)] = 1;
                    settled = false;
                }
            }
            continue;
        }
        // Forces against the largest of them and the loads.
        double forceTol = 0.0;
        for (int k = 0; k < m; ++k)
            forceTol = std::max(forceTol, std::fabs(lambda[size_t(k)]));
        for (int u = 0; u < n; ++u)
            forceTol = std::max(forceTol, std::fabs(f[size_t(u)]));
        forceTol *= 1e-9;
        int leave = -1, enter = -1;
        double pulled = -forceTol, violated = -tol;
        for (int k = 0; k < m; ++k) {
            if (active[size_t(k)] && !kept[size_t(k)] && lambda[size_t(k)] < pulled) {
                pulled = lambda[size_t(k)];
                leave = k;
            } else if (!active[size_t(k)] && gapv[size_t(k)] < violated) {
                violated = gapv[size_t(k)];
                enter = k;
            }
        }
        lastLeft = leave;
        if (leave >= 0) {
            active[size_t(leave)] = 0;
            settled = false;
        } else if (enter >= 0) {
            active[size_t(enter)] = 1;
            std::fill(kept.begin(), kept.end(), 0);
            settled = false;
        } else {
            for (int k = 0; k < m; ++k)
                if (active[size_t(k)] && lambda[size_t(k)] < -forceTol) {
                    *error = "reference: the contact set of the free part did not settle";
                    return false;
                }
        }
    }
    if (!settled) {
        *error = "reference: the contact set of the free part did not settle";
        return false;
    }
    for (double& l : lambda)
        l = std::max(0.0, l);
    sweeps = 0;
    rigidAmplitudes.assign(amp, amp + 3);

    // Displacements: flexibility times the net forces, plus the free part's modes.
    std::vector<double> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[size_t(i)] = -f[size_t(i)];
    for (int k = 0; k < m; ++k) {
        if (first[size_t(k)] >= 0)
            p[size_t(first[size_t(k)])] += lambda[size_t(k)];
        if (second[size_t(k)] >= 0)
            p[size_t(second[size_t(k)])] -= lambda[size_t(k)];
    }
    x.assign(size_t(n), 0.0);
    for (size_t blk = 0; blk < blockStart.size(); ++blk)
        kyGenDense::multiply(cBlocks[blk], per, &p[size_t(blockStart[blk])], &x[size_t(blockStart[blk])]);
    for (int u = fs; u < fs + per; ++u)
        x[size_t(u)] += mode(u, 0) * amp[0] + mode(u, 1) * amp[1] + mode(u, 2) * amp[2];
    g.assign(size_t(m), 0.0);
    for (int k = 0; k < m; ++k)
        g[size_t(k)] = (first[size_t(k)] >= 0 ? x[size_t(first[size_t(k)])] : 0.0) -
                       (second[size_t(k)] >= 0 ? x[size_t(second[size_t(k)])] : 0.0) - b[size_t(k)];
    return true;
}
