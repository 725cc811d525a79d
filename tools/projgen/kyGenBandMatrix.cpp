/*
 * Keeps the matrix and its factor in one shared array: entries are set through at(), factorize()
 * overwrites them with the lower Cholesky factor, and solve() reads that factor. After
 * factorize(), value() therefore returns factor entries instead of those of the matrix.
 */
#include "kyGenBandMatrix.h"

#include <algorithm>
#include <cmath>

kyGenBandMatrix::kyGenBandMatrix(int64_t order, int64_t halfBandwidth)
    : n(order), bw(halfBandwidth), data(size_t(order * (halfBandwidth + 1)), 0.0)
{
}

double kyGenBandMatrix::value(int64_t i, int64_t j) const
{
    // Only the lower triangle is stored, so an upper entry is read as its mirror.
    if (j > i)
        std::swap(i, j);
    if (i - j > bw)
        return 0.0;
    return at(i, j);
}

bool kyGenBandMatrix::factorize()
{
    for (int64_t i = 0; i < n; ++i) {
        const int64_t first = std::max<int64_t>(0, i - bw);
        for (int64_t j = first; j <= i; ++j) {
            // The dot product starts where both rows have stored entries: with bw = 2, i = 5, j =
            // 4 it covers k = 3 only.
            const int64_t k0 = std::max(first, j - bw);
            const double* li = &data[i * (bw + 1) + (k0 - i + bw)];
            const double* lj = &data[j * (bw + 1) + (k0 - j + bw)];
            double s0 = 0, s1 = 0;
            int64_t len = j - k0, k = 0;
            for (; k + 1 < len; k += 2) {
                s0 += li[k] * lj[k];
                s1 += li[k + 1] * lj[k + 1];
            }
            if (k < len)
                s0 += li[k] * lj[k];
            const double s = at(i, j) - (s0 + s1);
            if (i == j) {
                // Written as a negation so that a NaN pivot fails too; earlier rows are already
                // overwritten by then.
                if (!(s > 0.0))
                    return false;
                at(i, i) = std::sqrt(s);
            } else {
                at(i, j) = s / at(j, j);
            }
        }
    }
    return true;
}

void kyGenBandMatrix::solve(double* b) const
{
    for (int64_t i = 0; i < n; ++i) {
        const int64_t first = std::max<int64_t>(0, i - bw);
        double s = b[i];
        for (int64_t k = first; k < i; ++k)
            s -= at(i, k) * b[k];
        b[i] = s / at(i, i);
    }
    // Back substitution takes each finished unknown out of the earlier ones, which walks the
    // factor along its stored rows.
    for (int64_t i = n - 1; i >= 0; --i) {
        b[i] /= at(i, i);
        const double xi = b[i];
        const int64_t first = std::max<int64_t>(0, i - bw);
        for (int64_t k = first; k < i; ++k)
            b[k] -= at(i, k) * xi;
    }
}
