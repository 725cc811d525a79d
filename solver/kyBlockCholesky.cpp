#include "kyBlockCholesky.h"

#include "kyDenseMatrix.h"
#include "kyGemmKernel.h"
#include "kySolveStop.h"
#include "kyThreadBudget.h"

#include "common/kyCpuDispatch.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace {

using kygemm::MR;
using kygemm::NR;

// Working memory that is written before it is read: not zero-filled, and
// on huge pages when large (a fresh page costs a fault on first touch).
kyDenseMatrix::Storage scratch(int64_t count)
{
    kyDenseMatrix::Storage v;
    kyDenseMatrix::reserveEmpty(v, count);
    v.resize(static_cast<size_t>(count));
    return v;
}

// Working memory kept by each thread from one call to the next (slot names
// the buffer): new pages cost a fault each on first touch, which on some
// systems (virtual machines, busy hosts) costs more than the whole kernel
// on blocks of a thousand. Grows to the largest request; contents undefined.
double* keptScratch(int slot, int64_t count)
{
    thread_local kyDenseMatrix::Storage kept[6];
    kyDenseMatrix::Storage& v = kept[slot];
    if (static_cast<int64_t>(v.size()) < count)
        v = scratch(count);
    return v.data();
}

// Threads for a kernel of about flops operations: one inside a parallel
// region, else what the work and the free processors allow.
// Share of the threads given to a block run side by side with others (0:
// none, the kernel chooses its own team).
thread_local int tTeamShare = 0;

int teamFor(double flops)
{
    if (tTeamShare > 0)
        return std::min(tTeamShare, std::max(1, static_cast<int>(flops / 4e6)));
    return omp_in_parallel() ? 1 : kyThreadBudget::forWork(flops);
}

// Threads for copying count doubles: a copy is bound by the memory, each
// thread's share worth waking it from some 60 thousand doubles on.
int copyTeam(double count)
{
    return teamFor(64.0 * count);
}

struct TeamShare {
    explicit TeamShare(int t) : previous(tTeamShare) { tTeamShare = t; }
    ~TeamShare() { tTeamShare = previous; }
    int previous;
};

double cube(int64_t s)
{
    return double(s) * double(s) * double(s) / 3.0;
}

// Packed entry (r, c).
inline int64_t pk(int64_t r, int64_t c)
{
    return r * (r + 1) / 2 + c;
}

struct DiagBlock {
    int64_t offset;
    int64_t order;
};

// Offsets of the plain or merged layout (B + 1 entries).
std::vector<int64_t> blockOffsets(const std::vector<int>& sizes, int k, int m)
{
    std::vector<int64_t> off(sizes.size() + 1, 0);
    for (size_t b = 0; b < sizes.size(); ++b) {
        off[b + 1] = off[b] + sizes[b];
        if (m >= 1 && static_cast<int>(b) + 1 == m)
            off[b + 1] -= k;
    }
    return off;
}

// The diagonal blocks of the factor: in the merged layout blocks m-1 and m
// are one.
std::vector<DiagBlock> diagonalBlocks(const std::vector<int>& sizes, int k, int m)
{
    const std::vector<int64_t> off = blockOffsets(sizes, k, m);
    std::vector<DiagBlock> out;
    for (size_t b = 0; b < sizes.size(); ++b) {
        if (m >= 1 && static_cast<int>(b) == m && !out.empty())
            out.back().order = off[b] + sizes[b] - out.back().offset;
        else
            out.push_back({off[b], sizes[b]});
    }
    return out;
}

// Copies the lower triangles of the blocks into the packed factor.
void fillLower(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
               kyDenseMatrix& L, int k, int m, kyStopFlag* stop)
{
    const std::vector<int64_t> off = blockOffsets(sizes, k, m);
    double* l = L.data.data();
    const int B = static_cast<int>(sizes.size());
    for (int b = 0; b < B; ++b) {
        const int64_t s = sizes[b];
        const int64_t o = off[b];
        const int64_t first = (m >= 1 && b == m) ? k : 0;
        const double* a = blocks[b]->data.data();
        const int64_t lda = blocks[b]->cols;
        // Rows of the merged block start at the offset of the block before it.
        const int64_t o0 = (m >= 1 && b == m) ? off[b - 1] : o;
        const int team = copyTeam(double(s) * double(s + 1) / 2.0);
        // Rows dealt out by 64: the thread that runs the solve asks all
        // along; with a stop flag, a Stop skips the rows left (the caller
        // drops the factor).
#pragma omp parallel for schedule(static, 64) num_threads(team) if (team > 1)
        for (int64_t r = first; r < s; ++r) {
            if (stop) {
                if (stop->skip(r, 64))
                    continue;
            } else if (r % 64 == 63) {
                kySolveStop::pulse();
            }
            double* dst = l + pk(o + r, o0);
            for (int64_t c = 0; c < o - o0; ++c)
                dst[c] = 0.0;
            memcpy(l + pk(o + r, o), a + r * lda, static_cast<size_t>(r + 1) * sizeof(double));
        }
    }
}

// Panel width of the parallel factorisation of a large block (a multiple of
// 256 from order 1537 on): narrow panels leave more of the work to the
// parallel update, wide ones pass over the trailing matrix fewer times,
// which counts once it no longer fits in the caches.
int64_t largePanelWidth(int64_t S)
{
    if (S <= 1536)
        return 192;
    return S <= 4096 ? 256 : 512;
}
const int64_t kSolveRows = 32; // rows per task of the solve below a panel (a multiple of NR and MR)

// Order of the tiles of the trailing update: a divisor of the panel width w
// and a multiple of 64. Small tiles give a team work down to the last
// panels; large ones read longer stretches of each row of the factor, which
// counts once the factor no longer fits in the caches (and alone, a thread
// needs no small tiles). The tiling does not change any result.
int64_t updateTileOrder(int64_t S, int64_t w, int team)
{
    if (team <= 1)
        return w;
    if (S > 4096 && w % 256 == 0)
        return 256;
    if (S > 1536 && w % 128 == 0)
        return 128;
    return 64;
}

// Packs rows first .. first + width - 1, columns kb .. kb + len - 1, with
// the rows interleaved (dst[k * width + i]); rows from S on are zeros.
template <class RowFn>
void packInterleaved(double* dst, int width, int64_t first, int64_t S, int64_t kb, int64_t len,
                     RowFn row)
{
    for (int i = 0; i < width; ++i) {
        const int64_t r = first + i;
        if (r < S) {
            const double* src = row(r) + kb;
            for (int64_t kk = 0; kk < len; ++kk)
                dst[kk * width + i] = src[kk];
        } else {
            for (int64_t kk = 0; kk < len; ++kk)
                dst[kk * width + i] = 0.0;
        }
    }
}

// Rows ri .. ri+7 (row pointers r[i], at the strip's first column; null
// past the block) of the columns j0 .. j0+nr-1 of a panel: t = A - C, where
// C holds the products with the panel's earlier columns, solved against the
// strip's lower triangle d (d[q * NR + jj] = L(j0 + q, j0 + jj)), column by
// column for the eight rows at once. Each entry takes the same steps as the
// row-by-row form: its earlier columns subtracted in increasing order, then
// divided by the pivot.
//
// When ap is given, the results are also stored for the product kernel:
// ap[jj * MR + i] (the eight rows interleaved) and bp[jj * NR + i] (half of
// a group of NR rows interleaved).
KY_TARGET_CLONES("avx512f", "default") void solveStrip(double* const* r,
                                                                     const double* c,
                                                                     const double* d, int nr,
                                                                     double* ap = nullptr,
                                                                     double* bp = nullptr)
{
    double t[NR][MR];
    for (int jj = 0; jj < nr; ++jj)
        for (int i = 0; i < MR; ++i)
            t[jj][i] = (r[i] ? r[i][jj] : 0.0) - c[i * NR + jj];
    for (int jj = 0; jj < nr; ++jj) {
        const double piv = d[jj * NR + jj];
        for (int i = 0; i < MR; ++i)
            t[jj][i] /= piv;
        for (int q = jj + 1; q < nr; ++q) {
            const double f = d[q * NR + jj];
            for (int i = 0; i < MR; ++i)
                t[q][i] -= t[jj][i] * f;
        }
    }
    for (int i = 0; i < MR; ++i)
        if (r[i])
            for (int jj = 0; jj < nr; ++jj)
                r[i][jj] = t[jj][i];
    if (ap) {
        for (int jj = 0; jj < nr; ++jj)
            for (int i = 0; i < MR; ++i) {
                ap[jj * MR + i] = t[jj][i];
                bp[jj * NR + i] = t[jj][i];
            }
    }
}

// 8 x 8 transpose: v[j] receives element j of every u[i], in order of i.
__attribute__((target("avx512f"))) inline void transpose8(const __m512d* u, __m512d* v)
{
    const __m512i even = _mm512_setr_epi64(0, 8, 2, 10, 4, 12, 6, 14);
    const __m512i odd = _mm512_setr_epi64(1, 9, 3, 11, 5, 13, 7, 15);
    const __m512i lo = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i hi = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    const __m512i first = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
    const __m512i last = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
    __m512d a[8], b[8];
#pragma GCC unroll 16
    for (int i = 0; i < 8; i += 2) {
        a[i] = _mm512_permutex2var_pd(u[i], even, u[i + 1]);    // u_i0 u_(i+1)0 u_i2 ...
        a[i + 1] = _mm512_permutex2var_pd(u[i], odd, u[i + 1]); // u_i1 u_(i+1)1 u_i3 ...
    }
#pragma GCC unroll 16
    for (int q = 0; q < 2; ++q) {
        // Rows 4q .. 4q+3: b[4q + j] holds their columns j and j + 4.
        b[4 * q + 0] = _mm512_permutex2var_pd(a[4 * q + 0], lo, a[4 * q + 2]);
        b[4 * q + 2] = _mm512_permutex2var_pd(a[4 * q + 0], hi, a[4 * q + 2]);
        b[4 * q + 1] = _mm512_permutex2var_pd(a[4 * q + 1], lo, a[4 * q + 3]);
        b[4 * q + 3] = _mm512_permutex2var_pd(a[4 * q + 1], hi, a[4 * q + 3]);
    }
#pragma GCC unroll 16
    for (int j = 0; j < 4; ++j) {
        v[j] = _mm512_permutex2var_pd(b[j], first, b[4 + j]);
        v[j + 4] = _mm512_permutex2var_pd(b[j], last, b[4 + j]);
    }
}

// solveStrip for eight rows inside the block and a full strip (nr = NR),
// on eight-wide vectors: the same operations in
// the same order, so the same results.
__attribute__((target("avx512f"))) void solveStripAvx512(double* const* r, const double* c,
                                                        const double* d, double* ap,
                                                        double* bp)
{
    // Every loop is unrolled so that the strip stays in registers.
    __m512d u[8], t[NR];
#pragma GCC unroll 16
    for (int h = 0; h < 2; ++h) {
#pragma GCC unroll 16
        for (int i = 0; i < MR; ++i)
            u[i] = _mm512_sub_pd(_mm512_loadu_pd(r[i] + 8 * h), _mm512_loadu_pd(c + i * NR + 8 * h));
        transpose8(u, t + 8 * h);
    }
#pragma GCC unroll 16
    for (int jj = 0; jj < NR; ++jj) {
        t[jj] = _mm512_div_pd(t[jj], _mm512_set1_pd(d[jj * NR + jj]));
#pragma GCC unroll 16
        for (int q = jj + 1; q < NR; ++q)
            t[q] = _mm512_sub_pd(t[q], _mm512_mul_pd(t[jj], _mm512_set1_pd(d[q * NR + jj])));
    }
    if (ap) {
#pragma GCC unroll 16
        for (int jj = 0; jj < NR; ++jj) {
            _mm512_storeu_pd(ap + jj * MR, t[jj]);
            _mm512_storeu_pd(bp + jj * NR, t[jj]);
        }
    }
#pragma GCC unroll 16
    for (int h = 0; h < 2; ++h) {
        transpose8(t + 8 * h, u);
#pragma GCC unroll 16
        for (int i = 0; i < MR; ++i)
            _mm512_storeu_pd(r[i] + 8 * h, u[i]);
    }
}

bool hasAvx512()
{
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0;
    }();
    return yes;
}

// Factorises the dense lower triangle of one diagonal block in place, on
// the calling thread. False when a pivot fails (below the threshold or not
// a number).
//
// Left-looking by strips of NR columns: the strip's rows are updated with
// all earlier columns by the product kernel (eight rows at a time), its
// NR x NR diagonal tile is factorised row by row, and the rows below are
// solved against the tile eight at a time.
bool factorDiagonalBlock(double* l, int64_t o, int64_t S)
{
    auto row = [l, o](int64_t r) { return l + pk(o + r, o); };
    const double t = kyPivotThreshold;
    if (S <= 0)
        return true;
    const kygemm::KernelFn kern = kygemm::kernel();
    const bool wide = hasAvx512();
    // The strip's rows at the earlier columns, k-major (NR wide).
    double* const bsub = keptScratch(3, NR * S);
    double cbuf[MR * NR];
    double dtri[NR * NR];
    const double* aptr[MR];
    double* rs[MR];
    for (int64_t j0 = 0; j0 < S; j0 += NR) {
        const int64_t j1 = std::min(S, j0 + NR);
        const int64_t kc = j0;
        const int nr = static_cast<int>(j1 - j0);
        for (int64_t jj = 0; jj < NR; ++jj) {
            const double* lr = j0 + jj < j1 ? row(j0 + jj) : nullptr;
            for (int64_t kk = 0; kk < kc; ++kk)
                bsub[kk * NR + jj] = lr ? lr[kk] : 0.0;
        }
        // The diagonal tile. Rows past the block read row j0 in the
        // product; their results are not used.
        for (int64_t ri = j0; ri < j1; ri += MR) {
            if (kc > 0) {
                for (int i = 0; i < MR; ++i)
                    aptr[i] = row(ri + i < j1 ? ri + i : j0);
                kern(kc, aptr, bsub, NR, cbuf);
            } else {
                std::fill(cbuf, cbuf + MR * NR, 0.0);
            }
            for (int64_t r = ri; r < std::min(j1, ri + MR); ++r) {
                double* lr = row(r);
                const double* cr = cbuf + (r - ri) * NR - j0;
                for (int64_t cc = j0; cc <= r; ++cc) {
                    const double* lc = row(cc);
                    double sum = lr[cc] - cr[cc];
                    for (int64_t j = j0; j < cc; ++j)
                        sum -= lr[j] * lc[j];
                    if (cc < r) {
                        lr[cc] = sum / lc[cc];
                    } else {
                        if (!(sum >= t))
                            return false;
                        lr[r] = std::sqrt(sum);
                    }
                }
            }
        }
        if (j1 >= S)
            break;
        for (int64_t q = 0; q < NR; ++q)
            for (int64_t jj = 0; jj < NR; ++jj)
                dtri[q * NR + jj] = (q < nr && jj <= q) ? row(j0 + q)[j0 + jj] : 0.0;
        // The rows below, eight at a time.
        for (int64_t ri = j1; ri < S; ri += MR) {
            for (int i = 0; i < MR; ++i) {
                const bool in = ri + i < S;
                aptr[i] = row(in ? ri + i : j0);
                rs[i] = in ? row(ri + i) + j0 : nullptr;
            }
            if (kc > 0)
                kern(kc, aptr, bsub, NR, cbuf);
            else
                std::fill(cbuf, cbuf + MR * NR, 0.0);
            if (wide && nr == NR && ri + MR <= S)
                solveStripAvx512(rs, cbuf, dtri, nullptr, nullptr);
            else
                solveStrip(rs, cbuf, dtri, nr);
        }
    }
    return true;
}

// Factorises the dense lower triangle of one large diagonal block in place
// with all threads; false when a pivot fails. With a stop flag, a Stop taken
// between its pieces (kyStopFlag::check) ends it after the panel in hand,
// and the flag says so (the factor is then unfinished).
//
// Right-looking by panels of w columns, two steps and two barriers per
// panel. First the rows below the panel's diagonal block are solved against
// it in parallel, each task taking whole rows (the product kernel for a
// strip's earlier columns, then the strip's triangle), and packed for the
// update. Then the trailing matrix is updated with the panel by tiles of
// kUpdateTile x kUpdateTile (product kernel, dynamic schedule, so that every
// thread has work down to the last panels). The first task of the update
// looks ahead: it updates the next panel's diagonal block, factorises it
// (the sequential form above) and packs it by strips of NR columns while
// the other threads update the rest, so that no thread waits for the
// diagonal blocks but the first one. Every entry receives the same
// operations in the same order whatever the tiling or the thread count.
bool factorLargeBlock(double* l, int64_t o, int64_t S, kyStopFlag* stop = nullptr)
{
    auto row = [l, o](int64_t r) { return l + pk(o + r, o); };
    const int64_t w = largePanelWidth(S);
    const int64_t TR = kSolveRows;
    bool ok = true;
    // The packed panel for the update: bpack[g][k][NR], rows ke + g NR + jj.
    double* const bpack = keptScratch(0, ((S + 63) / 64) * 64 * w);
    // The same rows for the other operand: apack[g][k][MR], rows ke + g MR + i.
    double* const apack = keptScratch(1, ((S + 63) / 64) * 64 * w);
    // The diagonal block by strips: dpack[s] holds the strip's rows at the
    // earlier columns (k-major, NR wide), dtri[s] the strip's triangle.
    // (Kept from call to call: a fresh array of this size costs a page fault
    // per 4 kB on every call.)
    double* const dpack = keptScratch(4, w * w);
    double* const dtri = keptScratch(5, (w / NR) * NR * NR);
    const kygemm::PackedKernelFn pkern = kygemm::packedKernel();
    const kygemm::PackedSubtractFn psub = kygemm::packedSubtractKernel();
    const bool wide = hasAvx512();
    const int team = teamFor(cube(S));
    const int64_t TT = updateTileOrder(S, w, team);
    // After a pulse: a Stop taken ends a stoppable factorisation after the
    // panel in hand.
    auto haltOnStop = [stop] {
        if (stop)
            stop->check();
    };
    // Whether the team goes on to the next panel: set by one thread between
    // two barriers, so that every thread reads the same value (the flag
    // itself may be raised meanwhile by the thread that runs the solve).
    bool goOn = true;

    // Factorises the diagonal block of the panel kb .. ke-1 and packs it for
    // the solve of the rows below; false when a pivot fails.
    auto factorPanelDiagonal = [&](int64_t kb, int64_t ke) {
        const int64_t wp = ke - kb;
        if (!factorDiagonalBlock(l, o + kb, wp))
            return false;
        if (ke >= S)
            return true;
        for (int64_t st = 0; st * NR < wp; ++st) {
            const int64_t j0 = kb + st * NR;
            const int64_t kc = j0 - kb;
            double* dp = dpack + st * NR * w;
            double* dt = dtri + st * NR * NR;
            for (int64_t jj = 0; jj < NR; ++jj) {
                const bool in = j0 + jj < ke;
                const double* lr = in ? row(j0 + jj) : nullptr;
                for (int64_t kk = 0; kk < kc; ++kk)
                    dp[kk * NR + jj] = in ? lr[kb + kk] : 0.0;
                for (int64_t q = 0; q < NR; ++q)
                    dt[jj * NR + q] = (in && q <= jj) ? lr[j0 + q] : 0.0;
            }
        }
        return true;
    };

    // Subtracts the product of the packed panel (columns kb .. kb+wp-1)
    // from the tile of rows r0 .. r1-1 and columns c0 .. c1-1 (c0 <= r0, on
    // the lower triangle; ke is the first row of the packs).
    auto updateTile = [&](int64_t ke, int64_t wp, int64_t r0, int64_t r1, int64_t c0,
                          int64_t c1, double* cbuf) {
        for (int64_t cg = c0; cg < c1; cg += NR) {
            if (cg >= r1)
                break;
            const double* bp = bpack + (cg - ke) * w;
            for (int64_t ri = r0; ri < r1; ri += MR) {
                if (ri + MR - 1 < cg)
                    continue;
                // The rows' entries are read after the product: bring them
                // into the cache meanwhile.
                for (int i = 0; i < MR && ri + i < r1; ++i) {
                    const double* lr = row(ri + i) + cg;
                    __builtin_prefetch(lr, 1);
                    __builtin_prefetch(lr + NR - 1, 1);
                }
                if (psub) {
                    double* rows[MR];
                    int counts[MR];
                    for (int i = 0; i < MR; ++i) {
                        const int64_t r = ri + i;
                        const int64_t cend = std::min(std::min<int64_t>(cg + NR, c1), r + 1);
                        counts[i] = r < r1 && cend > cg ? static_cast<int>(cend - cg) : 0;
                        rows[i] = counts[i] > 0 ? row(r) + cg : nullptr;
                    }
                    psub(wp, apack + (ri - ke) * w, bp, rows, counts);
                    continue;
                }
                pkern(wp, apack + (ri - ke) * w, bp, cbuf);
                for (int i = 0; i < MR; ++i) {
                    const int64_t r = ri + i;
                    if (r >= r1)
                        break;
                    double* lr = row(r);
                    const int64_t cend = std::min(std::min<int64_t>(cg + NR, c1), r + 1);
                    for (int64_t cc = cg; cc < cend; ++cc)
                        lr[cc] -= cbuf[i * NR + (cc - cg)];
                }
            }
        }
    };

#pragma omp parallel num_threads(team) if (team > 1)
    {
        double cbuf[MR * NR];
        double* rptr[MR];
#pragma omp single
        ok = factorPanelDiagonal(0, std::min(S, w));
        for (int64_t kb = 0;; kb += w) {
            // ok is written in the update's first task only, before its
            // barrier; goOn here, between the barriers of the single.
#pragma omp single
            goOn = ok && !(stop && stop->raised()) && kb + w < S;
            if (!goOn)
                break;
            const int64_t ke = kb + w;
            const int64_t wp = w;
            const int64_t trail = S - ke;
            const int64_t tasks = (trail + TR - 1) / TR;
            // Solve the rows below the diagonal block and pack them.
#pragma omp for schedule(dynamic, 1)
            for (int64_t tk = 0; tk < tasks; ++tk) {
                // Past a Stop taken the pieces left are skipped (the factor
                // is dropped).
                if (stop && stop->raised())
                    continue;
                const int64_t r0 = ke + tk * TR;
                const int64_t r1 = std::min(S, r0 + TR);
                // Whole groups of NR rows (rows past the block packed as zeros).
                const int64_t rEnd = r0 + (r1 - r0 + NR - 1) / NR * NR;
                for (int64_t ri = r0; ri < rEnd; ri += MR) {
                    double* ap = apack + (ri - ke) * w;
                    double* bp = bpack + ((ri - ke) / NR) * NR * w + (ri - ke) % NR;
                    for (int i = 0; i < MR; ++i)
                        rptr[i] = ri + i < r1 ? row(ri + i) : nullptr;
                    for (int64_t st = 0; st * NR < wp; ++st) {
                        const int64_t j0 = kb + st * NR;
                        const int64_t kc = j0 - kb;
                        const int nr = static_cast<int>(std::min<int64_t>(NR, ke - j0));
                        // The strip's earlier columns of these rows are
                        // already packed.
                        if (kc > 0)
                            pkern(kc, ap, dpack + st * NR * w, cbuf);
                        else
                            std::fill(cbuf, cbuf + MR * NR, 0.0);
                        double* rs[MR];
                        for (int i = 0; i < MR; ++i)
                            rs[i] = rptr[i] ? rptr[i] + j0 : nullptr;
                        if (wide && nr == NR && ri + MR <= r1)
                            solveStripAvx512(rs, cbuf, dtri + st * NR * NR, ap + kc * MR,
                                             bp + kc * NR);
                        else
                            solveStrip(rs, cbuf, dtri + st * NR * NR, nr, ap + kc * MR,
                                       bp + kc * NR);
                    }
                }
                // A factorisation of a large order runs long: the thread
                // that runs the solve keeps its window current between
                // pieces of it (nothing on the other threads).
                kySolveStop::pulse();
                haltOnStop();
            }
            // Trailing update A22 -= P P' on the lower triangle. Task 0
            // updates the next panel's diagonal block and factorises it;
            // the others take the tiles of the rows below it, row by row of
            // tiles (tile rows from the next panel's end).
            const int64_t kn = std::min(S, ke + w);
            const int64_t first = (kn - ke + TT - 1) / TT; // tile rows of the next panel
            const int64_t rowTiles = (trail + TT - 1) / TT;
            // Tiles (I, J), first <= I < rowTiles, J <= I: I + 1 per row.
            const int64_t tiles =
                (rowTiles * (rowTiles + 1) - first * (first + 1)) / 2;
#pragma omp for schedule(dynamic, 1)
            for (int64_t t = 0; t <= tiles; ++t) {
                if (stop && stop->raised())
                    continue;
                if (t == 0) {
                    for (int64_t r0 = ke; r0 < kn; r0 += TT)
                        updateTile(ke, wp, r0, std::min(kn, r0 + TT), ke, r0 + TT, cbuf);
                    if (!factorPanelDiagonal(ke, kn))
                        ok = false;
                    kySolveStop::pulse();
                    haltOnStop();
                    continue;
                }
                // The last rows (the longest rows of tiles) first.
                int64_t I = rowTiles - 1;
                int64_t rem = t - 1;
                while (rem > I) {
                    rem -= I + 1;
                    --I;
                }
                const int64_t r0 = ke + I * TT;
                const int64_t c0 = ke + rem * TT;
                updateTile(ke, wp, r0, std::min(S, r0 + TT), c0, c0 + TT, cbuf);
                kySolveStop::pulse();
                haltOnStop();
            }
        }
    }
    return ok;
}

const int64_t kInvPanel = 64; // columns per task of the inverse factor

// Counts a piece of work as done when it leaves its scope, whichever way.
struct CountOnExit {
    std::atomic<int64_t>& count;
    ~CountOnExit() { count.fetch_add(1, std::memory_order_release); }
};

// Inverse factor of one diagonal block: M(g, o + c) for c <= j, stored
// through outRow(r), the address of column 0 of the block's row r. With a
// stop flag, a Stop taken ends it after the rows in hand (the inverse is
// then unfinished).
template <class OutRow>
void invertDiagonalBlockInto(const double* l, int64_t o, int64_t S, OutRow outRow, kyStopFlag* stop = nullptr)
{
    if (S <= 0)
        return;
    auto row = [l, o](int64_t r) { return l + pk(o + r, o); };
    const int64_t panels = (S + kInvPanel - 1) / kInvPanel;
    const kygemm::KernelFn kern = kygemm::kernel();
    std::vector<double> zeroRow(static_cast<size_t>(S), 0.0);
    const int team = teamFor(cube(S));
    // Panels done, for the wait of the thread that runs the solve below.
    std::atomic<int64_t> done{0};
#pragma omp parallel num_threads(team) if (team > 1)
    {
        // X panel of this task: rows c0 .. S-1, kInvPanel columns (upper part zero).
        double* const xp = keptScratch(2, S * kInvPanel);
        double cbuf[MR * NR];
        const double* aptr[MR];
#pragma omp for schedule(dynamic, 1) nowait
        for (int64_t p = 0; p < panels; ++p) {
            CountOnExit countDone{done};
            if (stop && stop->raised())
                continue;
            const int64_t c0 = p * kInvPanel;
            const int64_t c1 = std::min(S, c0 + kInvPanel);
            const int64_t w = c1 - c0;
            auto X = [&](int64_t r, int64_t c) -> double& {
                return xp[static_cast<size_t>((r - c0) * kInvPanel + (c - c0))];
            };
            std::fill(xp, xp + (S - c0) * kInvPanel, 0.0);
            // Top triangle.
            for (int64_t j = c0; j < c1; ++j) {
                const double* lj = row(j);
                const double inv = 1.0 / lj[j];
                X(j, j) = inv;
                for (int64_t c = c0; c < j; ++c) {
                    double sum = 0.0;
                    for (int64_t q = c; q < j; ++q)
                        sum += lj[q] * X(q, c);
                    X(j, c) = -sum / lj[j];
                }
            }
            // Rows below, MR at a time.
            const int64_t subPanels = (w + NR - 1) / NR;
            for (int64_t i0 = c1; i0 < S; i0 += MR) {
                kySolveStop::pulse();
                if (stop && stop->check())
                    break;
                const int64_t i1 = std::min(S, i0 + MR);
                for (int i = 0; i < MR; ++i)
                    aptr[i] = (i0 + i < i1) ? row(i0 + i) + c0 : zeroRow.data();
                const int64_t kc = i0 - c0;
                for (int64_t sp = 0; sp < subPanels; ++sp) {
                    const double* bp = xp + sp * NR;
                    const int nr = static_cast<int>(std::min<int64_t>(NR, w - sp * NR));
                    if (nr == NR)
                        kern(kc, aptr, bp, kInvPanel, cbuf);
                    else
                        kygemm::kernelPlain(kc, aptr, bp, kInvPanel, cbuf, nr);
                    for (int64_t i = i0; i < i1; ++i) {
                        const double* li = row(i);
                        for (int jj = 0; jj < nr; ++jj) {
                            const int64_t c = c0 + sp * NR + jj;
                            double sum = cbuf[(i - i0) * NR + jj];
                            for (int64_t q = i0; q < i; ++q)
                                sum += li[q] * X(q, c);
                            X(i, c) = -sum / li[i];
                        }
                    }
                }
            }
            // Store the lower part of the panel. The first panels reach
            // every row of the inverse, whose pages are new (seconds on a
            // busy machine): the thread that runs the solve asks between
            // rows, and a Stop taken ends the store (the inverse is then
            // unfinished).
            for (int64_t r = c0; r < S; ++r) {
                double* mr = outRow(r);
                const int64_t cend = std::min(c1, r + 1);
                for (int64_t c = c0; c < cend; ++c)
                    mr[c] = X(r, c);
                if (r % 64 == 63) {
                    kySolveStop::pulse();
                    if (stop && stop->check())
                        break;
                }
            }
        }
        // The first panels are the longest (a panel of order S takes a
        // second on a busy machine): once none is left to take, the thread
        // that runs the solve keeps asking while the team ends theirs,
        // instead of waiting at the end of the region without a question.
        if (omp_get_thread_num() == 0)
            while (done.load(std::memory_order_acquire) < panels) {
                kySolveStop::pulse();
                if (stop)
                    stop->check();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
    }
}

void invertDiagonalBlock(const double* l, double* mdata, int64_t ldm, int64_t o, int64_t S,
                         kyStopFlag* stop = nullptr)
{
    invertDiagonalBlockInto(l, o, S, [mdata, ldm, o](int64_t r) { return mdata + (o + r) * ldm + o; }, stop);
}

bool finiteFactor(const kyDenseMatrix& L, const std::vector<DiagBlock>& diag)
{
    // A NaN or infinity anywhere in the factor shows on its diagonal or
    // spreads into later rows; checking the diagonals is enough.
    const double* l = L.data.data();
    for (const DiagBlock& d : diag)
        for (int64_t r = 0; r < d.order; ++r)
            if (!std::isfinite(l[pk(d.offset + r, d.offset + r)]))
                return false;
    return true;
}

// Blocks below this order are factorised one per thread, larger ones one
// after the other with all threads.
const int64_t kSmallBlock = 256;

// job(i) for every block i of the count whose order (orderOf(i)) is below
// kSmallBlock, one block per thread of a team sized by their work.
template <class OrderOf, class Job>
void forSmallBlocks(int64_t count, OrderOf orderOf, Job job)
{
    std::vector<int64_t> small;
    double work = 0.0;
    for (int64_t i = 0; i < count; ++i)
        if (orderOf(i) < kSmallBlock) {
            small.push_back(i);
            work += cube(orderOf(i));
        }
    const int64_t smallCount = static_cast<int64_t>(small.size());
    const int team = smallCount > 1 ? teamFor(work) : 1;
#pragma omp parallel for schedule(dynamic, 1) num_threads(team) if (team > 1)
    for (int64_t i = 0; i < smallCount; ++i)
        job(small[i]);
}

// job(b) for every block b of kSmallBlock and more, side by side where that
// pays (forBlocksSideBySide).
void forLargeBlocks(const std::vector<int>& sizes, const std::function<void(int)>& job)
{
    std::vector<int> largeOrders(sizes.size(), 0);
    for (size_t b = 0; b < sizes.size(); ++b)
        if (sizes[b] >= kSmallBlock)
            largeOrders[b] = sizes[b];
    forBlocksSideBySide(largeOrders, job);
}

int factorAll(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
              kyDenseMatrix& L, int k, int m, kyStopFlag* stop = nullptr)
{
    fillLower(sizes, blocks, L, k, m, stop);
    if (stop && stop->check())
        return kyFactorStopped;
    const std::vector<DiagBlock> diag = diagonalBlocks(sizes, k, m);
    bool ok = true;
    forSmallBlocks(
        static_cast<int64_t>(diag.size()), [&diag](int64_t i) { return diag[i].order; },
        [&](int64_t i) {
            // Past a Stop taken the blocks left are skipped.
            if (stop && stop->raised())
                return;
            if (!factorDiagonalBlock(L.data.data(), diag[i].offset, diag[i].order)) {
#pragma omp atomic write
                ok = false;
            }
            kySolveStop::pulse();
            if (stop)
                stop->check();
        });
    if (stop && stop->raised())
        return kyFactorStopped;
    for (const DiagBlock& d : diag) {
        if (stop && stop->check())
            return kyFactorStopped;
        if (d.order >= kSmallBlock && !factorLargeBlock(L.data.data(), d.offset, d.order, stop))
            ok = false;
        if (stop && stop->raised())
            return kyFactorStopped;
    }
    if (ok && !finiteFactor(L, diag))
        ok = false;
    return ok ? 0 : 108;
}

void invertAll(const std::vector<DiagBlock>& diag, const kyDenseMatrix& L, kyDenseMatrix& M,
               kyStopFlag* stop = nullptr)
{
    forSmallBlocks(
        static_cast<int64_t>(diag.size()), [&diag](int64_t i) { return diag[i].order; },
        [&](int64_t i) {
            invertDiagonalBlock(L.data.data(), M.data.data(), M.cols, diag[i].offset, diag[i].order);
        });
    for (const DiagBlock& d : diag)
        if (d.order >= kSmallBlock && !(stop && stop->check()))
            invertDiagonalBlock(L.data.data(), M.data.data(), M.cols, d.offset, d.order, stop);
}

// Start of every block's triangle in the compact storage (B + 1 entries).
std::vector<int64_t> compactStarts(const std::vector<int>& sizes)
{
    std::vector<int64_t> start(sizes.size() + 1, 0);
    for (size_t b = 0; b < sizes.size(); ++b)
        start[b + 1] = start[b] + int64_t(sizes[b]) * (int64_t(sizes[b]) + 1) / 2;
    return start;
}

} // namespace

int64_t compactFactorCount(const std::vector<int>& sizes)
{
    return compactStarts(sizes).back();
}

int blockCholeskyCompact(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks, double* L,
                         kyStopFlag* stop)
{
    // Each block's triangle is a packed factor of its own order at offset 0,
    // so the kernels run on it exactly as on the diagonal block of the whole
    // packed factor.
    const std::vector<int64_t> start = compactStarts(sizes);
    const int64_t B = static_cast<int64_t>(sizes.size());
    for (int64_t b = 0; b < B; ++b) {
        const int64_t s = sizes[b];
        const double* a = blocks[b]->data.data();
        const int64_t lda = blocks[b]->cols;
        double* l = L + start[b];
        const int team = copyTeam(double(s) * double(s + 1) / 2.0);
        // Rows dealt out by 64, so that the thread that runs the solve
        // copies its share all along the triangle and keeps its window
        // current (a large triangle takes a while to copy); with a stop
        // flag, a Stop it takes makes the whole team skip the rows left.
#pragma omp parallel for schedule(static, 64) num_threads(team) if (team > 1)
        for (int64_t r = 0; r < s; ++r) {
            if (stop) {
                if (stop->skip(r, 64))
                    continue;
            } else if (r % 64 == 63) {
                kySolveStop::pulse();
            }
            memcpy(l + pk(r, 0), a + r * lda, static_cast<size_t>(r + 1) * sizeof(double));
        }
        if (stop && stop->check())
            return kyFactorStopped;
    }
    bool ok = true;
    auto orderOf = [&sizes](int64_t b) { return int64_t(sizes[b]); };
    forSmallBlocks(B, orderOf, [&](int64_t b) {
        // Past a Stop taken the blocks left are skipped.
        if (stop && stop->raised())
            return;
        if (!factorDiagonalBlock(L + start[b], 0, sizes[b])) {
#pragma omp atomic write
            ok = false;
        }
        kySolveStop::pulse();
        if (stop)
            stop->check();
    });
    forLargeBlocks(sizes, [&](int b) {
        if (stop && stop->check())
            return;
        if (!factorLargeBlock(L + start[b], 0, sizes[b], stop)) {
#pragma omp atomic write
            ok = false;
        }
    });
    if (stop && stop->raised())
        return kyFactorStopped;
    for (int64_t b = 0; ok && b < B; ++b)
        for (int64_t r = 0; r < sizes[b]; ++r)
            if (!std::isfinite(L[start[b] + pk(r, r)])) {
                ok = false;
                break;
            }
    return ok ? 0 : 108;
}

void inverseFactorCompact(const std::vector<int>& sizes, const double* L, double* M, kyStopFlag* stop)
{
    const std::vector<int64_t> start = compactStarts(sizes);
    const int64_t B = static_cast<int64_t>(sizes.size());
    auto invert = [&](int64_t b) {
        if (stop && stop->check())
            return;
        double* m = M + start[b];
        invertDiagonalBlockInto(L + start[b], 0, sizes[b], [m](int64_t r) { return m + pk(r, 0); }, stop);
    };
    forSmallBlocks(B, [&sizes](int64_t b) { return int64_t(sizes[b]); }, invert);
    forLargeBlocks(sizes, [&](int b) { invert(b); });
}

// Largest block order run side by side with others.
const int kSideBySideMax = 3000;

void forBlocksSideBySide(const std::vector<int>& orders, const std::function<void(int)>& job)
{
    // Blocks of order 0 are skipped; a block gets its own team share only
    // when each share keeps at least two threads busy.
    // Blocks of several thousand keep all threads busy on their own, and
    // two of them at once only compete for the caches: one after the other.
    std::vector<int> todo;
    double work = 0.0;
    for (size_t b = 0; b < orders.size(); ++b)
        if (orders[b] > kSideBySideMax)
            job(static_cast<int>(b));
    for (size_t b = 0; b < orders.size(); ++b)
        if (orders[b] > 0 && orders[b] <= kSideBySideMax) {
            todo.push_back(static_cast<int>(b));
            work += cube(orders[b]);
        }
    const int count = static_cast<int>(todo.size());
    const int team = count > 1 && tTeamShare == 0 ? teamFor(work) : 1;
    const int side = std::min(count, team / 2);
    if (side < 2) {
        for (int b : todo)
            job(b);
        return;
    }
    // Largest first, so that the last block to start is a short one.
    std::stable_sort(todo.begin(), todo.end(),
                     [&orders](int a, int b) { return orders[a] > orders[b]; });
    const int share = team / side;
    const int levels = omp_get_max_active_levels();
    if (levels < 2)
        omp_set_max_active_levels(2);
#pragma omp parallel for schedule(dynamic, 1) num_threads(side)
    for (int i = 0; i < count; ++i) {
        const TeamShare guard(share);
        job(todo[i]);
    }
    if (levels < 2)
        omp_set_max_active_levels(levels);
}

int blockCholesky(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                  kyDenseMatrix& L)
{
    return factorAll(sizes, blocks, L, 0, 0);
}

int blockCholeskyUnlessStopped(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                               kyDenseMatrix& L)
{
    kyStopFlag stop;
    return factorAll(sizes, blocks, L, 0, 0, &stop);
}

int blockCholeskyMerged(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                        kyDenseMatrix& L, int k, int m)
{
    if (m < 1)
        return blockCholeskyReference(sizes, blocks, L, k, m);
    return factorAll(sizes, blocks, L, k, m);
}

void inverseFactor(const std::vector<int>& sizes, const kyDenseMatrix& L, kyDenseMatrix& M)
{
    invertAll(diagonalBlocks(sizes, 0, 0), L, M);
}

void inverseFactorMerged(const std::vector<int>& sizes, const kyDenseMatrix& L, kyDenseMatrix& M,
                         int k, int m)
{
    if (m < 1) {
        inverseFactorReference(sizes, L, M, k, m);
        return;
    }
    invertAll(diagonalBlocks(sizes, k, m), L, M);
}

void inverseFromInverseFactor(int n, const kyDenseMatrix& M, kyDenseMatrix& X)
{
    if (n <= 0)
        return;
    std::vector<const double*> rows(static_cast<size_t>(n));
    for (int64_t l = 0; l < n; ++l)
        rows[l] = M.data.data() + l * M.cols;
    gramOfLowerTriangle(n, rows.data(), X.data.data(), X.cols);
}

void gramOfLowerTriangle(int64_t s, const double* const* rows, double* X, int64_t ldx, kyStopFlag* stop)
{
    if (s <= 0)
        return;
    const int64_t T = kGramTile;
    const int64_t KC = kGramDepth;
    const int64_t KSUB = kGramSub;
    const int64_t tiles = (s + T - 1) / T;
    const int64_t E = tiles * T;
    // X(i, j), i <= j, sums M(l, i) M(l, j) over l >= j. The rows of M are
    // taken in slices of KC: slice [kb, kb + kc) adds P'P to the upper
    // triangle of X(0 .. e-1, 0 .. e-1), e = kb + kc, where P is the slice
    // restricted to columns below e. The slice is packed once in the two
    // layouts of the product kernel (zeros above the diagonal of M and past
    // e), then the tiles of X are updated in parallel. Every entry of X is
    // summed slice after slice, the same whatever the thread count.
    // pa[i / MR][kk][i % MR] = M(kb + kk, i): eight columns interleaved.
    double* const pa = keptScratch(0, E * KC);
    double* const pb = keptScratch(1, E * KC); // pb[strip][kk][NR]
    const kygemm::PackedKernelFn kern = kygemm::packedKernel();
    const int team = teamFor(cube(s));
    // With a stop flag: whether the team goes on to the next slice, set by
    // one thread between two barriers so that every thread reads the same
    // value (shared: a thread's own copy would let the team part ways).
    bool goOn = true;
#pragma omp parallel num_threads(team) if (team > 1)
    {
        double cbuf[MR * NR];
        std::vector<double> ct(static_cast<size_t>(T * T));
        for (int64_t kb = 0; kb < s; kb += KC) {
            if (stop) {
#pragma omp single
                goOn = !stop->check();
                if (!goOn)
                    break;
            }
            const int64_t kc = std::min(KC, s - kb);
            const int64_t e = kb + kc;
            const int64_t et = (e + T - 1) / T; // tiles touched
            // Columns c0 .. c0 + w - 1 of the slice, step by step (w per
            // step), zeros above the diagonal of M and past e.
            auto pack = [&](double* dst, int64_t c0, int64_t w) {
                for (int64_t kk = 0; kk < kc; ++kk) {
                    const int64_t l = kb + kk;
                    const double* ml = rows[l];
                    const int64_t cend = std::min(std::min(c0 + w, e), l + 1);
                    int64_t c = c0;
                    for (; c < cend; ++c)
                        dst[kk * w + (c - c0)] = ml[c];
                    for (; c < c0 + w; ++c)
                        dst[kk * w + (c - c0)] = 0.0;
                }
            };
            // Pack the slice, a tile's width of columns per task.
#pragma omp for schedule(static)
            for (int64_t it = 0; it < et; ++it) {
                const int64_t i0 = it * T;
                for (int64_t c0 = i0; c0 < i0 + T; c0 += MR)
                    pack(pa + c0 * KC, c0, MR);
                for (int64_t st = i0 / NR; st < (i0 + T) / NR; ++st)
                    pack(pb + st * KC * NR, st * NR, NR);
                if (it % 16 == 15)
                    kySolveStop::pulse();
            }
            // Update the tiles (I, J), I <= J < et: the last columns (the
            // most tiles) first. The products go to a tile of this thread,
            // added to X row by row at the end.
            const int64_t count = et * (et + 1) / 2;
#pragma omp for schedule(dynamic, 1)
            for (int64_t t = 0; t < count; ++t) {
                if (stop && stop->raised())
                    continue;
                // t -> (I, J) column by column from the last.
                int64_t J = et - 1;
                int64_t rem = t;
                while (rem > J) {
                    rem -= J + 1;
                    --J;
                }
                const int64_t I = rem;
                const bool diagonal = I == J;
                const int64_t I0 = I * T;
                const int64_t J0 = J * T;
                const int64_t ni = std::min(T, e - I0);
                const int64_t nj = std::min(T, e - J0);
                // Rows of the slice before the tile's first column add
                // nothing to it.
                const int64_t sub0 = J0 > kb ? (J0 - kb) / KSUB : 0;
                const int64_t subs = (kc + KSUB - 1) / KSUB;
                for (int64_t ss = sub0; ss < subs; ++ss) {
                    const int64_t k0 = ss * KSUB;
                    const int64_t kn = std::min(KSUB, kc - k0);
                    for (int64_t js = 0; js * NR < nj; ++js) {
                        const double* b = pb + (J0 / NR + js) * KC * NR + k0 * NR;
                        for (int64_t is = 0; is * MR < ni; ++is) {
                            // Strips wholly below the diagonal are not needed.
                            if (diagonal && is * MR > js * NR + NR - 1)
                                break;
                            kern(kn, pa + (I0 + is * MR) * KC + k0 * MR, b, cbuf);
                            kygemm::storeOrAddTile(cbuf, ct.data() + is * MR * T + js * NR, T, ss == sub0);
                            // Meanwhile bring two rows of the tile of X into
                            // the cache (T / MR * T / NR products, T rows).
                            if (ss + 1 == subs) {
                                const int64_t pr = 2 * (js * (T / MR) + is);
                                for (int64_t q = pr; q < pr + 2 && q < ni; ++q)
                                    for (int64_t c = 0; c < nj; c += 8)
                                        __builtin_prefetch(X + (I0 + q) * ldx + J0 + c, 1);
                            }
                        }
                    }
                }
                // A product of this size and more runs long: the thread
                // that runs the solve keeps its window current between
                // tiles (nothing on the other threads).
                kySolveStop::pulse();
                if (stop)
                    stop->check();
                // A tile's first slice (the one holding its first column,
                // KC being a multiple of T) sets it, the later ones add.
                const bool first = J0 >= kb;
                for (int64_t i = 0; i < ni; ++i) {
                    double* xr = X + (I0 + i) * ldx + J0;
                    const double* cr = ct.data() + i * T;
                    // On a diagonal tile, the entries left of the diagonal
                    // strip are not computed (X there is mirrored later).
                    const int64_t j0 = diagonal ? (i / NR) * NR : 0;
                    if (first)
                        std::copy(cr + j0, cr + nj, xr + j0);
                    else
#pragma omp simd
                        for (int64_t j = j0; j < nj; ++j)
                            xr[j] += cr[j];
                }
            }
        }
        // Mirror the upper triangle, tile by tile.
        const int64_t count = tiles * (tiles + 1) / 2;
#pragma omp for schedule(dynamic, 4)
        for (int64_t t = 0; t < count; ++t) {
            if (stop && stop->raised())
                continue;
            int64_t J = tiles - 1;
            int64_t rem = t;
            while (rem > J) {
                rem -= J + 1;
                --J;
            }
            const int64_t I0 = rem * T;
            const int64_t J0 = J * T;
            const int64_t i1 = std::min(I0 + T, s);
            const int64_t j1 = std::min(J0 + T, s);
            for (int64_t j = J0; j < j1; ++j) {
                double* xr = X + j * ldx;
                const int64_t iend = std::min(i1, j);
                for (int64_t i = I0; i < iend; ++i)
                    xr[i] = X[i * ldx + j];
            }
            if (t % 64 == 63) {
                kySolveStop::pulse();
                if (stop)
                    stop->check();
            }
        }
    }
}

void gramOfLowerTriangleReference(int64_t s, const double* const* rows, double* X,
                                  int64_t ldx)
{
    for (int64_t i = 0; i < s; ++i)
        for (int64_t j = i; j < s; ++j) {
            double sum = 0.0;
            for (int64_t l = j; l < s; ++l)
                sum += rows[l][i] * rows[l][j];
            X[i * ldx + j] = sum;
            X[j * ldx + i] = sum;
        }
}

int invertSpdMatrix(int n, const kyDenseMatrix& A, kyDenseMatrix& X, kyStopFlag* stop)
{
    if (n <= 0)
        return 0;
    std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
    kyDenseMatrix M(n, n);
    std::vector<int> sizes{n};
    std::vector<kyDenseMatrix*> blocks{const_cast<kyDenseMatrix*>(&A)};
    const int code = factorAll(sizes, blocks, *L, 0, 0, stop);
    if (code != 0)
        return code;
    invertAll(diagonalBlocks(sizes, 0, 0), *L, M, stop);
    if (stop && stop->raised())
        return kyFactorStopped;
    std::vector<const double*> rows(static_cast<size_t>(n));
    for (int64_t l = 0; l < n; ++l)
        rows[l] = M.data.data() + l * M.cols;
    gramOfLowerTriangle(n, rows.data(), X.data.data(), X.cols, stop);
    return stop && stop->raised() ? kyFactorStopped : 0;
}

int blockCholeskyReference(const std::vector<int>& sizes,
                           const std::vector<kyDenseMatrix*>& blocks, kyDenseMatrix& L, int k,
                           int m)
{
    const std::vector<int64_t> off = blockOffsets(sizes, k, m);
    double* l = L.data.data();
    const double t = kyPivotThreshold;
    bool ok = true;
    const int B = static_cast<int>(sizes.size());
    for (int b = 0; b < B; ++b) {
        const int64_t o = off[b];
        const int64_t first = (m >= 1 && b == m) ? k : 0;
        const double* a = blocks[b]->data.data();
        const int64_t lda = blocks[b]->cols;
        for (int64_t r = first; r < sizes[b]; ++r) {
            const int64_t g = o + r;
            bool failed = false;
            for (int64_t c = 0; c <= r; ++c) {
                double sum = a[r * lda + c];
                const double* lg = l + pk(g, o);
                const double* lc = l + pk(o + c, o);
                for (int64_t j = 0; j < c; ++j)
                    sum -= lg[j] * lc[j];
                if (c < r) {
                    if (std::fabs(lc[c]) < t || std::isnan(lc[c])) {
                        failed = true;
                        break;
                    }
                    l[pk(g, o + c)] = sum / lc[c];
                } else {
                    if (!(sum >= t) || !ok) {
                        failed = true;
                        break;
                    }
                    l[pk(g, g)] = std::sqrt(sum);
                }
            }
            if (failed) {
                ok = false;
                break;
            }
        }
    }
    return ok ? 0 : 108;
}

void inverseFactorReference(const std::vector<int>& sizes, const kyDenseMatrix& L,
                            kyDenseMatrix& M, int k, int m)
{
    const double* l = L.data.data();
    double* md = M.data.data();
    const int64_t ldm = M.cols;
    for (const DiagBlock& d : diagonalBlocks(sizes, k, m)) {
        const int64_t o = d.offset;
        for (int64_t j = 0; j < d.order; ++j) {
            const int64_t g = o + j;
            const double* lg = l + pk(g, 0);
            md[g * ldm + g] = 1.0 / lg[g];
            for (int64_t c = 0; c < j; ++c) {
                double sum = 0.0;
                for (int64_t q = c; q < j; ++q)
                    sum += lg[o + q] * md[(o + q) * ldm + o + c];
                md[g * ldm + o + c] = -sum / lg[g];
            }
        }
    }
}
