#include "kyFlexActiveSet.h"

#include "kyActiveSetKernels.h"
#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"
#include "kyGemmKernel.h"
#include "kyTriangleGram.h"

#include "kySolveStop.h"

#include "common/kyCpuDispatch.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

// The primal loop tests the component of the entering normal along the new
// direction of its factor against machine precision. Here the same quantity
// is a Schur complement, n_p'z = n_p'F n_p - h'H^-1 h, computed as the
// difference of two numbers of the size of n_p'F n_p: for a constraint that
// depends on the active ones (a pair listed twice, a chain of pairs that
// closes) it comes out as rounding noise of about eps * cond(H) * n_p'F n_p
// instead of zero, so a machine-precision test would take the noise for a
// direction and divide by it. An independent constraint has
// n_p'z >= n_p'F n_p / cond(H_{A+p}) instead. 1e-10 separates the two for
// active-set matrices of condition up to about 1e6 (noise) and 1e10 (real
// directions); the stiffness blocks of contact problems have conditions of
// 1e4 to 1e6, and H is no worse conditioned than K times N_A'N_A.
const double kyFlexActiveSet::kDependent = 1e-10;
const int kyFlexActiveSet::kExchangeRounds = 12;
const int kyFlexActiveSet::kExchangeAtLeast = 4;
const double kyFlexActiveSet::kPushShare = 0.25;
// A row that depends on the active ones is a signed sum of them; the
// coefficients the solves with H give lie within about eps * cond(H) of
// whole numbers.
const double kyFlexActiveSet::kWholeCoefficient = 1e-4;
// Rounding allowed on the sums of right-hand sides that decide whether a
// dependent row is met: a chain of k rows adds k roundings of its gaps.
const double kyFlexActiveSet::kRoundingUnits = 8.0;
// A slack is summed from terms of the size of the displacements at its
// sides (and of its gap); it is known to a unit or two of their rounding.
const double kyFlexActiveSet::kSlackRoundingUnits = 2.0;
// The height of the objective is a sum of the steps' rises; two heights
// within a few units of its rounding are the same point.
const double kyFlexActiveSet::kCircleUnits = 4.0;

namespace {

// Below this many element operations a product runs on the calling thread;
// above it each thread gets at least kWorkPerThread (few threads for small
// work: on a busy machine every woken thread may have to wait for a core,
// which costs more than the few hundredths of a millisecond that one core
// takes for this much). The products of the warm solves inside the long
// loops (a few thousand rows times a few hundred active columns) lie above
// it: on one thread they made most of such a solve's time.
const int64_t kParallelWork = int64_t(1) << 18;
const int64_t kWorkPerThread = int64_t(1) << 17;

inline int threadsFor(int64_t work)
{
    const int maxT = omp_get_max_threads();
    if (work < kParallelWork || maxT <= 1)
        return 1;
    const int64_t t = work / kWorkPerThread;
    return t >= maxT ? maxT : static_cast<int>(t < 2 ? 2 : t);
}

// Threads for a pass that reads `entries` doubles of F from memory: the
// whole team from a few hundred thousand on (a woken thread costs tens of
// microseconds when the team sleeps between regions), else the calling
// thread. Never a team of another size: the OpenMP runtime ends the threads
// a smaller team leaves out and starts them again for the next full one.
inline int threadsForReading(int64_t entries)
{
    return entries >= 2 * kWorkPerThread ? omp_get_max_threads() : 1;
}

// A well-mixed 64-bit key of a constraint index (splitmix64): the keys of
// a set of constraints combined by exclusive or tell sets apart.
inline uint64_t mixedKey(uint64_t k)
{
    uint64_t z = k + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Rows of the column products are taken in pieces of this many entries.
const int64_t kRowPiece = 512;

// out[0 .. len) = sum over j < cols of col_j[k0 .. k0 + len) c_j, four
// columns at a time; every entry is summed in the same order.
KY_TARGET_CLONES("avx512f", "avx2", "default") void combinePiece(
    const double* const* col, int64_t k0, int cols, const double* c, int64_t len,
    double* __restrict out)
{
    for (int64_t k = 0; k < len; ++k)
        out[k] = 0.0;
    int j = 0;
    for (; j + 4 <= cols; j += 4) {
        const double* g0 = col[j] + k0;
        const double* g1 = col[j + 1] + k0;
        const double* g2 = col[j + 2] + k0;
        const double* g3 = col[j + 3] + k0;
        const double c0 = c[j], c1 = c[j + 1], c2 = c[j + 2], c3 = c[j + 3];
#pragma omp simd
        for (int64_t k = 0; k < len; ++k)
            out[k] += ((g0[k] * c0 + g1[k] * c1) + (g2[k] * c2 + g3[k] * c3));
    }
    for (; j < cols; ++j) {
        const double* g0 = col[j] + k0;
        const double c0 = c[j];
#pragma omp simd
        for (int64_t k = 0; k < len; ++k)
            out[k] += g0[k] * c0;
    }
}

KY_TARGET_CLONES("avx512f", "avx2", "default") void axpyRow(
    double* __restrict acc, const double* __restrict row, int64_t len, double s)
{
#pragma omp simd
    for (int64_t j = 0; j < len; ++j)
        acc[j] += row[j] * s;
}

// acc += r0 s0, then r1 s1, r2 s2 and r3 s3, entry by entry in this order
// (the four axpyRow calls, with one pass over acc).
KY_TARGET_CLONES("avx512f", "avx2", "default") void axpyFourRows(
    double* __restrict acc, const double* __restrict r0, const double* __restrict r1,
    const double* __restrict r2, const double* __restrict r3, int64_t len, double s0, double s1,
    double s2, double s3)
{
#pragma omp simd
    for (int64_t j = 0; j < len; ++j)
        acc[j] = (((acc[j] + r0[j] * s0) + r1[j] * s1) + r2[j] * s2) + r3[j] * s3;
}

// F_b = M'M for the rows of the inverse factor Q that reach the columns of
// block b (offset o, order s): rows o .. o+s-1 while Q is the block lower
// triangular inverse factor, any rows once it was rotated.
void flexibilityFromInverseFactor(const kyDenseMatrix& Q, const kyRowSpans& spans, int64_t o,
                                  int64_t s, kyDenseMatrix& X)
{
    const int64_t n = Q.rows, ld = Q.cols;
    std::vector<int64_t> rows;
    for (int64_t r = 0; r < n; ++r)
        if (spans.end[r] > o && spans.begin[r] < o + s)
            rows.push_back(r);
    const double* qd = Q.data.data();
    double* xd = X.data.data();
#pragma omp parallel for schedule(dynamic, 4) num_threads(threadsFor(s * s * 8))
    for (int64_t i = 0; i < s; ++i) {
        double* xi = xd + i * s;
        std::fill(xi + i, xi + s, 0.0);
        for (int64_t r : rows) {
            const double* qr = qd + r * ld + o;
            const double a = qr[i];
            if (a == 0.0)
                continue;
            const int64_t end = std::min<int64_t>(spans.end[r] - o, s);
            if (end > i)
                axpyRow(xi + i, qr + i, end - i, a);
        }
    }
    for (int64_t i = 0; i < s; ++i)
        for (int64_t c = 0; c < i; ++c)
            xd[i * s + c] = xd[c * s + i];
}

// Whether the rows of Q reach the columns of block [o, o + s) only from
// inside the block and on or below the diagonal.
bool blockIsTriangular(const kyRowSpans& spans, int64_t o, int64_t s)
{
    const int64_t n = static_cast<int64_t>(spans.begin.size());
    for (int64_t r = 0; r < n; ++r) {
        const int64_t b = spans.begin[r], e = spans.end[r];
        if (b >= e)
            continue;
        if (r >= o && r < o + s) {
            if (b < o || e > r + 1)
                return false;
        } else if (e > o && b < o + s) {
            return false;
        }
    }
    return true;
}

} // namespace

void kyFlexActiveSet::ArrayRelease::operator()(double* p) const noexcept
{
    kyReleaseArray(p, bytes);
}

kyFlexActiveSet::Array kyFlexActiveSet::newArray(size_t count)
{
    const size_t bytes = count * sizeof(double);
    return Array(static_cast<double*>(kyAllocateArray(bytes)), ArrayRelease{bytes});
}

// ---- Circles ---------------------------------------------------------------

void kyActiveSetCircles::clear()
{
    m_sets.clear();
}

void kyActiveSetCircles::setHeight(double h)
{
    m_hi = h;
    m_lo = 0.0;
}

void kyActiveSetCircles::rise(double r)
{
    // hi + lo holds the sum exactly up to its last rounding (two-sum).
    const double t = m_hi + r;
    const double br = t - m_hi;
    m_lo += (m_hi - (t - br)) + (r - br);
    m_hi = t;
}

uint64_t kyActiveSetCircles::keyOf(const int* A, int q)
{
    uint64_t key = 0;
    for (int j = 0; j < q; ++j)
        key ^= mixedKey(static_cast<uint64_t>(A[j]));
    return key;
}

void kyActiveSetCircles::keep(const int* A, int q)
{
    m_sets[keyOf(A, q)] = {m_hi, m_lo};
}

bool kyActiveSetCircles::metAtTheSameHeight(const int* A, int q)
{
    const uint64_t key = keyOf(A, q);
    auto it = m_sets.find(key);
    if (it == m_sets.end()) {
        m_sets.emplace(key, std::make_pair(m_hi, m_lo));
        return false;
    }
    const double since = (m_hi - it->second.first) + (m_lo - it->second.second);
    if (since > kyFlexActiveSet::kCircleUnits * std::numeric_limits<double>::epsilon() * std::fabs(height())) {
        it->second = {m_hi, m_lo};
        return false;
    }
    return true;
}

double kyFlexActiveSet::s_slackRoundingUnits = kyFlexActiveSet::kSlackRoundingUnits;

double kyFlexActiveSet::setSlackRoundingUnits(double units)
{
    const double before = s_slackRoundingUnits;
    s_slackRoundingUnits = units;
    return before;
}

kyFlexActiveSet::kyFlexActiveSet() = default;
kyFlexActiveSet::~kyFlexActiveSet() = default;

void kyFlexActiveSet::forgetFlexibility()
{
    m_F.clear();
    m_sizes.clear();
    m_off.clear();
    m_blockOf.clear();
    forgetState();
    m_x0Valid = false;
    m_lastF.clear();
    m_cap = 0;
    m_G.reset();
    m_R.reset();
}

bool kyFlexActiveSet::computeFlexibility(const kyQuadraticProblem& p)
{
    forgetFlexibility();
    int64_t n = 0;
    for (int s : p.blockSizes)
        n += s;
    if (n != p.size)
        return false;
    // From the factorisation's own block triangles when the problem holds
    // them (the same factors give the same F, computed or read); otherwise
    // from the full inverse factor as it stands, which rotations may have
    // filled outside the triangles (M'M is unchanged by them).
    // All blocks are computed together, by one team.
    // A Stop taken meanwhile ends the computation: F is kept only whole.
    kyStopFlag stop;
    int64_t o = 0;
    std::vector<kyDenseMatrix*> out;
    for (size_t b = 0; b < p.blockSizes.size(); ++b) {
        const int s = p.blockSizes[b];
        m_F.emplace_back(kyDenseMatrix::createForOverwrite(s, s));
        out.push_back(m_F.back().get());
    }
    if (p.flexibilityFromFactors(out, &stop)) {
        if (stop.raised()) {
            forgetFlexibility();
            return false;
        }
    } else {
        m_F.clear();
        if (!p.ichol || p.ichol->rows != n || p.ichol->cols != n
            || p.ichol->elementCount() != n * n)
            return false;
        kyRowSpans spans;
        spans.compute(*p.ichol);
        // The blocks whose rows stay in their triangle together, the
        // others one by one over the rows that reach them.
        std::vector<std::vector<const double*>> rows;
        std::vector<kyTriangleGram::Block> triangles;
        o = 0;
        for (size_t b = 0; b < p.blockSizes.size(); ++b) {
            const int s = p.blockSizes[b];
            m_F.emplace_back(kyDenseMatrix::createForOverwrite(s, s));
            kyDenseMatrix& X = *m_F.back();
            if (blockIsTriangular(spans, o, s)) {
                rows.emplace_back(static_cast<size_t>(s));
                const double* M = p.ichol->data.data() + o * n + o;
                for (int64_t l = 0; l < s; ++l)
                    rows.back()[l] = M + l * n;
                kyTriangleGram::Block blk;
                blk.s = s;
                blk.X = X.data.data();
                blk.ldx = X.cols;
                triangles.push_back(blk);
            } else {
                flexibilityFromInverseFactor(*p.ichol, spans, o, s, X);
            }
            o += s;
        }
        for (size_t k = 0; k < triangles.size(); ++k)
            triangles[k].rows = rows[k].data();
        kyTriangleGram::compute(triangles, kyTriangleGram::teamFor(triangles), &stop);
        if (stop.raised()) {
            forgetFlexibility();
            return false;
        }
    }
    m_sizes = p.blockSizes;
    m_off.assign(m_sizes.size() + 1, 0);
    m_blockOf.resize(static_cast<size_t>(n));
    for (size_t b = 0; b < m_sizes.size(); ++b) {
        m_off[b + 1] = m_off[b] + m_sizes[b];
        for (int64_t i = m_off[b]; i < m_off[b + 1]; ++i)
            m_blockOf[i] = static_cast<int>(b);
    }
    return true;
}

bool kyFlexActiveSet::setFlexibility(std::vector<std::unique_ptr<kyDenseMatrix>> blocks)
{
    forgetFlexibility();
    for (const std::unique_ptr<kyDenseMatrix>& F : blocks)
        if (!F || F->rows != F->cols || F->elementCount() != int64_t(F->rows) * F->cols)
            return false;
    m_F = std::move(blocks);
    m_off.assign(m_F.size() + 1, 0);
    for (size_t b = 0; b < m_F.size(); ++b) {
        m_sizes.push_back(m_F[b]->rows);
        m_off[b + 1] = m_off[b] + m_sizes[b];
    }
    m_blockOf.resize(static_cast<size_t>(m_off.back()));
    for (size_t b = 0; b < m_F.size(); ++b)
        for (int64_t i = m_off[b]; i < m_off[b + 1]; ++i)
            m_blockOf[i] = static_cast<int>(b);
    return true;
}

bool kyFlexActiveSet::hasFlexibility(const std::vector<int>& sizes) const
{
    return !m_F.empty() && m_sizes == sizes;
}

void kyFlexActiveSet::forgetState()
{
    m_stateValid = false;
    m_lastPairs.clear();
    m_lastList.clear();
}

void kyFlexActiveSet::setConstraints(int n, int m, const kyPairList& pairs)
{
    m_n = n;
    m_m = m;
    m_sides.resize(static_cast<size_t>(m));
    m_rootDiagonal.assign(static_cast<size_t>(m), -1.0);
    for (int k = 0; k < m; ++k) {
        const kyConstraintPair& pr = pairs[k];
        Side sd;
        sd.block1 = pr.first >= 0 ? m_blockOf[pr.first] : -1;
        sd.local1 = pr.first >= 0 ? static_cast<int>(pr.first - m_off[sd.block1]) : -1;
        sd.block2 = pr.second >= 0 ? m_blockOf[pr.second] : -1;
        sd.local2 = pr.second >= 0 ? static_cast<int>(pr.second - m_off[sd.block2]) : -1;
        m_sides[k] = sd;
    }
}

double kyFlexActiveSet::rootDiagonal(int k)
{
    // sqrt(n_k'F n_k) from the entries of F at the constraint's sides, read
    // the first time a selection needs it (a solve needs it for few rows;
    // F is read at random there).
    double& r = m_rootDiagonal[k];
    if (r < 0.0) {
        const Side& sd = m_sides[k];
        double g = 0.0;
        if (sd.block1 >= 0)
            g += m_F[sd.block1]->data[size_t(int64_t(sd.local1) * m_sizes[sd.block1] + sd.local1)];
        if (sd.block2 >= 0)
            g += m_F[sd.block2]->data[size_t(int64_t(sd.local2) * m_sizes[sd.block2] + sd.local2)];
        if (sd.block1 >= 0 && sd.block1 == sd.block2)
            g -= 2.0 * m_F[sd.block1]->data[size_t(int64_t(sd.local1) * m_sizes[sd.block1] + sd.local2)];
        r = std::sqrt(std::max(g, 0.0));
    }
    return r;
}

void kyFlexActiveSet::reserve(int n, int m)
{
    // The active list never outgrows min(n, m); one more column holds the
    // entering constraint. Large arrays are allocated without being written:
    // only the columns the active set reaches are ever touched.
    // G is addressed with the constraint count as its stride (column()), so
    // its size follows m as well as cap: with n <= m the cap stays n + 1
    // while m may grow (extra rows of a force solve).
    const int cap = std::min(n, m) + 1;
    const int64_t gCount = int64_t(m) * cap;
    if (cap != m_cap || gCount != m_gCount || !m_G || !m_R) {
        m_cap = cap;
        m_gCount = gCount;
        m_G = newArray(static_cast<size_t>(gCount));
        m_R = newArray(static_cast<size_t>(cap) * cap);
        m_stateValid = false;
    }
    m_slot.resize(static_cast<size_t>(cap));
    for (int j = 0; j < cap; ++j)
        m_slot[j] = j;
    m_x0.resize(static_cast<size_t>(n));
    m_s.resize(static_cast<size_t>(m));
    m_h.resize(static_cast<size_t>(cap));
    m_r.resize(static_cast<size_t>(cap));
    m_tmp.resize(static_cast<size_t>(std::max(m, cap)));
}

void kyFlexActiveSet::columnOf(int p, double* out) const
{
    const Side& sp = m_sides[p];
    const double* rowA = sp.block1 >= 0
                             ? m_F[sp.block1]->data.data() + int64_t(sp.local1) * m_sizes[sp.block1]
                             : nullptr;
    const double* rowB = sp.block2 >= 0
                             ? m_F[sp.block2]->data.data() + int64_t(sp.local2) * m_sizes[sp.block2]
                             : nullptr;
    const int ba = sp.block1, bb = sp.block2;
    const int m = m_m;
    const Side* sides = m_sides.data();
#pragma omp parallel for schedule(static) num_threads(threadsFor(int64_t(m) * 8))
    for (int k = 0; k < m; ++k) {
        const Side& sk = sides[k];
        double v = 0.0;
        if (sk.block1 >= 0) {
            if (sk.block1 == ba)
                v += rowA[sk.local1];
            if (sk.block1 == bb)
                v -= rowB[sk.local1];
        }
        if (sk.block2 >= 0) {
            if (sk.block2 == ba)
                v -= rowA[sk.local2];
            if (sk.block2 == bb)
                v += rowB[sk.local2];
        }
        out[k] = v;
    }
}

int64_t kyFlexActiveSet::cutPieces(const std::vector<int>& rows)
{
    m_pieces.clear();
    int64_t work = 0;
    for (int b = 0; b < static_cast<int>(m_sizes.size()); ++b) {
        const int64_t s = m_sizes[b], o = m_off[b];
        const int lo = static_cast<int>(
            std::lower_bound(rows.begin(), rows.end(), static_cast<int>(o)) - rows.begin());
        const int hi = static_cast<int>(
            std::lower_bound(rows.begin(), rows.end(), static_cast<int>(o + s)) - rows.begin());
        for (int64_t i0 = 0; i0 < s; i0 += kRowPiece)
            m_pieces.push_back({b, i0, std::min(kRowPiece, s - i0), lo, hi});
        work += s * (hi - lo);
    }
    return work;
}

void kyFlexActiveSet::computeX0(const double* f)
{
    const int n = m_n;
    double* x0 = m_x0.data();
    const int B = static_cast<int>(m_sizes.size());
    // Loads act on few unknowns as a rule: x0 = -F f is then the sum of the
    // rows of F at the loaded unknowns (F is symmetric), each times its
    // load, added one after the other as a warm start adds a change of the
    // loads. Only those rows are read.
    std::vector<int>& loaded = m_touched;
    loaded.clear();
    for (int i = 0; i < n; ++i)
        if (f[i] != 0.0)
            loaded.push_back(i);
    if (static_cast<int>(loaded.size()) <= n / 8) {
        const int64_t work = cutPieces(loaded);
        const Piece* pieces = m_pieces.data();
        const int64_t count = static_cast<int64_t>(m_pieces.size());
        const int* idx = loaded.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threadsForReading(work))
        for (int64_t pc = 0; pc < count; ++pc) {
            const Piece& P = pieces[pc];
            const int64_t s = m_sizes[P.block], o = m_off[P.block];
            const double* F = m_F[P.block]->data.data() + P.i0;
            double* xp = x0 + o + P.i0;
            std::fill(xp, xp + P.len, 0.0);
            for (int t = P.lo; t < P.hi; ++t)
                axpyRow(xp, F + (idx[t] - o) * s, P.len, -f[idx[t]]);
            // The thread that runs the solve keeps its window current
            // between pieces (nothing on the other threads).
            kySolveStop::pulse();
        }
        return;
    }
    int64_t work = 0;
    for (int s : m_sizes)
        work += int64_t(s) * s;
#pragma omp parallel num_threads(threadsFor(work))
    for (int b = 0; b < B; ++b) {
        const int64_t s = m_sizes[b], o = m_off[b];
        const double* F = m_F[b]->data.data();
#pragma omp for schedule(static) nowait
        for (int64_t i = 0; i < s; ++i) {
            x0[o + i] = -dotFourSums(F + i * s, f + o, s);
            if (i % 64 == 63)
                kySolveStop::pulse();
        }
    }
}

void kyFlexActiveSet::combineColumns(int cols, const double* c, double* out) const
{
    const int64_t m = m_m;
    if (cols <= 0) {
        std::fill(out, out + m, 0.0);
        return;
    }
    m_colPtr.resize(static_cast<size_t>(cols));
    for (int j = 0; j < cols; ++j)
        m_colPtr[j] = column(j);
    const double* const* colPtr = m_colPtr.data();
    // One piece of rows per thread (whole cache lines), at most kRowPiece
    // long: each entry's sum does not depend on where the pieces begin.
    const int threads = threadsFor(m * cols);
    int64_t piece = (m + threads - 1) / threads;
    piece = std::min(kRowPiece, (piece + 7) / 8 * 8);
    const int64_t pieces = (m + piece - 1) / piece;
#pragma omp parallel for schedule(static) num_threads(threads)
    for (int64_t pc = 0; pc < pieces; ++pc) {
        const int64_t k0 = pc * piece;
        const int64_t len = std::min(piece, m - k0);
        combinePiece(colPtr, k0, cols, c, len, out + k0);
    }
}

void kyFlexActiveSet::forwardSolve(int q, double* v) const
{
    // R'y = v: row i of R' is column i of R, contiguous.
    const double* R = m_R.get();
    const int64_t ld = m_cap;
    for (int i = 0; i < q; ++i) {
        const double* col = R + i * ld;
        v[i] = (v[i] - dotFourSums(col, v, i)) / col[i];
    }
}

void kyFlexActiveSet::backSolve(int q, double* v) const
{
    // R r = y, column by column.
    const double* R = m_R.get();
    const int64_t ld = m_cap;
    for (int j = q - 1; j >= 0; --j) {
        const double* col = R + j * ld;
        const double rj = v[j] / col[j];
        v[j] = rj;
        // v_i - c_i rj, written as v_i + c_i (-rj): the same bits.
        axpyRow(v, col, j, -rj);
    }
}

void kyFlexActiveSet::dropPosition(int l, int q, int cols, int* A, double* u, double* w)
{
    double* R = m_R.get();
    const int64_t ld = m_cap;
    w[A[l]] = -w[A[l]];
    // Columns after l move one to the left; each brings one entry below the
    // diagonal, which a rotation of rows c and c + 1 removes. Column by
    // column: each moved column takes the rotations of the columns before
    // it in their order, then gives its own (the same operations on every
    // entry as rotating row pairs across all columns, on contiguous memory).
    m_rotC.resize(static_cast<size_t>(q));
    m_rotS.resize(static_cast<size_t>(q));
    m_rotSkip.resize(static_cast<size_t>(q));
    double* rc = m_rotC.data();
    double* rs = m_rotS.data();
    unsigned char* skip = m_rotSkip.data();
    // Rotation c applied to rows c and c + 1 of a column.
    auto rotate = [&](double* col, int c) {
        if (skip[c])
            return;
        const double cs = rc[c], sn = rs[c];
        const double x = col[c], y = col[c + 1];
        col[c] = x * cs + y * sn;
        col[c + 1] = y * cs - x * sn;
    };
    // Column k's own rotation, which zeroes its entry below the diagonal.
    auto own = [&](double* col, int k) {
        const double a = col[k], b = col[k + 1];
        skip[k] = b == 0.0;
        if (skip[k])
            return;
        double e, cs, sn;
        givensRotationOf(a, b, e, cs, sn);
        col[k] = e;
        col[k + 1] = 0.0;
        rc[k] = cs;
        rs[k] = sn;
    };
    int k = l;
    // Four columns at a time: four independent chains of rotations.
    for (; k + 4 <= q - 1; k += 4) {
        double* c0 = R + k * ld;
        double* c1 = c0 + ld;
        double* c2 = c1 + ld;
        double* c3 = c2 + ld;
        std::memmove(c0, c1, sizeof(double) * static_cast<size_t>(k + 2));
        std::memmove(c1, c2, sizeof(double) * static_cast<size_t>(k + 3));
        std::memmove(c2, c3, sizeof(double) * static_cast<size_t>(k + 4));
        std::memmove(c3, c3 + ld, sizeof(double) * static_cast<size_t>(k + 5));
        for (int c = l; c < k; ++c) {
            if (skip[c])
                continue;
            const double cs = rc[c], sn = rs[c];
            const double x0 = c0[c], y0 = c0[c + 1], x1 = c1[c], y1 = c1[c + 1];
            const double x2 = c2[c], y2 = c2[c + 1], x3 = c3[c], y3 = c3[c + 1];
            c0[c] = x0 * cs + y0 * sn;
            c0[c + 1] = y0 * cs - x0 * sn;
            c1[c] = x1 * cs + y1 * sn;
            c1[c + 1] = y1 * cs - x1 * sn;
            c2[c] = x2 * cs + y2 * sn;
            c2[c + 1] = y2 * cs - x2 * sn;
            c3[c] = x3 * cs + y3 * sn;
            c3[c + 1] = y3 * cs - x3 * sn;
        }
        own(c0, k);
        rotate(c1, k);
        rotate(c2, k);
        rotate(c3, k);
        own(c1, k + 1);
        rotate(c2, k + 1);
        rotate(c3, k + 1);
        own(c2, k + 2);
        rotate(c3, k + 2);
        own(c3, k + 3);
    }
    for (; k < q - 1; ++k) {
        double* ck = R + k * ld;
        std::memmove(ck, ck + ld, sizeof(double) * static_cast<size_t>(k + 2));
        for (int c = l; c < k; ++c)
            rotate(ck, c);
        own(ck, k);
    }
    // Columns of G stay where they are: position l's column goes behind the
    // others in use, where the next entering constraint takes it.
    if (cols > l + 1) {
        const int freed = m_slot[l];
        for (int j = l; j + 1 < cols; ++j)
            m_slot[j] = m_slot[j + 1];
        m_slot[cols - 1] = freed;
    }
    for (int j = l; j < q - 1; ++j) {
        A[j] = A[j + 1];
        u[j] = u[j + 1];
    }
}

bool kyFlexActiveSet::appendColumn(int q, int p, const double* h)
{
    // h: the entries of column q of G at the active constraints (n_A'F n_p).
    double* R = m_R.get();
    double* col = R + int64_t(q) * m_cap;
    const double gpp = column(q)[p];
    for (int j = 0; j < q; ++j)
        col[j] = h[j];
    forwardSolve(q, col);
    const double rho2 = gpp - dotFourSums(col, col, q);
    if (q >= m_n || !(rho2 > kDependent * gpp))
        return false;
    col[q] = std::sqrt(rho2);
    return true;
}

void kyFlexActiveSet::resolve(int& q, int* A, double* u, double* w, const double* b, double* x)
{
    const int m = m_m;
    for (;;) {
        multipliers(q, A, u, b);
        int drop = -1;
        for (int j = 0; j < q; ++j)
            if (!(u[j] >= 0.0)) {
                drop = j;
                break;
            }
        if (drop < 0)
            break;
        dropPosition(drop, q, q, A, u, w);
        --q;
    }
    double* s = m_s.data();
    if (x) {
        // x itself, and s = N'x - b from it.
        formSolution(q, A, u, x);
        for (int k = 0; k < m; ++k)
            s[k] = normalTimes(m_lastPairs[k], x) - b[k];
        return;
    }
    slacksFromColumns(q, u, b);
}

bool kyFlexActiveSet::keptByTheActive(int q, const int* A, int p, const double* b) const
{
    // n_p = sum r_j n_A(j) (r in m_r): on the active rows n_p'x is
    // sum r_j b_A(j) whatever x is, and p is kept when that reaches b_p.
    // Every row is a difference of unit vectors, so the r_j of a row that
    // depends on others are whole numbers (the signs of a closed chain of
    // rows); they come out of the solves with H within its rounding and
    // are taken as the whole numbers they are. The shortfall
    // b_p - sum r_j b_A(j) is then formed from the right-hand sides alone,
    // and an allowance of a few units of their rounding separates rows
    // that are met (an equality given as two opposite rows, a chain whose
    // gaps add up) from rows that contradict the others, whatever the
    // displacement the loads give.
    const double* r = m_r.data();
    double shortfall = b[p];
    double terms = std::fabs(b[p]);
    for (int j = 0; j < q; ++j) {
        const double whole = std::nearbyint(r[j]);
        if (!(std::fabs(r[j] - whole) <= kWholeCoefficient))
            return false;
        if (whole == 0.0)
            continue;
        const double bj = whole * b[A[j]];
        shortfall -= bj;
        terms += std::fabs(bj);
    }
    return shortfall <= kRoundingUnits * std::numeric_limits<double>::epsilon() * terms;
}

void kyFlexActiveSet::releaseImplied()
{
    for (int k : m_impliedList)
        m_implied[k] = 0;
    m_impliedList.clear();
}

bool kyFlexActiveSet::beyondRounding(int k, int q, const int* A, const double* u, const double* b)
{
    // The slack s_k = n_k'x0 - b_k + sum_j G(k, j) u_j, summed from these
    // terms (by the columns of G, or through x = x0 + F N_A u in the final
    // pass, whose entries carry the rounding of x0 and of F N_A u alike):
    // a violation within a few units of their rounding is none. Measured
    // against |b_k| + |n_k'x| alone, as slackShows does, the slack of a
    // pressed contact at a gap of 0 (n_k'x about 0) always shows, however
    // far both sides moved: rows at zero gaps beside loads that move the
    // parts by millimetres entered on the rounding of those millimetres,
    // one after the other, until a set came back.
    const kyConstraintPair& pr = m_lastPairs[k];
    const double* x0 = m_x0.data();
    double terms = std::fabs(b[k]);
    if (pr.first >= 0)
        terms += std::fabs(x0[pr.first]);
    if (pr.second >= 0)
        terms += std::fabs(x0[pr.second]);
    const double unit = s_slackRoundingUnits * std::numeric_limits<double>::epsilon();
    const double violation = -m_s[k];
    // |G(k, j)| <= sqrt(G(k, k) G(j, j)) (G = N'FN is positive
    // semidefinite): a violation beyond that bound of the terms needs no
    // look at the columns (a row of G reads one entry per column).
    if (m_pushBound < 0.0) {
        double push = 0.0;
        for (int j = 0; j < q; ++j)
            push += rootDiagonal(A[j]) * std::fabs(u[j]);
        m_pushBound = push;
    }
    if (violation > unit * (terms + rootDiagonal(k) * m_pushBound))
        return true;
    for (int j = 0; j < q; ++j)
        terms += std::fabs(column(j)[k] * u[j]);
    return violation > unit * terms;
}

void kyFlexActiveSet::releaseRounding()
{
    for (int k : m_roundingList)
        m_rounding[k] = 0;
    m_roundingList.clear();
}

void kyFlexActiveSet::multipliers(int q, const int* A, double* u, const double* b) const
{
    // H u = b_A - N_A'x0.
    const double* x0 = m_x0.data();
    for (int j = 0; j < q; ++j) {
        const int k = A[j];
        u[j] = b[k] - normalTimes(m_lastPairs[k], x0);
    }
    forwardSolve(q, u);
    backSolve(q, u);
}

void kyFlexActiveSet::slacksFromColumns(int q, const double* u, const double* b)
{
    // s = N'x0 - b + G_A u.
    const double* x0 = m_x0.data();
    double* s = m_s.data();
    combineColumns(q, u, s);
    for (int k = 0; k < m_m; ++k)
        s[k] += normalTimes(m_lastPairs[k], x0) - b[k];
}

int kyFlexActiveSet::exchangeSets(int q, int* A, double* u, double* w, const double* b, int& entered)
{
    const int m = m_m;
    const double* s = m_s.data();
    std::vector<int>& enter = m_touched;
    int before = std::numeric_limits<int>::max();
    for (int round = 0; round < kExchangeRounds; ++round) {
        // Multipliers and slacks of the list as it stands.
        multipliers(q, A, u, b);
        slacksFromColumns(q, u, b);
        // Wrong signs: a negative multiplier; a violation the loop would
        // select.
        int leaving = 0;
        for (int j = 0; j < q; ++j)
            leaving += !(u[j] >= 0.0);
        enter.clear();
        for (int k = 0; k < m; ++k) {
            if (!(w[k] > 0.0) || !(-w[k] * s[k] > m_violationTolerance))
                continue;
            if (slackShows(std::fabs(b[k]) + std::fabs(s[k] + b[k]), std::fabs(s[k])))
                enter.push_back(k);
        }
        const int wrong = leaving + static_cast<int>(enter.size());
        // Few wrong signs are the loop's work; as many as the round before
        // or more: the exchanges no longer close in on the answer.
        if (wrong < kExchangeAtLeast || wrong >= before)
            break;
        before = wrong;
        // Every violated constraint entering at once overshoots by far: a
        // contact that enters pushes its neighbours apart, and each wrong
        // entry costs an update of R now and a drop later. The violated ones
        // are taken from the most violated on; each that enters moves the
        // predicted slacks of those after it by a part of its own push,
        // n_j'F n_k times its multiplier (the rest is held back by the active
        // ones), and one whose predicted slack is no longer violated waits
        // for the next round.
        std::sort(enter.begin(), enter.end(), [&](int a, int c) {
            const double va = -w[a] * s[a], vc = -w[c] * s[c];
            return va > vc || (va == vc && a < c);
        });
        for (int j = q - 1; j >= 0; --j)
            if (!(u[j] >= 0.0)) {
                dropPosition(j, q, q, A, u, w);
                --q;
            }
        double* predicted = m_tmp.data();
        for (int k : enter)
            predicted[k] = s[k];
        const size_t count = enter.size();
        for (size_t e = 0; e < count && q + 1 < m_cap; ++e) {
            const int k = enter[e];
            if (!(-w[k] * predicted[k] > m_violationTolerance))
                continue;
            double* col = column(q);
            columnOf(k, col);
            for (int i = 0; i < q; ++i)
                m_h[i] = col[A[i]];
            // A constraint dependent on the list stays out (the loop decides
            // on it).
            if (!appendColumn(q, k, m_h.data()))
                continue;
            const double push = -kPushShare * predicted[k] / col[k];
            for (size_t f = e + 1; f < count; ++f)
                predicted[enter[f]] += push * col[enter[f]];
            A[q++] = k;
            w[k] = -w[k];
            ++entered;
        }
    }
    return q;
}

double kyFlexActiveSet::objectiveRise(int q, const double* u)
{
    const double* R = m_R.get();
    const int64_t ld = m_cap;
    double* y = m_tmp.data();
    std::fill(y, y + q, 0.0);
    for (int j = 0; j < q; ++j) {
        const double* col = R + j * ld;
        for (int i = 0; i <= j; ++i)
            y[i] += col[i] * u[j];
    }
    return 0.5 * dotFourSums(y, y, q);
}

void kyFlexActiveSet::formSolution(int q, const int* A, const double* u, double* x)
{
    const int n = m_n;
    // v = N_A u on the variables the active constraints touch (sorted; v is
    // zero elsewhere and is cleared again below).
    m_v.resize(static_cast<size_t>(n), 0.0);
    double* v = m_v.data();
    std::vector<int>& touched = m_touched;
    touched.clear();
    for (int j = 0; j < q; ++j) {
        const kyConstraintPair& pr = m_lastPairs[A[j]];
        if (pr.first >= 0) {
            v[pr.first] += u[j];
            touched.push_back(pr.first);
        }
        if (pr.second >= 0) {
            v[pr.second] -= u[j];
            touched.push_back(pr.second);
        }
    }
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    // Pieces of kRowPiece entries of x over every block, each with the
    // touched rows of its block: x_i = x0_i + sum over touched l of
    // F(l, i) v_l (F symmetric), in the order of l whatever the team.
    const int64_t work = cutPieces(touched);
    const Piece* pieces = m_pieces.data();
    const int64_t count = static_cast<int64_t>(m_pieces.size());
    const int* idx = touched.data();
    const double* x0 = m_x0.data();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threadsForReading(work))
    for (int64_t pc = 0; pc < count; ++pc) {
        const Piece& P = pieces[pc];
        const int64_t s = m_sizes[P.block], o = m_off[P.block];
        const double* F = m_F[P.block]->data.data();
        double* xp = x + o + P.i0;
        std::copy(x0 + o + P.i0, x0 + o + P.i0 + P.len, xp);
        int t = P.lo;
        for (; t + 4 <= P.hi; t += 4) {
            const double* row = F + P.i0;
            axpyFourRows(xp, row + (idx[t] - o) * s, row + (idx[t + 1] - o) * s,
                         row + (idx[t + 2] - o) * s, row + (idx[t + 3] - o) * s, P.len, v[idx[t]],
                         v[idx[t + 1]], v[idx[t + 2]], v[idx[t + 3]]);
        }
        for (; t < P.hi; ++t) {
            const int64_t l = idx[t] - o;
            axpyRow(xp, F + l * s + P.i0, P.len, v[idx[t]]);
        }
        kySolveStop::pulse();
    }
    for (int i : touched)
        v[i] = 0.0;
}

kyFlexActiveSet::StepEnd kyFlexActiveSet::stepFor(int p, double sp, int& q, int* A, double* u,
                                                   double* w, const double* b, double& rise)
{
    const int n = m_n;
    const int m = m_m;
    double* s = m_s.data();
    double* r = m_r.data();
    double* nz = m_tmp.data();
    // p's column of N'FN goes to the column of G of position q, where it
    // stays when p is added.
    double* gc = column(q);
    columnOf(p, gc);
    const double gpp = gc[p];
    double up = 0.0;
    for (;;) {
        // c = R^-T h with h = N_A'F n_p, in column q of R where it stays
        // when p is added; then r = R^-1 c.
        double* rc = m_R.get() + int64_t(q) * m_cap;
        for (int j = 0; j < q; ++j)
            rc[j] = gc[A[j]];
        forwardSolve(q, rc);
        const double npz = gpp - dotFourSums(rc, rc, q);
        std::copy(rc, rc + q, r);
        backSolve(q, r);
        const bool dependent = q >= n || !(npz > kDependent * gpp);
        // Ratio test: the active position with r_j > 0 whose multiplier
        // reaches zero first (the first on ties). r comes from the same
        // cancellation as n_p'z: entries that are zero in exact arithmetic
        // (a constraint that plays no part in the dependence) come out as
        // noise of either sign, and a positive one would release its
        // constraint with a step of u_j / noise. Entries below kDependent
        // times the largest count as zero.
        double rmax = 0.0;
        for (int j = 0; j < q; ++j)
            rmax = std::max(rmax, std::fabs(r[j]));
        const double rtol = kDependent * rmax;
        int l = -1;
        double t1 = 0.0;
        for (int j = 0; j < q; ++j) {
            if (!(r[j] > rtol))
                continue;
            const double ratio = u[j] / r[j];
            // Choosing by the smallest index: of those that block first,
            // the constraint of the lowest index.
            if (l < 0 || std::fabs(t1) > std::fabs(ratio)
                || (m_bland && std::fabs(t1) == std::fabs(ratio) && A[j] < A[l])) {
                l = j;
                t1 = ratio;
            }
        }
        double t;
        if (dependent) {
            // No primal direction: only the multipliers move, until an
            // active constraint leaves. When none can, p is met by the
            // active ones as they stand (before its own multiplier has
            // moved) or contradicts them.
            if (l < 0)
                return up == 0.0 && keptByTheActive(q, A, p, b) ? StepEnd::MetByTheActive
                                                                : StepEnd::Contradicts;
            t = t1;
        } else {
            const double t2 = -sp / npz;
            if (l >= 0 && 1.0 - t1 / t2 > 0.0) {
                t = t1;
                sp = sp * (1.0 - t1 / t2);
            } else {
                l = -1;
                t = t2;
            }
            // The objective rises by t n_p'z (t/2 + u_p) over the move.
            rise += t * npz * (0.5 * t + up);
            // Slacks: s += t N'z, N'z = G(:, p) - G_A r.
            combineColumns(q, r, nz);
            for (int k = 0; k < m; ++k)
                s[k] += t * (gc[k] - nz[k]);
        }
        for (int j = 0; j < q; ++j) {
            u[j] -= t * r[j];
            u[j] = std::max(u[j], 0.0);
        }
        up += t;
        if (l < 0) {
            // Full step: p enters.
            rc[q] = std::sqrt(npz);
            s[p] = 0.0;
            A[q] = p;
            u[q] = up;
            w[p] = -w[p];
            ++q;
            return StepEnd::Entered;
        }
        // Partial or dual step: l leaves, p stays on.
        dropPosition(l, q, q + 1, A, u, w);
        --q;
        releaseImplied();
        gc = column(q);
    }
}

int kyFlexActiveSet::solve(int n, int m, const kyPairList& pairs, const double* b,
                           const double* f, double* x, int& qio, int* A, double* u,
                           bool coldStart, int* failedOut, int* iterOut)
{
    if (failedOut)
        *failedOut = -1;
    if (iterOut)
        *iterOut = 0;
    if (n <= 0 || static_cast<int64_t>(m_blockOf.size()) != n) {
        qio = 0;
        return 0;
    }
    m = std::max(m, 0);

    // Whether the state of the last solve fits: the same constraints and the
    // same active set (in any order; its order is taken from the state).
    int q = coldStart ? 0 : qio;
    bool reuse = !coldStart && m_stateValid && m == m_m && n == m_n && m_cap == std::min(n, m) + 1
                 && q == static_cast<int>(m_lastList.size())
                 && static_cast<int>(m_lastPairs.size()) == m
                 && std::equal(m_lastPairs.begin(), m_lastPairs.end(), pairs.begin());
    std::vector<double> w(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k)
        w[k] = (pairs[k].first == -1 || pairs[k].second == -1) ? 1.0 : 0.7071067811865476;
    if (reuse) {
        std::vector<char> mark(static_cast<size_t>(m), 0);
        for (int j = 0; j < q; ++j)
            mark[m_lastList[j]] = 1;
        for (int j = 0; j < q && reuse; ++j)
            reuse = mark[A[j]] == 1;
    }
    m_stateValid = false;
    if (!reuse) {
        setConstraints(n, m, pairs);
        reserve(n, m);
        m_lastPairs.assign(pairs.begin(), pairs.begin() + m);
    }
    if (coldStart || !m_x0Valid || static_cast<int>(m_lastF.size()) != n) {
        computeX0(f);
    } else {
        // A warm start: x0 follows the changed loads, -F times the change
        // entry by entry (a whole product when many entries changed).
        int changed = 0;
        for (int i = 0; i < n; ++i)
            changed += f[i] != m_lastF[i];
        if (changed > n / 8) {
            computeX0(f);
        } else if (changed > 0) {
            for (int i = 0; i < n; ++i) {
                const double d = f[i] - m_lastF[i];
                if (d == 0.0)
                    continue;
                const int bI = m_blockOf[i];
                const int64_t s = m_sizes[bI], o = m_off[bI];
                axpyRow(m_x0.data() + o, m_F[bI]->data.data() + (i - o) * s, s, -d);
            }
        }
    }
    m_x0Valid = true;
    // Violations are weighed against the problem's own length: the
    // displacement the loads give without contact (n_k'x0, largest over
    // the constraints), or, without loads, the largest displacement a row
    // imposes (a positive right-hand side: an interference or a target),
    // else the largest gap; a row whose bound is 1e100 or more binds
    // nothing and sets no length. The loads' displacement counts no further
    // than the largest gap where there is one: rows that contradict each
    // other do so by their gaps, which the loads do not change, so rows
    // that contradict by 1e-9 mm beside gaps of 1 mm are a contradiction
    // however far the loads alone would move the parts (the rounding of a
    // row's own slack is judged apart, by slackShows). The allowance is
    // 1e-10 of that length: a fixed figure would let no contact enter in a
    // small problem. (With no load and no gap the answer is 0 and nothing
    // is violated.)
    {
        double reach = 0.0, push = 0.0, gap = 0.0;
        for (int k = 0; k < m; ++k) {
            reach = std::max(reach, std::fabs(normalTimes(m_lastPairs[k], m_x0.data())));
            const double bk = std::fabs(b[k]);
            if (bk < 1e100) {
                push = std::max(push, b[k]);
                gap = std::max(gap, bk);
            }
        }
        const double size = reach > 0.0 ? (gap > 0.0 ? std::min(reach, gap) : reach)
                            : push > 0.0 ? push : gap;
        m_violationTolerance = kyAsmTolerance * size;
    }
    if (reuse)
        std::copy(m_lastList.begin(), m_lastList.end(), A);
    m_lastF.assign(f, f + n);
    if (!reuse && q > 0) {
        // A warm start without a kept state: the factor of the given list,
        // constraint by constraint; one that depends on those before it is
        // left out.
        int kept = 0;
        std::vector<int> list(A, A + q);
        for (int j = 0; j < q; ++j) {
            const int p = list[j];
            double* col = column(kept);
            columnOf(p, col);
            for (int i = 0; i < kept; ++i)
                m_h[i] = col[A[i]];
            if (appendColumn(kept, p, m_h.data()))
                A[kept++] = p;
        }
        q = kept;
    }
    for (int j = 0; j < q; ++j)
        w[A[j]] = -w[A[j]];
    // A warm start far from the answer (a new gap field of a cloud) would
    // take one step per change; whole-set exchanges first bring the list
    // close to it at the cost of one product per round.
    int entered = 0;
    if (!coldStart)
        q = exchangeSets(q, A, u, w.data(), b, entered);

    // The loop of activeSetLoop without its precision restart: that one
    // recomputes x when it has shrunk far below its largest size, because x
    // is there summed step by step. Here x is never summed (it is formed
    // once at the end from x0 and the multipliers); the multipliers and the
    // slacks, which are, are recomputed from scratch by every re-solve, and
    // the final pass re-solves before it accepts the answer.
    int64_t iteration = 1;
    int finalPass = 0;
    int result = 0;
    int failedP = -1;
    double* s = m_s.data();
    const int64_t limit = kyAsmStepLimit(n, m);
    // How the loop ends. Every step that enters a constraint p raises the
    // objective by t n_p'z (t/2 + u_p) > 0 over each of its primal moves
    // (t the move, u_p the multiplier p had before it), and after it x is
    // the minimiser on the new active set: in exact arithmetic the
    // objective is a function of the active set that rises from one set to
    // the next, so no set comes back, whatever the choice of the entering
    // constraint, and the loop ends once nothing is violated beyond its
    // allowance (the steps inside one entering, which release constraints
    // without moving x, shrink the set each time). Rounding can take that
    // away in two ways. A slack within its own rounding taken for a
    // violation gives a step of nothing: every constraint is measured
    // against the rounding of the terms its slack is summed from
    // (beyondRounding), so these are never selected. And rises below the
    // objective's rounding can be lost: a set may then come back. Each set
    // is kept with the height the objective had when it was met (the rises
    // of the steps summed as they come, with their rounding carried); a set
    // met again higher up by more than the objective's rounding is no
    // circle and the loop goes on. A set met again at the same height is a
    // circle: the loop chooses by the smallest index from then on (the
    // entering constraint the violated one of the lowest index, the leaving
    // one the lowest index among those that block first), and a second
    // circle ends the pass (the final pass then starts again from a fresh
    // re-solve and may still end well; a circle there ends the loop with
    // result 2). kyAsmStepLimit bounds the steps whatever happens.
    m_bland = false;
    kyActiveSetCircles circles;
    int seenPass = -1;
    // Whether the state has moved since the last re-solve: when it has not,
    // a second one would compute the same multipliers and slacks bit for
    // bit. The re-solves of the final pass form x itself (O(n q)) and take
    // the slacks from it (O(m)) instead of from the columns of G (O(m q)):
    // when that pass finds nothing to add, x is the answer as it stands.
    bool stepped = false;
    bool xFormed = false;
    m_implied.assign(static_cast<size_t>(m), 0);
    m_impliedList.clear();
    m_rounding.assign(static_cast<size_t>(m), 0);
    m_roundingList.clear();
    for (;;) {
        xFormed = finalPass > 0;
        resolve(q, A, u, w.data(), b, xFormed ? x : nullptr);
        releaseImplied();
        releaseRounding();
        stepped = false;
        // The final pass starts again from the re-solved set: a set met
        // before it is no sign of a circle. The height of the objective over
        // its unconstrained minimum is 1/2 u'Hu of the re-solved multipliers.
        if (seenPass != finalPass) {
            seenPass = finalPass;
            circles.clear();
        }
        circles.setHeight(objectiveRise(q, u));
        circles.keep(A, q);

        bool toResolve = false;
        bool ended = false;
        while (!toResolve && !ended) {
            if (kySolveStop::requested()) {
                ended = true;
                result = kyAsmLoopStopped;
                break;
            }
            // Selection: the largest weighted violation beyond the
            // allowance whose slack shows against |b_k| + |n_k'x| and
            // against the rounding of the terms it is summed from; the first
            // on ties. Choosing by the smallest index: the first such one.
            // A slack within its rounding is left out of this selection
            // (and of those after it until the state moves).
            double best = 0.0;
            int p = -1;
            double sp = 0.0;
            m_pushBound = -1.0;
            for (;;) {
                for (int k = 0; k < m; ++k) {
                    if (!(w[k] > 0.0) || m_implied[k] || m_rounding[k])
                        continue;
                    const double sk = s[k];
                    const double v = -w[k] * sk;
                    if (!(v > std::max(best, m_violationTolerance)))
                        continue;
                    if (!slackShows(std::fabs(b[k]) + std::fabs(sk + b[k]), std::fabs(sk)))
                        continue;
                    if (m_bland) {
                        if (!beyondRounding(k, q, A, u, b)) {
                            m_rounding[k] = 1;
                            m_roundingList.push_back(k);
                            continue;
                        }
                        best = v;
                        p = k;
                        sp = sk;
                        break;
                    }
                    best = v;
                    p = k;
                    sp = sk;
                }
                if (m_bland || p < 0 || beyondRounding(p, q, A, u, b))
                    break;
                m_rounding[p] = 1;
                m_roundingList.push_back(p);
                best = 0.0;
                p = -1;
                sp = 0.0;
            }

            int finishCode = 0;
            int finishFailed = -1;
            bool finish = p < 0;
            if (!finish) {
                stepped = true;
                double rise = 0.0;
                const StepEnd end = stepFor(p, sp, q, A, u, w.data(), b, rise);
                if (end == StepEnd::MetByTheActive) {
                    // No contradiction: p sits out the selection until an
                    // active constraint leaves, and costs no step.
                    m_implied[p] = 1;
                    m_impliedList.push_back(p);
                } else if (end == StepEnd::Contradicts) {
                    finish = true;
                    finishCode = -p;
                    finishFailed = p;
                } else {
                    circles.rise(rise);
                    releaseRounding();
                    if (finalPass > 0)
                        toResolve = true;
                    if (++iteration > limit) {
                        ended = true;
                        result = 1;
                        break;
                    }
                    if (circles.metAtTheSameHeight(A, q)) {
                        // Back at a set of active constraints met before,
                        // with no rise since: a circle.
                        if (m_bland) {
                            finish = true;
                            finishCode = 2;
                        } else {
                            m_bland = true;
                            circles.clear();
                            circles.keep(A, q);
                        }
                    }
                }
            }

            if (finish) {
                ++finalPass;
                result = finishCode;
                failedP = finishFailed;
                // Nothing violated right after a re-solve (a warm start
                // whose active set still fits): the final pass would re-solve
                // to the same state and find the same (its slacks through x
                // differ only in rounding).
                if (finishCode == 0 && !stepped)
                    finalPass = 2;
                if (finalPass >= 2)
                    ended = true;
                else
                    toResolve = true;
            }
        }
        if (ended)
            break;
    }
    if (!xFormed || stepped)
        formSolution(q, A, u, x);
    qio = q;
    m_lastList.assign(A, A + q);
    m_stateValid = true;
    // The state a warm start would continue is kept unless it outgrows F
    // (large active sets, as in the dual formulation, where nearly every
    // bound is active): then the memory goes back at once.
    int64_t flexElements = 0;
    for (int s : m_sizes)
        flexElements += int64_t(s) * s;
    if (int64_t(q) * (int64_t(m) + q) > flexElements) {
        forgetState();
        m_cap = 0;
        m_G.reset();
        m_R.reset();
    }
    if (failedOut)
        *failedOut = failedP;
    if (iterOut)
        *iterOut = static_cast<int>(std::min<int64_t>(iteration - 1 + entered, std::numeric_limits<int>::max()));
    return result;
}
