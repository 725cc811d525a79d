#include "kyTriangleGram.h"

#include "kyBlockCholesky.h"
#include "kyGemmKernel.h"
#include "kySolveStop.h"

#include <omp.h>

#include <algorithm>
#include <memory>

namespace {

using kygemm::MR;
using kygemm::NR;

// The tiling that fixes the summing order, gramOfLowerTriangle's own:
// X(i, j), i <= j, is the sum over slices of KC rows of M (from row 0 on) of
// the slice's sum, which is the sum of its parts of KSUB rows, each part one
// run of the product kernel over the rows from the part's first row that
// can be non-zero in both columns. T is the order of the tiles of X.
const int64_t T = kGramTile;
const int64_t KC = kGramDepth;
const int64_t KSUB = kGramSub;

// Below this many multiply-adds in all, the product runs on the calling
// thread (a team costs tens of microseconds to wake).
const double kTeamWork = 8e6;

// Blocks above this order keep every thread busy on their own: they are
// computed one after the other by the one-block product, whose slices of M,
// packed once for all tiles, are read from the cache where the tasks here
// would read the rows of M again for every column of tiles. The one-block
// product also serves a single thread.
const int64_t kLargeOrder = 3000;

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
    // The rows of the current slice in the columns of tile J (b) and of the
    // current tile I (a), packed for the product kernel: strip js holds NR
    // columns, strip is MR, row after row (entries right of the diagonal
    // and past the block are zero).
    double b[T / NR][KC * NR];
    double a[T / MR][KC * MR];
    // The product of one part, and the sums of the task's tiles.
    double part[T * T];
    double sums[kTilesPerTask * T * T];
};

// Rows l0 .. l1 - 1 (l0 >= the slice's first row kb) in columns c0 ..
// c0 + w * strips - 1 into strips of w columns, row l at (l - kb) * w.
void packPanel(const double* const* rows, int64_t kb, int64_t l0, int64_t l1, int64_t c0,
               int64_t w, int64_t strips, double* dst, int64_t stripStride)
{
    for (int64_t l = l0; l < l1; ++l) {
        const double* src = rows[l];
        for (int64_t st = 0; st < strips; ++st) {
            const int64_t c = c0 + st * w;
            double* d = dst + st * stripStride + (l - kb) * w;
            if (c + w - 1 <= l) {
                std::copy(src + c, src + c + w, d);
            } else {
                // Columns c .. l, zero after.
                const int64_t lim = std::max<int64_t>(0, l - c + 1);
                for (int64_t j = 0; j < lim; ++j)
                    d[j] = src[c + j];
                std::fill(d + lim, d + w, 0.0);
            }
        }
    }
}

// The tiles of one task: their upper entries, and the mirror of them.
void computeTask(const kyTriangleGram::Block& blk, const Task& task,
                 kygemm::PackedKernelFn kern, Scratch& w)
{
    const int64_t s = blk.s;
    const double* const* rows = blk.rows;
    const int64_t J = task.J;
    const int64_t J0 = J * T;
    const int64_t nj = std::min(T, s - J0);
    const int64_t stripsJ = (nj + NR - 1) / NR;
    double cbuf[MR * NR];
    bool firstSlice = true;
    for (int64_t kb = (J0 / KC) * KC; kb < s; kb += KC) {
        const int64_t kc = std::min(KC, s - kb);
        const int64_t sub0 = J0 > kb ? (J0 - kb) / KSUB : 0;
        const int64_t subs = (kc + KSUB - 1) / KSUB;
        // Rows before J0 add nothing to these tiles: they are not packed.
        const int64_t l0 = std::max(kb, J0);
        packPanel(rows, kb, l0, kb + kc, J0, NR, stripsJ, w.b[0], KC * NR);
        for (int64_t I = task.I0; I < task.I1; ++I) {
            const int64_t I0 = I * T;
            const int64_t ni = std::min(T, s - I0);
            const bool diagonal = I == J;
            const int64_t stripsI = (ni + MR - 1) / MR;
            packPanel(rows, kb, l0, kb + kc, I0, MR, stripsI, w.a[0], KC * MR);
            for (int64_t ss = sub0; ss < subs; ++ss) {
                const int64_t k0 = kb + ss * KSUB;
                const int64_t k1 = k0 + std::min(KSUB, kc - ss * KSUB);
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
                            kern(k1 - k, w.a[is] + (k - kb) * MR, w.b[js] + (k - kb) * NR, cbuf);
                        else
                            std::fill(cbuf, cbuf + MR * NR, 0.0);
                        kygemm::storeOrAddTile(cbuf, w.part + is * MR * T + js * NR, T, ss == sub0);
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

void kyTriangleGram::compute(const std::vector<Block>& blocks, int threads, kyStopFlag* stop)
{
    const int team = std::max(1, threads);
    std::vector<char> alone(blocks.size(), 0);
    for (size_t k = 0; k < blocks.size(); ++k) {
        const Block& b = blocks[k];
        if (b.s > 0 && (team == 1 || b.s > kLargeOrder)) {
            alone[k] = 1;
            if (stop && stop->check())
                continue;
            // With the given team (the product takes the current count).
            const int previous = omp_get_max_threads();
            if (previous != team)
                omp_set_num_threads(team);
            gramOfLowerTriangle(b.s, b.rows, b.X, b.ldx, stop);
            if (previous != team)
                omp_set_num_threads(previous);
        }
    }
    // The tasks from the most work to the least.
    std::vector<Task> tasks;
    for (size_t k = 0; k < blocks.size(); ++k) {
        if (alone[k])
            continue;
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
    const kygemm::PackedKernelFn kern = kygemm::packedKernel();
    const int64_t count = static_cast<int64_t>(tasks.size());
#pragma omp parallel num_threads(team) if (team > 1)
    {
        // Kept by each thread from one call to the next.
        thread_local std::unique_ptr<Scratch> kept;
        if (!kept)
            kept.reset(new Scratch);
#pragma omp for schedule(dynamic, 1)
        for (int64_t t = 0; t < count; ++t) {
            if (stop && stop->raised())
                continue;
            computeTask(blocks[tasks[t].block], tasks[t], kern, *kept);
            // The thread that runs the solve keeps its window current
            // between tasks (nothing on the other threads).
            kySolveStop::pulse();
            if (stop)
                stop->check();
        }
    }
}
