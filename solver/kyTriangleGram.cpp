#include "kyTriangleGram.h"

#include "kyGemmKernel.h"

#include <omp.h>

#include <algorithm>
#include <memory>

namespace {

using kygemm::MR;
using kygemm::NR;

// The tiling that fixes the summing order (the same as gramOfLowerTriangle):
// X(i, j), i <= j, is the sum over slices of KC rows of M (from row 0 on) of
// the slice's sum, which is the sum of its parts of KSUB rows, each part one
// run of the product kernel over the rows from the part's first row that
// can be non-zero in both columns. T is the order of the tiles of X.
const int64_t T = 64;
const int64_t KC = 256;
const int64_t KSUB = 128;
const int64_t kSubsPerSlice = KC / KSUB;

// Below this many multiply-adds in all, the product runs on the calling
// thread (a team costs tens of microseconds to wake).
const double kTeamWork = 8e6;

// Tiles of X handled by one task: (I0 .. I1 - 1, J) of one block. They read
// the same rows of M in the columns of tile J, which stay in the cache from
// one tile to the next.
const int64_t kTilesPerTask = 4;

struct Task {
    int block;
    int64_t J, I0, I1;
    double cost;
};

// Working memory of one thread for one task.
struct Scratch {
    // Tile (J, J) of M with zeros above the diagonal (rows J0 .. J0 + T - 1
    // hold no entries right of the diagonal: those columns are read here).
    double diag[T * T];
    // The product of one part, and the sums of the task's tiles.
    double part[T * T];
    double sums[kTilesPerTask * T * T];
    // Row pointers of the kernel's operands for the parts of a slice: the
    // strips of tile J (b) and of the current tile I (a).
    const double* b[kSubsPerSlice][T / NR][KSUB];
    const double* a[T / MR][KSUB];
};

// The tiles of one task: their upper entries, and the mirror of them.
void computeTask(const kyTriangleGram::Block& blk, const Task& task, kygemm::RowsKernelFn kern,
                 Scratch& w)
{
    const int64_t s = blk.s;
    const double* const* rows = blk.rows;
    const int64_t J = task.J;
    const int64_t J0 = J * T;
    const int64_t nj = std::min(T, s - J0);
    const int64_t stripsJ = (nj + NR - 1) / NR;
    // Row r of tile (J, J), columns 0 .. T - 1 (zero right of the diagonal
    // and past the block).
    for (int64_t r = 0; r < nj; ++r) {
        const double* src = rows[J0 + r] + J0;
        double* d = w.diag + r * T;
        for (int64_t c = 0; c <= r; ++c)
            d[c] = src[c];
        std::fill(d + r + 1, d + T, 0.0);
    }
    // Row l as seen from column c0 of tile J: the masked copy inside the
    // diagonal tile, the factor's own row below it.
    auto fromJ = [&](int64_t l, int64_t c0) -> const double* {
        return l < J0 + nj ? w.diag + (l - J0) * T + (c0 - J0) : rows[l] + c0;
    };
    double cbuf[MR * NR];
    bool firstSlice = true;
    for (int64_t kb = (J0 / KC) * KC; kb < s; kb += KC) {
        const int64_t kc = std::min(KC, s - kb);
        const int64_t sub0 = J0 > kb ? (J0 - kb) / KSUB : 0;
        const int64_t subs = (kc + KSUB - 1) / KSUB;
        for (int64_t ss = sub0; ss < subs; ++ss) {
            const int64_t k0 = kb + ss * KSUB;
            const int64_t k1 = k0 + std::min(KSUB, kc - ss * KSUB);
            for (int64_t js = 0; js < stripsJ; ++js) {
                const int64_t c0 = J0 + js * NR;
                for (int64_t l = std::max(k0, c0); l < k1; ++l)
                    w.b[ss][js][l - k0] = fromJ(l, c0);
            }
        }
        for (int64_t I = task.I0; I < task.I1; ++I) {
            const int64_t I0 = I * T;
            const int64_t ni = std::min(T, s - I0);
            const bool diagonal = I == J;
            const int64_t stripsI = (ni + MR - 1) / MR;
            for (int64_t ss = sub0; ss < subs; ++ss) {
                const int64_t k0 = kb + ss * KSUB;
                const int64_t k1 = k0 + std::min(KSUB, kc - ss * KSUB);
                for (int64_t is = 0; is < stripsI; ++is) {
                    const int64_t pRow = I0 + is * MR;
                    const int64_t from = std::max(k0, pRow);
                    if (from >= k1)
                        continue;
                    // Off the diagonal tile the strip's columns lie left of
                    // every row read (rows from J0 on): the rows themselves.
                    if (diagonal)
                        for (int64_t l = from; l < k1; ++l)
                            w.a[is][l - k0] = fromJ(l, pRow);
                    else
                        for (int64_t l = from; l < k1; ++l)
                            w.a[is][l - k0] = rows[l] + pRow;
                }
                // The rows of the next part of this tile (or of the next
                // tile) are brought into the cache meanwhile: their strides
                // follow no pattern the processor would recognise.
                {
                    const int64_t nk0 = ss + 1 < subs ? k1 : (I + 1 < task.I1 ? k0 - (ss - sub0) * KSUB : s);
                    const int64_t nI0 = ss + 1 < subs ? I0 : I0 + T;
                    const int64_t nk1 = std::min(nk0 + KSUB, s);
                    if (nI0 + T <= J0)
                        for (int64_t l = nk0; l < nk1; ++l)
                            for (int64_t c = 0; c < T + 8; c += 8)
                                __builtin_prefetch(rows[l] + nI0 + c, 0, 2);
                }
                for (int64_t js = 0; js < stripsJ; ++js) {
                    const int64_t qRow = J0 + js * NR;
                    for (int64_t is = 0; is < stripsI; ++is) {
                        // Strips wholly below the diagonal are not needed.
                        if (diagonal && is * MR > js * NR + NR - 1)
                            break;
                        const int64_t pRow = I0 + is * MR;
                        // Rows before either strip's first column add exact
                        // zeros to the kernel's sums: they are left out.
                        const int64_t k = std::max(k0, std::max(pRow, qRow));
                        if (k < k1)
                            kern(k1 - k, &w.a[is][k - k0], &w.b[ss][js][k - k0], cbuf);
                        else
                            std::fill(cbuf, cbuf + MR * NR, 0.0);
                        for (int r = 0; r < MR; ++r) {
                            double* cr = w.part + (is * MR + r) * T + js * NR;
                            const double* br = cbuf + r * NR;
                            if (ss == sub0)
                                std::copy(br, br + NR, cr);
                            else
                                for (int c = 0; c < NR; ++c)
                                    cr[c] += br[c];
                        }
                    }
                }
            }
            // The tile's first slice sets it, the later ones add.
            double* x = w.sums + (I - task.I0) * T * T;
            for (int64_t i = 0; i < ni; ++i) {
                double* xr = x + i * T;
                const double* cr = w.part + i * T;
                const int64_t j0 = diagonal ? i : 0;
                if (firstSlice)
                    std::copy(cr + j0, cr + nj, xr + j0);
                else
                    for (int64_t j = j0; j < nj; ++j)
                        xr[j] += cr[j];
            }
        }
        firstSlice = false;
    }
    double* X = blk.X;
    const int64_t ldx = blk.ldx;
    for (int64_t I = task.I0; I < task.I1; ++I) {
        const int64_t I0 = I * T;
        const int64_t ni = std::min(T, s - I0);
        const bool diagonal = I == J;
        const double* x = w.sums + (I - task.I0) * T * T;
        for (int64_t i = 0; i < ni; ++i) {
            const int64_t j0 = diagonal ? i : 0;
            std::copy(x + i * T + j0, x + i * T + nj, X + (I0 + i) * ldx + J0 + j0);
        }
        for (int64_t j = 0; j < nj; ++j) {
            double* xr = X + (J0 + j) * ldx + I0;
            const int64_t iend = diagonal ? j : ni;
            for (int64_t i = 0; i < iend; ++i)
                xr[i] = x[i * T + j];
        }
    }
}

double workOf(const std::vector<kyTriangleGram::Block>& blocks)
{
    double w = 0.0;
    for (const kyTriangleGram::Block& b : blocks)
        if (b.s > 0)
            w += double(b.s) * double(b.s) * double(b.s) / 6.0;
    return w;
}

} // namespace

int kyTriangleGram::teamFor(const std::vector<Block>& blocks)
{
    if (omp_in_parallel() || workOf(blocks) < kTeamWork)
        return 1;
    return omp_get_max_threads();
}

void kyTriangleGram::compute(const std::vector<Block>& blocks, int threads)
{
    // The tasks from the most work to the least.
    std::vector<Task> tasks;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const int64_t s = blocks[k].s;
        const int64_t nt = s > 0 ? (s + T - 1) / T : 0;
        for (int64_t J = 0; J < nt; ++J)
            for (int64_t I = 0; I <= J; I += kTilesPerTask) {
                const int64_t I1 = std::min(I + kTilesPerTask, J + 1);
                const double tiles = double(I1 - I) - (I1 == J + 1 ? 0.5 : 0.0);
                tasks.push_back({static_cast<int>(k), J, I, I1, double(s - J * T) * tiles});
            }
    }
    if (tasks.empty())
        return;
    std::stable_sort(tasks.begin(), tasks.end(),
                     [](const Task& x, const Task& y) { return x.cost > y.cost; });
    const kygemm::RowsKernelFn kern = kygemm::rowsKernel();
    const int64_t count = static_cast<int64_t>(tasks.size());
    const int team = std::max(1, threads);
#pragma omp parallel num_threads(team) if (team > 1)
    {
        // Kept by each thread from one call to the next.
        thread_local std::unique_ptr<Scratch> kept;
        if (!kept)
            kept.reset(new Scratch);
#pragma omp for schedule(dynamic, 1)
        for (int64_t t = 0; t < count; ++t)
            computeTask(blocks[tasks[t].block], tasks[t], kern, *kept);
    }
}
