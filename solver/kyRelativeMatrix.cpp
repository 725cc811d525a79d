#include "kyRelativeMatrix.h"

#include "kyAccurateSum.h"
#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Dot product of two contiguous ranges, four partial sums.
inline double dot4(const double* a, const double* b, int64_t len)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int64_t k = 0;
    for (; k + 4 <= len; k += 4) {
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

int luInverse(int n, const kyDenseMatrix& A, kyDenseMatrix& X, kyStopFlag* stop)
{
    const int64_t N = n;
    if (N <= 0)
        return 0;
    // W: unit lower factor strictly below the diagonal, upper factor on and
    // above it, row-major. UT: the upper factor transposed, so that the
    // column sums of the elimination read contiguous memory.
    // Zero filled in pieces that ask the solve's Stop between them (a
    // large order's pair takes a while).
    std::vector<double> W, UT;
    if (stop) {
        if (!kyDenseMatrix::assignZerosUnlessStopped(W, N * N, *stop)
            || !kyDenseMatrix::assignZerosUnlessStopped(UT, N * N, *stop))
            return kyFactorStopped;
    } else {
        kyDenseMatrix::assignZeros(W, N * N);
        kyDenseMatrix::assignZeros(UT, N * N);
    }
    const double* a = A.data.data();
    for (int64_t f = 0; f < N; ++f) {
        const double* Lf = &W[f * N];   // row f of L, columns < f
        const double* Uf = &UT[f * N];  // column f of U, rows < f
        const double piv = a[f * N + f] - dot4(Uf, Lf, f);
        if (!(std::fabs(piv) >= kyPivotThreshold))
            return 106;
        W[f * N + f] = piv;
        UT[f * N + f] = piv;
#pragma omp parallel for schedule(static) if ((N - f) * f >= 32768)
        for (int64_t i = f + 1; i < N; ++i) {
            // U(f, i) = A(f, i) - sum_k L(f, k) U(k, i)
            const double u = a[f * N + i] - dot4(&UT[i * N], Lf, f);
            W[f * N + i] = u;
            UT[i * N + f] = u;
            // L(i, f) = (A(i, f) - sum_h U(h, f) L(i, h)) / U(f, f)
            W[i * N + f] = (a[i * N + f] - dot4(Uf, &W[i * N], f)) / piv;
        }
        // Each column costs up to 2 N^2: the thread that runs the build
        // keeps its window current between them, and ends at a Stop.
        kySolveStop::pulse();
        if (stop && stop->check())
            return kyFactorStopped;
    }
    double* x = X.data.data();
#pragma omp parallel if (N >= 64)
    {
        std::vector<double> col(static_cast<size_t>(N));
        // Columns one by one, so that the thread that runs the build asks
        // its Stop until the last is taken (each column is computed alone).
#pragma omp for schedule(dynamic)
        for (int64_t i = 0; i < N; ++i) {
            if (stop && stop->raised())
                continue;
            // Forward: L y = e_i (the entries above i stay zero).
            std::fill(col.begin(), col.begin() + i, 0.0);
            col[i] = 1.0;
            for (int64_t j = i + 1; j < N; ++j)
                col[j] = -dot4(&W[j * N + i], &col[i], j - i);
            // Backward: U x = y.
            for (int64_t j = N - 1; j >= 0; --j) {
                const double s = col[j] - dot4(&W[j * N + j + 1], &col[j + 1], N - 1 - j);
                col[j] = s / W[j * N + j];
            }
            for (int64_t j = 0; j < N; ++j)
                x[j * N + i] = col[j];
            kySolveStop::pulse();
            if (stop)
                stop->check();
        }
    }
    // This thread may have taken no column (see accurateProductOfSums).
    kySolveStop::pulse();
    if (stop)
        stop->check();
    return stop && stop->raised() ? kyFactorStopped : 0;
}

int accurateInverse(int n, const kyDenseMatrix& A, std::vector<kyDenseMatrix*>& R,
                    kyProgressCallback progress)
{
    const int64_t N = n;
    kyDenseMatrix* R0 = R.at(0);
    // Frobenius norm, row by row.
    double sum = 0.0;
    for (int64_t i = 0; i < N; ++i) {
        const double* row = &A.data[i * N];
        for (int64_t j = 0; j < N; ++j)
            sum += row[j] * row[j];
        if (i % 64 == 63)
            kySolveStop::pulse();
    }
    const double scale = std::sqrt(sum);

    // Also after a Stop: every matrix of the build but the one given on
    // entry goes, and that one is zero again.
    auto fail = [&](std::vector<kyDenseMatrix*>& scratch, kyDenseMatrix* P, kyDenseMatrix* X, int code) {
        for (kyDenseMatrix* m : scratch)
            if (m != R0)
                delete m;
        for (size_t i = 0; i < R.size(); ++i)
            if (R[i] != R0)
                delete R[i];
        R.assign(1, R0);
        std::fill(R0->data.begin(), R0->data.end(), 0.0);
        delete P;
        delete X;
        return code;
    };
    // A Stop seen by the solve in hand ends the build within a few columns
    // or rows of the piece in hand.
    kyStopFlag stop;
    const int stopped = kyFactorStopped;

    // The two work matrices (each as large as the inverse: half a gigabyte
    // at 8,000 rows) are zeroed in pieces that end at a Stop.
    kyDenseMatrix* P = new kyDenseMatrix(0, 0);
    kyDenseMatrix* X = new kyDenseMatrix(0, 0);
    std::vector<kyDenseMatrix*> scratch;
    P->rows = P->cols = X->rows = X->cols = n;
    if (!kyDenseMatrix::assignZerosUnlessStopped(P->data, N * N, stop)
        || !kyDenseMatrix::assignZerosUnlessStopped(X->data, N * N, stop))
        return fail(scratch, P, X, stopped);
    std::fill(R0->data.begin(), R0->data.end(), 0.0);
    for (int64_t i = 0; i < N * N; ++i) {
        P->data[i] = A.data[i] / scale;
        if (i % (64 * N) == 64 * N - 1)
            kySolveStop::pulse();
    }
    for (int64_t i = 0; i < N; ++i)
        R0->data[i * N + i] = 1.0 / scale;

    if (const int code = luInverse(n, *P, *X, &stop))
        return fail(scratch, P, X, code == stopped ? stopped : 106);
    if (progress)
        progress(2, 46);

    // E = X R_0 (one term); R_0 is replaced by E.
    {
        std::vector<kyDenseMatrix*> F{X};
        std::vector<kyDenseMatrix*> E;
        accurateProductExpansion(n, 1, F, R, E, &stop);
        scratch.push_back(R[0]);
        R[0] = E[0];
    }
    if (stop.raised())
        return fail(scratch, P, X, stopped);
    if (progress)
        progress(2, 93);

    // P = (sum R) A
    {
        std::vector<kyDenseMatrix*> S{const_cast<kyDenseMatrix*>(&A)};
        accurateProductOfSums(n, 2, R, S, *P, &stop);
    }
    if (stop.raised())
        return fail(scratch, P, X, stopped);
    if (progress)
        progress(2, 139);

    if (const int code = luInverse(n, *P, *X, &stop)) {
        // R[0] is the step-4 matrix; bring the storage given on entry back.
        scratch.push_back(R[0]);
        R[0] = R0;
        scratch.erase(std::remove(scratch.begin(), scratch.end(), R0), scratch.end());
        return fail(scratch, P, X, code == stopped ? stopped : 106);
    }
    if (progress)
        progress(2, 186);

    // (E_0, E_1) = X (sum R), the scratch list holding the storage.
    {
        std::vector<kyDenseMatrix*> F{X};
        std::vector<kyDenseMatrix*> E;
        E.push_back(scratch[0]);
        accurateProductExpansion(n, 2, F, R, E, &stop);
        if (stop.raised()) {
            // E_0 is the storage given on entry (still in the scratch
            // list); E_1 is the build's own.
            for (size_t k = 1; k < E.size(); ++k)
                delete E[k];
            return fail(scratch, P, X, stopped);
        }
        scratch.clear();
        // Exchange R_0 with E_0 and append E_1.
        scratch.push_back(R[0]);
        R[0] = E[0];
        R.push_back(E[1]);
    }
    if (progress)
        progress(2, 232);

    // Renormalise: R_1 receives the rounded sum, R_0 the error; then swap.
    {
        double* r0 = R[0]->data.data();
        double* r1 = R[1]->data.data();
#pragma omp parallel for schedule(static) if (N >= 256)
        for (int64_t i = 0; i < N * N; ++i) {
            double s, e;
            twoSum(r1[i], r0[i], s, e);
            r1[i] = s;
            r0[i] = e;
        }
        std::swap(R[0], R[1]);
    }
    for (kyDenseMatrix* m : scratch)
        delete m;
    delete P;
    delete X;
    return 0;
}
