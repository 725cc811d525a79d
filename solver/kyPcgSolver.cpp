/*
 * Refines the caller's x in place until a stopping test ends the loop. The constructor sizes four
 * work vectors that solve overwrites on each call, so concurrent solves need separate objects.
 * After the first residual, r is only updated by recurrence, so rounding can make it drift from b
 * - A x.
 */
#include "kyPcgSolver.h"

#include "kyAbstractPreconditioner.h"
#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

kyPcgSolver::kyPcgSolver(int n_, double curvature, double step, kyAbstractPreconditioner* pre)
    : n(n_), preconditioner(pre), curvatureThreshold(curvature), stepThreshold(step)
{
    r.assign(static_cast<size_t>(n), 0.0);
    p.assign(static_cast<size_t>(n), 0.0);
    z.assign(static_cast<size_t>(n), 0.0);
    q.assign(static_cast<size_t>(n), 0.0);
}

void kyPcgSolver::symmetricProduct(const kyDenseMatrix& A, const double* x, double* y)
{
    const int64_t N = A.rows;
    const int64_t ld = A.cols;
    const double* a = A.data.data();
#pragma omp parallel for schedule(static) if (N >= 128)
    for (int64_t i = 0; i < N; ++i) {
        const double* row = a + i * ld;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        int64_t k = 0;
        for (; k + 4 <= N; k += 4) {
            s0 += row[k] * x[k];
            s1 += row[k + 1] * x[k + 1];
            s2 += row[k + 2] * x[k + 2];
            s3 += row[k + 3] * x[k + 3];
        }
        for (; k < N; ++k)
            s0 += row[k] * x[k];
        // One thread sums a whole row in this fixed order, so y does not depend on the thread
        // count.
        y[i] = (s0 + s1) + (s2 + s3);
    }
}

void kyPcgSolver::solve(const kyDenseMatrix& A, const double* b, double* x)
{
    iterations = 0;
    lastIterations = 0;
    const int64_t N = n;
    // q holds A x here and A p inside the loop; A.rows must equal n, the length of q.
    symmetricProduct(A, x, q.data());
    for (int64_t i = 0; i < N; ++i)
        r[i] = b[i] - q[i];
    preconditioner->apply(r.data(), z.data());
    std::copy(z.begin(), z.end(), p.begin());
    for (;;) {
        if ((iterations > 3 * n && iterations > 1000) || kySolveStop::requested())
            break;
        symmetricProduct(A, p.data(), q.data());
        double pq = 0.0, rz = 0.0;
        for (int64_t i = 0; i < N; ++i) {
            pq += p[i] * q[i];
            rz += r[i] * z[i];
        }
        // The negated comparisons also stop on NaN, and they keep both later divisors, pq and rz,
        // away from zero.
        if (!(std::fabs(pq) >= 1e-15) || !(std::fabs(rz) >= 1e-15))
            break;
        const double alpha = rz / pq;
        double maxStep = 0.0, maxX = 0.0;
        for (int64_t i = 0; i < N; ++i) {
            const double step = alpha * p[i];
            x[i] += step;
            maxStep = std::max(maxStep, std::fabs(step));
            maxX = std::max(maxX, std::fabs(x[i]));
            r[i] -= alpha * q[i];
        }
        // With thresholds 10 and 1, pq = 4, maxStep = 0.5 and maxX = 2 stop here (0.25 < 1). This
        // last step is in x but not counted in iterations.
        if (pq < curvatureThreshold && maxStep / maxX < stepThreshold)
            break;
        preconditioner->apply(r.data(), z.data());
        double rz2 = 0.0;
        for (int64_t i = 0; i < N; ++i)
            rz2 += r[i] * z[i];
        const double beta = rz2 / rz;
        for (int64_t i = N - 1; i >= 0; --i)
            p[i] = z[i] + beta * p[i];
        ++iterations;
    }
    lastIterations = iterations;
}
