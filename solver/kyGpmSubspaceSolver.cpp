#include "kyGpmSubspaceSolver.h"

#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <iterator>
#include <cfloat>
#include <cmath>
#include <memory>
#include <cstdint>

kyGpmSubspaceSolver::kyGpmSubspaceSolver(const kyDenseMatrix& matrix)
    : N(matrix.rows), A(&matrix)
{
}

namespace {

inline double entry(const kyDenseMatrix& A, int r, int c)
{
    return A.data[static_cast<int64_t>(r) * A.cols + c];
}

// Asks the solve's Stop between the pieces of a direction (kySolveStop):
// whether one was seen. The direction then ends without a result and the
// box solve ends stopped; nothing of the piece is kept.
inline bool stopSeen()
{
    kySolveStop::pulse();
    return kySolveStop::seen();
}

} // namespace

bool kyGpmSubspaceSolver::updateFactor(const std::vector<int>& oldFree,
                                       const std::vector<int>& newFree)
{
    // A change costs a pass over the factor (up to F^2 / 2 rotations, a
    // minute's fraction at the order of a large net): the Stop is asked
    // within it, once per 2^20 entries worked on. A Stop leaves the factor
    // unusable (false); the caller ends stopped.
    int64_t work = 0;
    auto stopWithin = [&work](int64_t entries) {
        work += entries;
        if (work < (int64_t(1) << 20))
            return false;
        work = 0;
        return stopSeen();
    };
    // The factor as rows of growing length (row i: columns 0 .. i).
    const int64_t F0 = static_cast<int64_t>(oldFree.size());
    std::vector<std::vector<double>> rows(static_cast<size_t>(F0));
    for (int64_t i = 0; i < F0; ++i) {
        rows[i].assign(factor.begin() + i * (i + 1) / 2, factor.begin() + i * (i + 1) / 2 + i + 1);
        if (i % 256 == 255 && stopSeen())
            return false;
    }
    std::vector<int> cur = oldFree;
    // Deletions: the rows below move up one and are restored to triangular
    // form by Givens rotations on neighbouring columns.
    for (int64_t p = static_cast<int64_t>(cur.size()) - 1; p >= 0; --p) {
        if (std::binary_search(newFree.begin(), newFree.end(), cur[p]))
            continue;
        // Each change costs a pass over the factor: the Stop is asked
        // between them (a Stop leaves the factor unusable; the caller ends
        // stopped).
        if (stopSeen())
            return false;
        rows.erase(rows.begin() + p);
        cur.erase(cur.begin() + p);
        const int64_t F = static_cast<int64_t>(rows.size());
        for (int64_t j = p; j < F; ++j) {
            const double a = rows[j][j], b = rows[j][j + 1];
            const double r = std::sqrt(a * a + b * b);
            if (!(r > 0.0))
                return false;
            const double c = a / r, sn = b / r;
            for (int64_t i = j; i < F; ++i) {
                const double x = rows[i][j], y = rows[i][j + 1];
                rows[i][j] = c * x + sn * y;
                rows[i][j + 1] = -sn * x + c * y;
            }
            rows[j].pop_back();
            if (stopWithin(F - j))
                return false;
        }
    }
    // Insertions: the new row by forward substitution, its column below the
    // diagonal, and the rows below downdated by hyperbolic rotations.
    std::vector<double> l, cvec;
    for (int v : newFree) {
        const int64_t p = std::lower_bound(cur.begin(), cur.end(), v) - cur.begin();
        if (p < static_cast<int64_t>(cur.size()) && cur[p] == v)
            continue;
        if (stopSeen())
            return false;
        const int64_t F = static_cast<int64_t>(rows.size());
        l.assign(static_cast<size_t>(p), 0.0);
        double sq = 0.0;
        for (int64_t k = 0; k < p; ++k) {
            double t = entry(*A, v, cur[k]);
            for (int64_t q = 0; q < k; ++q)
                t -= rows[k][q] * l[q];
            l[k] = t / rows[k][k];
            sq += l[k] * l[k];
            if (stopWithin(k + 1))
                return false;
        }
        // A pivot within the rounding of the diagonal entry it comes from
        // is no pivot: the caller then factorises afresh.
        const double d2 = entry(*A, v, v) - sq;
        if (!(d2 > 4.0 * DBL_EPSILON * std::fabs(entry(*A, v, v))))
            return false;
        const double dv = std::sqrt(d2);
        cvec.assign(static_cast<size_t>(F), 0.0);
        for (int64_t i = p; i < F; ++i) {
            double t = entry(*A, cur[i], v);
            for (int64_t k = 0; k < p; ++k)
                t -= rows[i][k] * l[k];
            cvec[i] = t / dv;
            rows[i].insert(rows[i].begin() + p, cvec[i]);
            if (stopWithin(i + 1))
                return false;
        }
        for (int64_t k = p; k < F; ++k) {
            const double T = rows[k][k + 1];
            const double r2 = T * T - cvec[k] * cvec[k];
            if (!(r2 > 4.0 * DBL_EPSILON * T * T))
                return false;
            const double r = std::sqrt(r2);
            const double ch = r / T, sh = cvec[k] / T;
            rows[k][k + 1] = r;
            for (int64_t i = k + 1; i < F; ++i) {
                const double t = (rows[i][k + 1] - sh * cvec[i]) / ch;
                cvec[i] = ch * cvec[i] - sh * t;
                rows[i][k + 1] = t;
            }
            if (stopWithin(F - k))
                return false;
        }
        l.push_back(dv);
        rows.insert(rows.begin() + p, l);
        cur.insert(cur.begin() + p, v);
    }
    const int64_t F = static_cast<int64_t>(rows.size());
    // Every entry is written below: no zero fill.
    factor.clear();
    factor.resize(static_cast<size_t>(F * (F + 1) / 2));
    for (int64_t i = 0; i < F; ++i) {
        std::copy(rows[i].begin(), rows[i].end(), factor.begin() + i * (i + 1) / 2);
        if (i % 256 == 255 && stopSeen())
            return false;
    }
    factorOrder = static_cast<int>(F);
    return true;
}

int kyGpmSubspaceSolver::direction(const std::vector<double>& g, const std::vector<char>& J,
                                   double Q, bool reuse, bool update, std::vector<double>& d,
                                   bool fromStart)
{
    const int64_t ld = A->cols;
    if (!reuse || static_cast<int>(freeList.size()) != nF) {
        previousFree = nF;
        std::vector<int> oldFree;
        oldFree.swap(freeList);
        for (int i = 0; i < N; ++i)
            if (!J[i])
                freeList.push_back(i);
        nF = static_cast<int>(freeList.size());
        if (factorValid && freeList != oldFree) {
            // Few changes: update the factor in place of a new one. Each
            // changed variable costs O(nF^2) scalar work, a new factor
            // nF^3 / 3 in the blocked kernel, which runs several times
            // faster per operation: update only below nF / 32 changes.
            std::vector<int> changed;
            std::set_symmetric_difference(oldFree.begin(), oldFree.end(), freeList.begin(),
                                          freeList.end(), std::back_inserter(changed));
            factorValid = Q == 0.0 && update && 32 * static_cast<int64_t>(changed.size()) < nF
                          && updateFactor(oldFree, freeList);
            if (factorValid)
                ++updateCount;
            // A Stop in the update: no direction (the caller ends there).
            if (kySolveStop::seen()) {
                factorValid = false;
                std::fill(d.begin(), d.end(), 0.0);
                return 0;
            }
        }
        // Every entry is written below: no zero fill, and no copy of the
        // old entries where the array grows.
        const size_t count = static_cast<size_t>(nF) * nF;
        if (AFF.capacity() < count)
            kyDenseMatrix::reserveEmpty(AFF, static_cast<int64_t>(count));
        AFF.resize(count);
        const double* a = A->data.data();
        kyStopFlag stop;
#pragma omp parallel for schedule(static) if (nF >= 256)
        for (int64_t r0 = 0; r0 < nF; ++r0) {
            if (stop.skip(r0, 64))
                continue;
            const double* row = a + static_cast<int64_t>(freeList[r0]) * ld;
            double* dst = &AFF[r0 * nF];
            for (int64_t c0 = 0; c0 < nF; ++c0)
                dst[c0] = row[freeList[c0]];
        }
        if (stop.raised()) {
            // The rows left were not gathered: this A_FF is not kept for a
            // later reuse either.
            freeList.clear();
            factorValid = false;
            std::fill(d.begin(), d.end(), 0.0);
            return 0;
        }
    }
    gF.resize(static_cast<size_t>(nF));
    for (int k = 0; k < nF; ++k)
        gF[k] = g[freeList[k]];
    std::fill(d.begin(), d.end(), 0.0);
    const int64_t F = nF;
    if (F == 0)
        return 0;
    int iterations = 0;
    if (Q != 0.0) {
        // Conjugate gradients on S^-1 A_FF S^-1 z = S^-1 g_F, d_F = S^-1 z.
        scale.resize(F);
        r.resize(F);
        p.resize(F);
        Ap.resize(F);
        iterate.assign(F, 0.0);
        for (int64_t i = 0; i < F; ++i) {
            scale[i] = std::sqrt(AFF[i * F + i]);
            r[i] = gF[i] / scale[i];
            p[i] = r[i];
        }
        double rho = 0.0;
        for (int64_t i = 0; i < F; ++i)
            rho += r[i] * r[i];
        const int cap = nF / 3;
        // Q is a share of a residual of the problem's own, so that loads of
        // any size take the same number of iterations. Measured against the
        // solve's start, a step near the answer asks more of its iterations
        // than one far from it, until a factor costs less than they do and
        // the caller takes one; measured against its own first residual,
        // every step would take a direction of the same poor quality.
        if (fromStart && startResidual == 0.0)
            startResidual = rho;
        const double stop = Q * (fromStart ? startResidual : rho);
        std::vector<double> ps(static_cast<size_t>(F));
        while (rho > stop && iterations < cap && !kySolveStop::requested()) {
            for (int64_t k = 0; k < F; ++k)
                ps[k] = p[k] / scale[k];
            kyStopFlag stopFlag;
#pragma omp parallel for schedule(static) if (F >= 256)
            for (int64_t i = 0; i < F; ++i) {
                if (stopFlag.skip(i, 64))
                    continue;
                const double* row = &AFF[i * F];
                double s = 0.0;
                for (int64_t k = 0; k < F; ++k)
                    s += row[k] * ps[k];
                Ap[i] = s / scale[i];
            }
            // A Stop in the product: no direction (the caller ends there).
            if (stopFlag.raised()) {
                std::fill(d.begin(), d.end(), 0.0);
                return iterations;
            }
            double pAp = 0.0;
            for (int64_t i = 0; i < F; ++i)
                pAp += p[i] * Ap[i];
            const double alpha = rho / pAp;
            double rho2 = 0.0;
            for (int64_t i = 0; i < F; ++i) {
                iterate[i] += alpha * p[i];
                r[i] -= alpha * Ap[i];
                rho2 += r[i] * r[i];
            }
            const double beta = rho2 / rho;
            for (int64_t i = 0; i < F; ++i)
                p[i] = r[i] + beta * p[i];
            rho = rho2;
            ++iterations;
            if (!std::isfinite(rho))
                break;
        }
        for (int64_t i = 0; i < F; ++i)
            d[freeList[i]] = iterate[i] / scale[i];
        return iterations;
    }
    if (!factorValid) {
        // A fresh factor of A_FF with the blocked factorisation kernel.
        factorOrder = nF;
        kyDenseMatrix AFFm(0, 0);  // borrows AFF's storage, no copy
        AFFm.rows = nF;
        AFFm.cols = nF;
        AFFm.data.swap(AFF);
        std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(nF));
        const std::vector<kyDenseMatrix*> blocks{&AFFm};
        const int code = blockCholeskyUnlessStopped({nF}, blocks, *L);
        AFFm.data.swap(AFF);
        factor.swap(L->data);
        ++factorCount;
        if (code == kyFactorStopped) {
            // A Stop: no direction (the caller ends at the Stop).
            std::fill(d.begin(), d.end(), 0.0);
            return 0;
        }
        if (code != 0) {
            // Not positive definite: the direction is not a number, which
            // the caller reports as a failed solve.
            std::fill(d.begin(), d.end(), std::nan(""));
            return 0;
        }
        factorValid = true;
    }
    // d_F = L^-T L^-1 g_F
    const double* L = factor.data();
    std::vector<double>& t = iterate;
    t.assign(F, 0.0);
    for (int64_t i = 0; i < F; ++i) {
        const double* Li = L + i * (i + 1) / 2;
        double s = gF[i];
        for (int64_t k = 0; k < i; ++k)
            s -= Li[k] * t[k];
        t[i] = s / Li[i];
        if (i % 256 == 255 && stopSeen()) {
            std::fill(d.begin(), d.end(), 0.0);
            return 0;
        }
    }
    for (int64_t i = F - 1; i >= 0; --i) {
        const double* Li = L + i * (i + 1) / 2;
        const double v = t[i] / Li[i];
        t[i] = v;
        for (int64_t k = 0; k < i; ++k)
            t[k] -= Li[k] * v;
        if (i % 256 == 0 && stopSeen()) {
            std::fill(d.begin(), d.end(), 0.0);
            return 0;
        }
    }
    for (int64_t i = 0; i < F; ++i)
        d[freeList[i]] = t[i];
    return 0;
}
