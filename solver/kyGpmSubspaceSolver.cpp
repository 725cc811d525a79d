#include "kyGpmSubspaceSolver.h"

#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"

#include <memory>

#include <cmath>
#include <cstdint>

kyGpmSubspaceSolver::kyGpmSubspaceSolver(const kyDenseMatrix& matrix)
    : N(matrix.rows), A(&matrix)
{
}

int kyGpmSubspaceSolver::direction(const std::vector<double>& g, const std::vector<char>& J,
                                   double Q, bool reuse, std::vector<double>& d)
{
    const int64_t ld = A->cols;
    if (!reuse || static_cast<int>(freeList.size()) != nF) {
        previousFree = nF;
        freeList.clear();
        for (int i = 0; i < N; ++i)
            if (!J[i])
                freeList.push_back(i);
        nF = static_cast<int>(freeList.size());
        AFF.resize(static_cast<size_t>(nF) * nF);
        const double* a = A->data.data();
#pragma omp parallel for schedule(static) if (nF >= 256)
        for (int64_t r0 = 0; r0 < nF; ++r0) {
            const double* row = a + static_cast<int64_t>(freeList[r0]) * ld;
            double* dst = &AFF[r0 * nF];
            for (int64_t c0 = 0; c0 < nF; ++c0)
                dst[c0] = row[freeList[c0]];
        }
        factorValid = false;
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
        std::vector<double> ps(static_cast<size_t>(F));
        while (rho > Q && iterations < cap) {
            for (int64_t k = 0; k < F; ++k)
                ps[k] = p[k] / scale[k];
#pragma omp parallel for schedule(static) if (F >= 256)
            for (int64_t i = 0; i < F; ++i) {
                const double* row = &AFF[i * F];
                double s = 0.0;
                for (int64_t k = 0; k < F; ++k)
                    s += row[k] * ps[k];
                Ap[i] = s / scale[i];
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
        const int code = blockCholesky({nF}, blocks, *L);
        AFFm.data.swap(AFF);
        factor.swap(L->data);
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
    }
    for (int64_t i = F - 1; i >= 0; --i) {
        const double* Li = L + i * (i + 1) / 2;
        const double v = t[i] / Li[i];
        t[i] = v;
        for (int64_t k = 0; k < i; ++k)
            t[k] -= Li[k] * v;
    }
    for (int64_t i = 0; i < F; ++i)
        d[freeList[i]] = t[i];
    return 0;
}
