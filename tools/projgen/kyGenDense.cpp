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
    for (int64_t j = 0; j < n; ++j) {
        double* rj = &a[size_t(j * n)];
        const double d = rj[j] - dot(rj, rj, j);
        if (!(d > 0.0))
            return false;
        const double ljj = std::sqrt(d);
        rj[j] = ljj;
#pragma omp parallel for schedule(static) if (n - j > 256)
        for (int64_t i = j + 1; i < n; ++i) {
            double* ri = &a[size_t(i * n)];
            ri[j] = (ri[j] - dot(ri, rj, j)) / ljj;
        }
    }
    return true;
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
    // depend on the thread count.
#pragma omp parallel if (n > 300)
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
