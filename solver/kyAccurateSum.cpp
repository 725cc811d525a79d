#include "kyAccurateSum.h"

#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>

void twoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double z = s - a;
    e = (a - (s - z)) + (b - z);
}

void splitDouble(double a, double& hi, double& lo)
{
    const double c = 134217729.0 * a;
    hi = c - (c - a);
    lo = a - hi;
}

void twoProduct(double a, double b, double& x, double& e)
{
    x = b * a;
    double ah, al, bh, bl;
    splitDouble(a, ah, al);
    splitDouble(b, bh, bl);
    e = al * bl - (((x - ah * bh) - ah * bl) - al * bh);
}

namespace {

// One cascade of two-sums over the first len entries.
void cascade(double* v, int64_t len)
{
    for (int64_t j = 1; j < len; ++j) {
        double s, e;
        twoSum(v[j], v[j - 1], s, e);
        v[j] = s;
        v[j - 1] = e;
    }
}

} // namespace

double accurateSum(int K, double* v, int64_t len)
{
    for (int r = 0; r < K - 1; ++r)
        cascade(v, len);
    double s = 0.0;
    for (int64_t i = 0; i < len; ++i)
        s += v[i];
    return s;
}

void accurateSumExpansion(int L, double* v, int64_t len, double* out)
{
    if (L <= 0)
        return;
    const int64_t passes = std::min<int64_t>(L - 1, len);
    for (int64_t i = 0; i < passes; ++i) {
        cascade(v, len - i);
        out[i] = v[len - i - 1];
    }
    for (int64_t i = passes; i < L - 1; ++i)
        out[i] = 0.0;
    double s = 0.0;
    for (int64_t i = 0; i < len - (L - 1); ++i)
        s += v[i];
    out[L - 1] = s;
}

void accurateProductOfSums(int n, int K, const std::vector<kyDenseMatrix*>& F,
                           const std::vector<kyDenseMatrix*>& S, kyDenseMatrix& X)
{
    const int64_t N = n;
    const int64_t terms = 2 * N * static_cast<int64_t>(F.size()) * static_cast<int64_t>(S.size());
#pragma omp parallel
    {
        std::vector<double> v(static_cast<size_t>(terms));
        // A row each (a row is N accurate sums of 2N products: long): the
        // thread that runs the build takes rows until none is left, so that
        // it asks all along instead of waiting at the end for the team's
        // slowest share on a busy machine. Each entry is its own sum: the
        // same bits whoever takes its row.
#pragma omp for schedule(dynamic, 1)
        for (int64_t i = 0; i < N; ++i) {
            for (int64_t j = 0; j < N; ++j) {
                int64_t t = 0;
                for (int64_t k = 0; k < N; ++k)
                    for (const kyDenseMatrix* f : F)
                        for (const kyDenseMatrix* s : S) {
                            twoProduct(s->data[k * s->cols + j], f->data[i * f->cols + k], v[t],
                                       v[t + 1]);
                            t += 2;
                        }
                X.data[i * X.cols + j] = accurateSum(K, v.data(), t);
                // Each entry sums 2N products accurately: the thread that
                // runs the build keeps its window current every 16.
                if (j % 16 == 15)
                    kySolveStop::pulse();
            }
        }
    }
}

void accurateProductExpansion(int n, int L, const std::vector<kyDenseMatrix*>& F,
                              const std::vector<kyDenseMatrix*>& S,
                              std::vector<kyDenseMatrix*>& E)
{
    while (static_cast<int>(E.size()) < L)
        E.push_back(new kyDenseMatrix(n, n));
    const int64_t N = n;
    const int64_t terms = 2 * N * static_cast<int64_t>(F.size()) * static_cast<int64_t>(S.size());
#pragma omp parallel
    {
        std::vector<double> v(static_cast<size_t>(terms));
        std::vector<double> out(static_cast<size_t>(L > 0 ? L : 1));
        // A row each, as in accurateProductOfSums.
#pragma omp for schedule(dynamic, 1)
        for (int64_t i = 0; i < N; ++i) {
            for (int64_t k = 0; k < N; ++k) {
                int64_t t = 0;
                for (int64_t l = 0; l < N; ++l)
                    for (const kyDenseMatrix* f : F)
                        for (const kyDenseMatrix* s : S) {
                            twoProduct(s->data[l * s->cols + k], f->data[i * f->cols + l], v[t],
                                       v[t + 1]);
                            t += 2;
                        }
                accurateSumExpansion(L, v.data(), t, out.data());
                for (int r = 0; r < L; ++r)
                    E[r]->data[i * E[r]->cols + k] = out[r];
                if (k % 16 == 15)
                    kySolveStop::pulse();
            }
        }
    }
}
