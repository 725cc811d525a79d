#include "kyGenDense.h"

#include <algorithm>
#include <cmath>

namespace {
double dot(const double* a, const double* b, int64_t len)
{
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int64_t k = 0;
    for (; k + 3 < len; k += 4) {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    for (; k < len; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}
} // namespace

bool kyGenDense::cholesky(std::vector<double>& a, int64_t n)
{
    // Right-looking by panels of nb columns: factor the diagonal block, then the rows
    // below it, then update the trailing rows. Rows are independent within a step, so
    // the few parallel regions (two barriers per panel, not one per column) keep a
    // loaded machine from stalling the factorisation; every entry is computed in the
    // same order whatever the thread count.
    const int64_t nb = 64;
    bool ok = true;
    for (int64_t kb = 0; kb < n && ok; kb += nb) {
        const int64_t ke = std::min(n, kb + nb), w = ke - kb;
        for (int64_t j = kb; j < ke; ++j) {
            double* rj = &a[size_t(j * n)];
            const double d = rj[j] - dot(rj + kb, rj + kb, j - kb);
            if (!(d > 0.0)) {
                ok = false;
                break;
            }
            rj[j] = std::sqrt(d);
            for (int64_t i = j + 1; i < ke; ++i) {
                double* ri = &a[size_t(i * n)];
                ri[j] = (ri[j] - dot(ri + kb, rj + kb, j - kb)) / rj[j];
            }
        }
        if (!ok || ke == n)
            break;
        const int64_t rest = n - ke;
        // Threads only for a trailing update of about 0.1 s or more: on a loaded machine
        // waking and gathering them costs more than a smaller update.
#pragma omp parallel if (rest * rest * w > int64_t(256) * 1000 * 1000)
        {
#pragma omp for schedule(dynamic, 16)
            for (int64_t i = ke; i < n; ++i) {
                double* ri = &a[size_t(i * n)];
                for (int64_t j = kb; j < ke; ++j) {
                    const double* rj = &a[size_t(j * n)];
                    ri[j] = (ri[j] - dot(ri + kb, rj + kb, j - kb)) / rj[j];
                }
            }
#pragma omp for schedule(dynamic, 8)
            for (int64_t i = ke; i < n; ++i) {
                double* ri = &a[size_t(i * n)];
                for (int64_t j = ke; j <= i; ++j)
                    ri[j] -= dot(ri + kb, &a[size_t(j * n + kb)], w);
            }
        }
    }
    return ok;
}

void kyGenDense::choleskySolve(const std::vector<double>& l, int64_t n, double* b)
{
    for (int64_t i = 0; i < n; ++i)
        b[i] = (b[i] - dot(&l[size_t(i * n)], b, i)) / l[size_t(i * n + i)];
    for (int64_t i = n - 1; i >= 0; --i) {
        b[i] /= l[size_t(i * n + i)];
        const double xi = b[i];
        const double* ri = &l[size_t(i * n)];
        for (int64_t k = 0; k < i; ++k)
            b[k] -= ri[k] * xi;
    }
}

bool kyGenDense::invertSpd(const std::vector<double>& a, int64_t n, std::vector<double>& inverse)
{
    std::vector<double> l(a);
    if (!cholesky(l, n))
        return false;
    inverse.assign(size_t(n * n), 0.0);
    // Column by column: each column is independent, so the result does not
    // depend on the thread count. Threads only for about a second of work or more.
#pragma omp parallel if (n > 1500)
    {
        std::vector<double> col(static_cast<size_t>(n));
#pragma omp for schedule(dynamic, 16)
        for (int64_t c = 0; c < n; ++c) {
            std::fill(col.begin(), col.end(), 0.0);
            col[size_t(c)] = 1.0;
            choleskySolve(l, n, col.data());
            for (int64_t r = 0; r < n; ++r)
                inverse[size_t(r * n + c)] = col[size_t(r)];
        }
    }
    // Exact symmetry.
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < i; ++j) {
            const double m = 0.5 * (inverse[size_t(i * n + j)] + inverse[size_t(j * n + i)]);
            inverse[size_t(i * n + j)] = m;
            inverse[size_t(j * n + i)] = m;
        }
    return true;
}

void kyGenDense::multiply(const std::vector<double>& a, int64_t n, const double* x, double* y)
{
    for (int64_t i = 0; i < n; ++i)
        y[i] = dot(&a[size_t(i * n)], x, n);
}
