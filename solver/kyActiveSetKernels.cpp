#include "kyActiveSetKernels.h"

#include "kyDenseMatrix.h"

#include "common/kyCpuDispatch.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

KY_TARGET_CLONES("avx2", "default") void dotFourPartialSums(const double* a,
                                                                        const double* b,
                                                                        int64_t n, double* sums)
{
    typedef double Four __attribute__((vector_size(32), aligned(8)));
    Four acc = {0.0, 0.0, 0.0, 0.0};
    const int64_t end = n - n % 4;
    for (int64_t i = 0; i < end; i += 4)
        acc += *reinterpret_cast<const Four*>(a + i) * *reinterpret_cast<const Four*>(b + i);
    for (int k = 0; k < 4; ++k)
        sums[k] = acc[k];
}

namespace {

inline int64_t pk(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}

// A scratch buffer of the calling thread that only grows.
double* scratch(int slot, int64_t count)
{
    static thread_local std::vector<double> buf[3];
    std::vector<double>& v = buf[slot];
    if (static_cast<int64_t>(v.size()) < count)
        v.resize(static_cast<size_t>(count));
    return v.data();
}

// Range of local rows (and columns) of block b that the layout uses.
inline int64_t firstLocal(int b, int k, int m)
{
    return (m >= 1 && b == m) ? k : 0;
}

// Columns are processed in chunks of this many doubles.
const int64_t kChunk = 256;

// Below this many element operations a kernel runs on the calling thread:
// a parallel region costs more than it saves, most of all on a busy machine.
const int64_t kParallelWork = int64_t(1) << 20;
// Each thread of a region gets at least this much work, so that small
// kernels wake few threads (on a busy machine every woken thread may have
// to wait for a core, and the region for the slowest of them).
const int64_t kWorkPerThread = int64_t(1) << 19;

inline bool goParallel(int64_t work)
{
    return work >= kParallelWork && omp_get_max_threads() > 1;
}

// Threads for a region of the given work: 1 below kParallelWork, then one
// per kWorkPerThread up to the process-wide count. Every entry a kernel
// computes is summed in the same order whatever the team size.
inline int threadsFor(int64_t work)
{
    if (!goParallel(work))
        return 1;
    const int64_t t = work / kWorkPerThread;
    const int maxT = omp_get_max_threads();
    return t >= maxT ? maxT : static_cast<int>(t < 2 ? 2 : t);
}

// The rotation of two row segments, the add form:
// (a, b) <- (a c - b s, a s + b c).
KY_TARGET_CLONES("avx512f", "avx2", "default") void rotateAdd(double* __restrict a,
                                                                   double* __restrict b,
                                                                   int64_t len, double c, double s)
{
#pragma omp simd
    for (int64_t j = 0; j < len; ++j) {
        const double x = a[j];
        const double y = b[j];
        a[j] = x * c - y * s;
        b[j] = x * s + y * c;
    }
}

// The remove form: (a, b) <- (b s + a c, b c - a s).
KY_TARGET_CLONES("avx512f", "avx2", "default") void rotateRemove(double* __restrict a,
                                                                      double* __restrict b,
                                                                      int64_t len, double c,
                                                                      double s)
{
#pragma omp simd
    for (int64_t j = 0; j < len; ++j) {
        const double x = a[j];
        const double y = b[j];
        a[j] = y * s + x * c;
        b[j] = y * c - x * s;
    }
}

// acc += s * row, element by element.
KY_TARGET_CLONES("avx512f", "avx2", "default") void axpy(double* __restrict acc,
                                                              const double* __restrict row,
                                                              int64_t len, double s)
{
#pragma omp simd
    for (int64_t j = 0; j < len; ++j)
        acc[j] += row[j] * s;
}

// Column ranges for the row kernels: two contiguous ranges per thread of a
// team of t (handed out as threads come free, so that a thread that waits
// for a core does not hold up the others), rounded to whole cache lines.
inline int64_t columnChunk(int64_t cols, int t)
{
    if (t <= 1)
        return cols > 0 ? cols : 1;
    const int64_t parts = 2 * int64_t(t);
    int64_t ch = (cols + parts - 1) / parts;
    ch = (ch + 7) / 8 * 8;
    return ch > 0 ? ch : 8;
}

struct Rotation {
    double c;
    double s;
    bool skip;
    int lo; // columns of the two rows that may be non-zero
    int hi;
};

std::vector<Rotation>& rotationBuffer(int64_t count)
{
    static thread_local std::vector<Rotation> buf;
    if (static_cast<int64_t>(buf.size()) < count)
        buf.resize(static_cast<size_t>(count));
    return buf;
}

double weightedNormImpl(int B, const int* sizes, const int64_t* off, const double* x,
                        const double* y, kyDenseMatrix* const* blocks, int k, int m)
{
    double sum = 0.0;
    for (int b = 0; b < B; ++b) {
        const double* a = blocks[b]->data.data();
        const int64_t lda = blocks[b]->cols;
        for (int64_t j = firstLocal(b, k, m); j < sizes[b]; ++j) {
            const int64_t g = off[b] + j;
            sum += std::fabs(x[g] * a[j * lda + j]) + std::fabs(y[g]) * std::fabs(x[g]);
        }
    }
    return sum;
}

int64_t squareWork(int B, const int* sizes)
{
    int64_t w = 0;
    for (int b = 0; b < B; ++b)
        w += int64_t(sizes[b]) * sizes[b];
    return w;
}

void matVecImpl(double* dst, const int64_t* off, int B, const double* src,
                kyDenseMatrix* const* blocks, const int* sizes, const double* v, int k, int m)
{
#pragma omp parallel num_threads(threadsFor(squareWork(B, sizes)))
    {
        for (int b = 0; b < B; ++b) {
            if (m >= 1 && b == m)
                continue;
            const double* a = blocks[b]->data.data();
            const int64_t lda = blocks[b]->cols;
            const int64_t s = sizes[b];
            const int64_t o = off[b];
#pragma omp for schedule(static) nowait
            for (int64_t i = 0; i < s; ++i)
                dst[o + i] = src[o + i] + dotFourSums(a + i * lda, v + o, s);
        }
        if (m >= 1 && m < B) {
            // Block m after the others: its first k rows add to the last k
            // entries of block m - 1.
#pragma omp barrier
            const double* a = blocks[m]->data.data();
            const int64_t lda = blocks[m]->cols;
            const int64_t s = sizes[m];
            const int64_t o = off[m];
#pragma omp for schedule(static)
            for (int64_t r = 0; r < s; ++r) {
                if (r >= k)
                    dst[o + r] = src[o + r] + dotFourSums(a + r * lda, v + o, s);
                else
                    dst[o + r] += dotFourSums(a + r * lda + k, v + o + k, s - k);
            }
        }
    }
}

void applyStepImpl(int q, double* g, const int64_t* off, int B, int w,
                   kyDenseMatrix* const* blocks, const int* sizes, const kyDenseMatrix& L,
                   const kyDenseMatrix& Q, double* x, int k, int m, const kyRowSpans* spans)
{
    const int64_t n = Q.cols;
    const int64_t total = off[B];
    const double* lw = L.data.data() + pk(w, 0);
    const double* qd = Q.data.data();
    double* z = scratch(0, total);
    // z = sum over j < q of L(w, j) Q(j, :), by column chunks of Q's rows.
    const int64_t chunks = (total + kChunk - 1) / kChunk;
#pragma omp parallel num_threads(threadsFor(int64_t(q) * total + squareWork(B, sizes)))
    {
#pragma omp for schedule(static)
        for (int64_t ch = 0; ch < chunks; ++ch) {
            const int64_t c0 = ch * kChunk;
            const int64_t c1 = std::min(total, c0 + kChunk);
            double acc[kChunk];
            for (int64_t c = c0; c < c1; ++c)
                acc[c - c0] = 0.0;
            for (int64_t j = 0; j < q; ++j) {
                const int64_t lo = spans ? std::max<int64_t>(c0, spans->begin[j]) : c0;
                const int64_t hi = spans ? std::min<int64_t>(c1, spans->end[j]) : c1;
                if (lo < hi)
                    axpy(acc + (lo - c0), qd + j * n + lo, hi - lo, lw[j]);
            }
            for (int64_t c = c0; c < c1; ++c) {
                z[c] = acc[c - c0];
                x[c] += acc[c - c0];
            }
        }
        // g += A z, row by row of the symmetric blocks.
        for (int b = 0; b < B; ++b) {
            if (m >= 1 && b == m)
                continue;
            const double* a = blocks[b]->data.data();
            const int64_t lda = blocks[b]->cols;
            const int64_t s = sizes[b];
            const int64_t o = off[b];
#pragma omp for schedule(static) nowait
            for (int64_t l = 0; l < s; ++l)
                g[o + l] += dotFourSums(a + l * lda, z + o, s);
        }
        if (m >= 1 && m < B) {
            // The merged block, as in the merged product: its rows from k on
            // take every column (the first k reach the shared entries at the
            // end of block m - 1); its first k rows, the shared entries, add
            // their columns from k on once block m - 1 has written them.
            const double* a = blocks[m]->data.data();
            const int64_t lda = blocks[m]->cols;
            const int64_t s = sizes[m];
            const int64_t o = off[m];
#pragma omp for schedule(static) nowait
            for (int64_t l = k; l < s; ++l)
                g[o + l] += dotFourSums(a + l * lda, z + o, s);
#pragma omp barrier
            const int64_t shared = std::min<int64_t>(k, s);
#pragma omp for schedule(static)
            for (int64_t l = 0; l < shared; ++l)
                g[o + l] += dotFourSums(a + l * lda + k, z + o + k, s - k);
        }
    }
}

void objectiveChangeImpl(double& T, double& S, const double* a, const int64_t* off, int B,
                         const double* bvec, kyDenseMatrix* const* blocks, const int* sizes,
                         const double* c, int k, int m)
{
    const int64_t total = off[B];
    double* sum = scratch(0, 3 * total);
    double* sArr = sum + total;
    double* tArr = sum + 2 * total;
    for (int64_t i = 0; i < total; ++i)
        sum[i] = a[i] + c[i];
#pragma omp parallel num_threads(threadsFor(squareWork(B, sizes)))
    {
        // Rows of every block (the merged block's from k on) over all their
        // columns: the merged block's first k columns reach the shared
        // entries at the end of block m - 1.
        for (int b = 0; b < B; ++b) {
            const double* A = blocks[b]->data.data();
            const int64_t lda = blocks[b]->cols;
            const int64_t s = sizes[b];
            const int64_t o = off[b];
            const int64_t f = firstLocal(b, k, m);
#pragma omp for schedule(static) nowait
            for (int64_t i = f; i < s; ++i) {
                const int64_t g = o + i;
                const double* ai = A + i * lda;
                double C = 2.0 * bvec[g];
                double D = std::fabs(2.0 * bvec[g]);
                for (int64_t l = 0; l < s; ++l) {
                    const double t = ai[l] * sum[o + l];
                    C += t;
                    D += std::fabs(t);
                }
                const double dc = c[g] - a[g];
                sArr[g] = dc * C;
                tArr[g] = std::fabs(dc) * D;
            }
        }
        if (m >= 1 && m < B && k > 0) {
            // The shared entries' rows of the merged block (its columns from
            // k on), added once block m - 1 has written those rows.
            const double* A = blocks[m]->data.data();
            const int64_t lda = blocks[m]->cols;
            const int64_t s = sizes[m];
            const int64_t o = off[m];
            const int64_t shared = std::min<int64_t>(k, s);
#pragma omp barrier
#pragma omp for schedule(static)
            for (int64_t i = 0; i < shared; ++i) {
                const int64_t g = o + i;
                const double* ai = A + i * lda;
                double C = 0.0, D = 0.0;
                for (int64_t l = k; l < s; ++l) {
                    const double t = ai[l] * sum[o + l];
                    C += t;
                    D += std::fabs(t);
                }
                const double dc = c[g] - a[g];
                sArr[g] += dc * C;
                tArr[g] += std::fabs(dc) * D;
            }
        }
    }
    double s = 0.0, t = 0.0;
    for (int b = 0; b < B; ++b)
        for (int64_t i = firstLocal(b, k, m); i < sizes[b]; ++i) {
            s += sArr[off[b] + i];
            t += tArr[off[b] + i];
        }
    S = s;
    T = t;
}

} // namespace

double weightedDiagonalNorm(int B, const int* sizes, const int64_t* off, const double* x,
                            const double* y, kyDenseMatrix* const* blocks)
{
    return weightedNormImpl(B, sizes, off, x, y, blocks, 0, -1);
}

double weightedDiagonalNormMerged(int B, const int* sizes, const int64_t* off, const double* x,
                                  const double* y, kyDenseMatrix* const* blocks, int k, int m)
{
    return weightedNormImpl(B, sizes, off, x, y, blocks, k, m);
}

void inverseFactorTimesVector(int n, kyDenseMatrix& L, const kyDenseMatrix& Q, const double* v,
                              const kyRowSpans* spans)
{
    double* out = L.data.data() + pk(n, 0);
    const double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
#pragma omp parallel for schedule(static) num_threads(threadsFor(int64_t(n) * n))
    for (int64_t i = 0; i < n; ++i) {
        const int64_t lo = spans ? spans->begin[i] : 0;
        const int64_t hi = spans ? spans->end[i] : n;
        out[i] = lo < hi ? dotFourSums(qd + i * ldq + lo, v + lo, hi - lo) : 0.0;
    }
}

void blockMatVecAdd(double* dst, const int64_t* off, int B, const double* src,
                    kyDenseMatrix* const* blocks, const int* sizes, const double* v)
{
    matVecImpl(dst, off, B, src, blocks, sizes, v, 0, -1);
}

void blockMatVecAddMerged(double* dst, const int64_t* off, int B, const double* src,
                          kyDenseMatrix* const* blocks, const int* sizes, const double* v, int k,
                          int m)
{
    matVecImpl(dst, off, B, src, blocks, sizes, v, k, m);
}

void forwardSolveWorkingRow(int q, int w, kyDenseMatrix& L)
{
    double* l = L.data.data();
    double* lw = l + pk(w, 0);
    for (int64_t i = 0; i < q; ++i) {
        const double* li = l + pk(i, 0);
        lw[i] = (lw[i] - dotFourSums(li, lw, i)) / li[i];
    }
}

void applyWorkingRowStep(int q, double* g, const int64_t* off, int B, int w,
                         kyDenseMatrix* const* blocks, const int* sizes, const kyDenseMatrix& L,
                         const kyDenseMatrix& Q, double* x, const kyRowSpans* spans)
{
    applyStepImpl(q, g, off, B, w, blocks, sizes, L, Q, x, 0, -1, spans);
}

void applyWorkingRowStepMerged(int q, double* g, const int64_t* off, int B, int w,
                               kyDenseMatrix* const* blocks, const int* sizes,
                               const kyDenseMatrix& L, const kyDenseMatrix& Q, double* x, int k,
                               int m, const kyRowSpans* spans)
{
    applyStepImpl(q, g, off, B, w, blocks, sizes, L, Q, x, k, m, spans);
}

void subtractTrailingProduct(int q, int w, const kyDenseMatrix& L, const kyDenseMatrix& Q,
                             double* y, const kyRowSpans* spans)
{
    if (q >= w)
        return;
    const int64_t n = Q.cols;
    const double* lw = L.data.data() + pk(w, 0);
    const double* qd = Q.data.data();
    const int64_t chunks = (w + kChunk - 1) / kChunk;
#pragma omp parallel for schedule(static) num_threads(threadsFor(int64_t(w - q) * w))
    for (int64_t ch = 0; ch < chunks; ++ch) {
        const int64_t c0 = ch * kChunk;
        const int64_t c1 = std::min<int64_t>(w, c0 + kChunk);
        double acc[kChunk];
        for (int64_t c = c0; c < c1; ++c)
            acc[c - c0] = 0.0;
        for (int64_t j = q; j < w; ++j) {
            const int64_t lo = spans ? std::max<int64_t>(c0, spans->begin[j]) : c0;
            const int64_t hi = spans ? std::min<int64_t>(c1, spans->end[j]) : c1;
            if (lo < hi)
                axpy(acc + (lo - c0), qd + j * n + lo, hi - lo, lw[j]);
        }
        for (int64_t c = c0; c < c1; ++c)
            y[c] -= acc[c - c0];
    }
}

void workingRowFromPair(int i1, int i2, int n, int r0, kyDenseMatrix& L, const kyDenseMatrix& Q,
                        double* z)
{
    const int64_t d1 = i1 >= 0 ? i1 / n : 0, rr1 = i1 >= 0 ? i1 % n : 0;
    const int64_t d2 = i2 >= 0 ? i2 / n : 0, rr2 = i2 >= 0 ? i2 % n : 0;
    double* row = L.data.data() + pk(r0, 0);
    const double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    for (int64_t t = 0; t < n; ++t) {
        z[t] = 0.0;
        if (i1 < 0)
            row[t] = -qd[(t + d2) * ldq + rr2];
        else if (i2 < 0)
            row[t] = qd[(t + d1) * ldq + rr1];
        else
            row[t] = qd[(t + d1) * ldq + rr1] - qd[(t + d2) * ldq + rr2];
    }
}

void objectiveChange(double& T, double& S, const double* a, const int64_t* off, int B,
                     const double* b, kyDenseMatrix* const* blocks, const int* sizes,
                     const double* c)
{
    objectiveChangeImpl(T, S, a, off, B, b, blocks, sizes, c, 0, -1);
}

void objectiveChangeMerged(double& T, double& S, const double* a, const int64_t* off, int B,
                           const double* b, kyDenseMatrix* const* blocks, const int* sizes,
                           const double* c, int k, int m)
{
    objectiveChangeImpl(T, S, a, off, B, b, blocks, sizes, c, k, m);
}

// Applies rotations rot[0 .. count-1] to row pairs of Q: rotation t acts on
// rows (hi[t], lo[t]) with the update of the add or the remove kernel.
namespace {

void rotateRowsAdd(kyDenseMatrix& Q, int ncolsQ, int kStart, int count,
                   const std::vector<Rotation>& rot)
{
    // Rotation t acts on rows k = kStart - t and k - 1:
    // (Q(k, j), Q(k-1, j)) <- (Q(k, j) c - Q(k-1, j) s, Q(k, j) s + Q(k-1, j) c).
    // Each thread applies the whole sequence to its own columns, so a row
    // segment is read and written once per sequence.
    double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    const int team = threadsFor(int64_t(count) * ncolsQ);
    const int64_t chunk = columnChunk(ncolsQ, team);
    const int64_t chunks = (ncolsQ + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (int64_t ch = 0; ch < chunks; ++ch) {
        const int64_t c0 = ch * chunk;
        const int64_t c1 = std::min<int64_t>(ncolsQ, c0 + chunk);
        for (int t = 0; t < count; ++t) {
            const Rotation& r = rot[t];
            if (r.skip)
                continue;
            const int64_t kk = kStart - t;
            const int64_t lo = std::max<int64_t>(c0, r.lo);
            const int64_t hi = std::min<int64_t>(c1, r.hi);
            if (lo < hi)
                rotateAdd(qd + kk * ldq + lo, qd + (kk - 1) * ldq + lo, hi - lo, r.c, r.s);
        }
    }
}

void rotateRowsRemove(kyDenseMatrix& Q, int ncolsQ, int iStart, int count,
                      const std::vector<Rotation>& rot)
{
    // Rotation t acts on rows i = iStart + t and i + 1:
    // (Q(i, j), Q(i+1, j)) <- (Q(i+1, j) s + Q(i, j) c, Q(i+1, j) c - Q(i, j) s).
    double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    const int team = threadsFor(int64_t(count) * ncolsQ);
    const int64_t chunk = columnChunk(ncolsQ, team);
    const int64_t chunks = (ncolsQ + chunk - 1) / chunk;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team)
    for (int64_t ch = 0; ch < chunks; ++ch) {
        const int64_t c0 = ch * chunk;
        const int64_t c1 = std::min<int64_t>(ncolsQ, c0 + chunk);
        for (int t = 0; t < count; ++t) {
            const int64_t i = iStart + t;
            const int64_t lo = std::max<int64_t>(c0, rot[t].lo);
            const int64_t hi = std::min<int64_t>(c1, rot[t].hi);
            if (lo < hi)
                rotateRemove(qd + i * ldq + lo, qd + (i + 1) * ldq + lo, hi - lo, rot[t].c,
                             rot[t].s);
        }
    }
}

// The L part of a removal; stores the rotations.
int removeInL(int pos, int nrows, int q, int* idx, double* weights, kyDenseMatrix& L,
              double* multipliers, std::vector<Rotation>& rot)
{
    double* l = L.data.data();
    weights[idx[pos]] = -weights[idx[pos]];
    int count = 0;
    for (int64_t a = pos + 1; a < q; ++a) {
        const int64_t i = a - 1;
        double e, c, s;
        givensRotationOf(l[pk(a, i)], l[pk(a, i + 1)], e, c, s);
        double* ra = l + pk(a, 0);
        double* rb = l + pk(a - 1, 0);
        for (int64_t j = 0; j <= i; ++j)
            std::swap(ra[j], rb[j]);
        l[pk(a, a)] = 0.0;
        l[pk(a - 1, i)] = e;
        for (int64_t h = a; h < nrows; ++h) {
            double* lh = l + pk(h, 0);
            const double u = lh[i], v = lh[i + 1];
            lh[i] = u * c + v * s;
            lh[i + 1] = v * c - u * s;
        }
        rot[count++] = {c, s, false, 0, 0};
        idx[i] = idx[i + 1];
        multipliers[i] = multipliers[i + 1];
    }
    return count;
}

} // namespace

// Column ranges of the rotations of rows (r0, r1) in order, widening the
// spans as the rotations do; whole rows without spans.
void rotationRanges(std::vector<Rotation>& rot, int count, int ncolsQ, kyRowSpans* spans,
                    int firstRow, int step)
{
    for (int t = 0; t < count; ++t) {
        const int r0 = firstRow + step * t;
        const int r1 = r0 + (step > 0 ? 1 : -1);
        if (!spans) {
            rot[t].lo = 0;
            rot[t].hi = ncolsQ;
            continue;
        }
        if (rot[t].skip)
            continue;
        const int lo = std::min(spans->begin[r0], spans->begin[r1]);
        const int hi = std::max(spans->end[r0], spans->end[r1]);
        rot[t].lo = lo;
        rot[t].hi = hi;
        spans->begin[r0] = spans->begin[r1] = lo;
        spans->end[r0] = spans->end[r1] = hi;
    }
}

void givensRemoveConstraint(int pos, int ncolsQ, int nrows, int q, int* idx, double* weights,
                            kyDenseMatrix& L, kyDenseMatrix& Q, double* multipliers,
                            kyRowSpans* spans)
{
    std::vector<Rotation>& rot = rotationBuffer(q + 1);
    const int count = removeInL(pos, nrows, q, idx, weights, L, multipliers, rot);
    rotationRanges(rot, count, ncolsQ, spans, pos, 1);
    if (count > 0)
        rotateRowsRemove(Q, ncolsQ, pos, count, rot);
}

void givensAddConstraint(int& counter, int ncolsQ, int a, kyDenseMatrix& L, kyDenseMatrix& Q,
                         kyRowSpans* spans)
{
    double* row = L.data.data() + pk(a, 0);
    --counter;
    const int kStart = counter;
    std::vector<Rotation>& rot = rotationBuffer(kStart - a + 1);
    int count = 0;
    while (counter > a) {
        const int k = counter;
        const double x = row[k];
        if (x == 0.0) {
            rot[count++] = {1.0, 0.0, true, 0, 0};
        } else {
            double e, c, s;
            givensRotationOf(row[k - 1], x, e, c, s);
            row[k - 1] = e;
            rot[count++] = {c, s, false, 0, 0};
        }
        --counter;
    }
    rotationRanges(rot, count, ncolsQ, spans, kStart, -1);
    if (count > 0)
        rotateRowsAdd(Q, ncolsQ, kStart, count, rot);
}

int backSolveAndRatioTest(int q, int a, const int* idx, int w, bool test, double c,
                          double& ratio, const kyDenseMatrix& L, double* u,
                          const double* multipliers)
{
    const double* l = L.data.data();
    const double* lw = l + pk(w, 0);
    for (int64_t j = 0; j < q; ++j)
        u[j] = lw[j];
    // Row-oriented back substitution with the transposed triangle: each row
    // f of L is read once, contiguously.
    for (int64_t f = q - 1; f >= 0; --f) {
        const double* lf = l + pk(f, 0);
        const double uf = u[f] / lf[f];
        u[f] = uf;
        for (int64_t j = 0; j < f; ++j)
            u[j] -= lf[j] * uf;
    }
    if (q == 0) {
        // The working row's first entry over an empty triangle: kept as the
        // plain quotient for callers that read it.
        u[0] = lw[0] / l[0];
    }
    if (!test)
        return -1;
    int best = -1;
    double bestRatio = 0.0;
    for (int i = 0; i < q; ++i) {
        if (u[i] * c < 0.0 && idx[i] >= a) {
            const double r = multipliers[i] / u[i];
            if (best < 0 || std::fabs(bestRatio) > std::fabs(r)) {
                best = i;
                bestRatio = r;
            }
        }
    }
    if (best >= 0)
        ratio = bestRatio;
    return best;
}

void kyRowSpans::compute(const kyDenseMatrix& Q)
{
    const int64_t rows = Q.rows, cols = Q.cols;
    begin.assign(static_cast<size_t>(rows), 0);
    end.assign(static_cast<size_t>(rows), 0);
    const double* qd = Q.data.data();
#pragma omp parallel for schedule(static) if (goParallel(rows * cols))
    for (int64_t r = 0; r < rows; ++r) {
        const double* row = qd + r * cols;
        int64_t lo = 0, hi = cols;
        while (lo < cols && row[lo] == 0.0)
            ++lo;
        while (hi > lo && row[hi - 1] == 0.0)
            --hi;
        if (lo >= hi)
            lo = hi = 0;
        begin[r] = static_cast<int>(lo);
        end[r] = static_cast<int>(hi);
    }
}

void givensAddConstraintReference(int& counter, int ncolsQ, int a, kyDenseMatrix& L,
                                  kyDenseMatrix& Q)
{
    double* row = L.data.data() + pk(a, 0);
    double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    --counter;
    while (counter > a) {
        const int64_t k = counter;
        const double x = row[k];
        if (x != 0.0) {
            double e, c, s;
            givensRotationOf(row[k - 1], x, e, c, s);
            row[k - 1] = e;
            for (int64_t j = 0; j < ncolsQ; ++j) {
                const double qk = qd[k * ldq + j];
                const double qk1 = qd[(k - 1) * ldq + j];
                qd[k * ldq + j] = qk * c - qk1 * s;
                qd[(k - 1) * ldq + j] = qk * s + qk1 * c;
            }
        }
        --counter;
    }
}

void givensRemoveConstraintReference(int pos, int ncolsQ, int nrows, int q, int* idx,
                                     double* weights, kyDenseMatrix& L, kyDenseMatrix& Q,
                                     double* multipliers)
{
    std::vector<Rotation> rot(static_cast<size_t>(q + 1));
    const int count = removeInL(pos, nrows, q, idx, weights, L, multipliers, rot);
    double* qd = Q.data.data();
    const int64_t ldq = Q.cols;
    for (int t = 0; t < count; ++t) {
        const int64_t i = pos + t;
        for (int64_t j = 0; j < ncolsQ; ++j) {
            const double a = qd[i * ldq + j];
            const double b = qd[(i + 1) * ldq + j];
            qd[i * ldq + j] = b * rot[t].s + a * rot[t].c;
            qd[(i + 1) * ldq + j] = b * rot[t].c - a * rot[t].s;
        }
    }
}
