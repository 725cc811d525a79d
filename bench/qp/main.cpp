// Benchmark of the dense factorisation and of the contact QP solvers.
//
//   bench_qp --cholesky [--sizes 1000,2000,4000] [--threads N]
//       blockCholesky, inverseFactor and inverseFromInverseFactor against
//       LAPACK dpotrf, dtrtri and dlauum
//       (OpenBLAS) on the same SPD matrix, at one thread and at N threads:
//       one JSON line per size and thread count.
//   bench_qp FILE... [--method asm|ipm|gpm|lm] [--form primal|dual|relative]
//            [--threads N] [--warm] [--repeat R] [--peers PEERS.jsonl]
//            [--compare-threads] [--variants FILE.cqv]...
//       solves each CQP1 problem FILE and prints one JSON line: the first
//       solve (factorizeBlocks and the active-set solve, from the blocks in
//       memory) against the bare factorisation kernels and dpotrf, and the
//       first of them as in a fresh process (fresh_*: no large arrays kept
//       from earlier ones), with its peak memory over the bytes of the
//       blocks; with --peers the ratio of the
//       fastest peer of a solve_peers.py result file of the same problem
//       (t_total, which includes the peer's own factorisation) to the first
//       solve; with --compare-threads the same at one thread; with --warm
//       one added fastener load re-solved warm and checked against a cold
//       solve of the same loaded problem (the ratio compares the two); with
//       --variants the chain of right-hand sides of a CQV1 file, each
//       re-solved warm from the previous one and checked against its cold
//       solve. Several files: a last line with the growth exponent.
//   bench_qp --generate N [--plates P] [--seed S] --out FILE
//       writes a stacked-plate contact problem of about N unknowns (CQP1).
//
// Times are medians of the repeated runs; every figure comes with its
// reference measured in the same run (factor_over_kernel: the median over
// the runs of factorizeBlocks over the bare kernels timed just before it). Unless OMP_WAIT_POLICY is set, the
// program runs with the passive OpenMP wait policy.

#include "../kyBenchRestart.h"
#include "common/kyPromptService.h"
#include "solver/kyActiveSetKernels.h"
#include "solver/kyLemkeSolver.h"
#include "solver/kyBlockCholesky.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kyThreadBudget.h"

#include <QTemporaryDir>

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

extern "C" {
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dtrtri_(const char* uplo, const char* diag, const int* n, double* a, const int* lda,
             int* info);
void dlauum_(const char* uplo, const int* n, double* a, const int* lda, int* info);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
void openblas_set_num_threads(int num_threads);
char* openblas_get_corename(void);
char* openblas_get_config(void);
}

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void setThreads(int t)
{
    omp_set_num_threads(t);
    openblas_set_num_threads(t);
}

// ---- Problem files -----------------------------------------------------

struct Problem {
    int64_t n = 0;
    std::vector<int> sizes;
    std::vector<std::vector<double>> blocks;  // row-major, full symmetric
    std::vector<double> f;
    kyPairList pairs;
    std::vector<double> b;
};

bool fail(const std::string& text)
{
    fprintf(stderr, "bench_qp: %s\n", text.c_str());
    return false;
}

bool readCqp(const std::string& path, Problem& p)
{
    FILE* fh = fopen(path.c_str(), "rb");
    if (!fh)
        return fail("cannot open " + path);
    fseek(fh, 0, SEEK_END);
    const int64_t fileSize = ftell(fh);
    fseek(fh, 0, SEEK_SET);
    char magic[4];
    int32_t version = 0;
    int64_t n = 0, nb = 0, m = 0;
    bool ok = fread(magic, 1, 4, fh) == 4 && fread(&version, 4, 1, fh) == 1
              && fread(&n, 8, 1, fh) == 1 && fread(&nb, 8, 1, fh) == 1 && fread(&m, 8, 1, fh) == 1;
    if (!ok || memcmp(magic, "CQP1", 4) != 0 || version != 1) {
        fclose(fh);
        return fail(path + ": not a CQP1 file");
    }
    // Every count is bounded by what the file can hold.
    if (n <= 0 || n > 200000 || nb <= 0 || nb > n || m < 0 || m > fileSize / 24) {
        fclose(fh);
        return fail(path + ": counts out of range");
    }
    std::vector<int64_t> sizes(static_cast<size_t>(nb));
    if (fread(sizes.data(), 8, nb, fh) != static_cast<size_t>(nb)) {
        fclose(fh);
        return fail(path + ": short file");
    }
    int64_t sum = 0, sq = 0;
    for (int64_t s : sizes) {
        if (s <= 0 || s > n) {
            fclose(fh);
            return fail(path + ": block size out of range");
        }
        sum += s;
        sq += s * s;
    }
    if (sum != n || fileSize != 32 + 8 * nb + 8 * sq + 8 * n + 24 * m) {
        fclose(fh);
        return fail(path + ": sizes do not match the file length");
    }
    p.n = n;
    p.sizes.assign(sizes.begin(), sizes.end());
    p.blocks.clear();
    for (int64_t s : sizes) {
        std::vector<double> colMajor(static_cast<size_t>(s * s)), rowMajor(static_cast<size_t>(s * s));
        if (fread(colMajor.data(), 8, s * s, fh) != static_cast<size_t>(s * s)) {
            fclose(fh);
            return fail(path + ": short file");
        }
        for (int64_t i = 0; i < s; ++i)
            for (int64_t j = 0; j < s; ++j)
                rowMajor[i * s + j] = colMajor[j * s + i];
        p.blocks.push_back(std::move(rowMajor));
    }
    p.f.resize(static_cast<size_t>(n));
    std::vector<int64_t> I(static_cast<size_t>(m)), J(static_cast<size_t>(m));
    p.b.resize(static_cast<size_t>(m));
    ok = fread(p.f.data(), 8, n, fh) == static_cast<size_t>(n)
         && fread(I.data(), 8, m, fh) == static_cast<size_t>(m)
         && fread(J.data(), 8, m, fh) == static_cast<size_t>(m)
         && fread(p.b.data(), 8, m, fh) == static_cast<size_t>(m);
    fclose(fh);
    if (!ok)
        return fail(path + ": short file");
    p.pairs.resize(static_cast<size_t>(m));
    for (int64_t k = 0; k < m; ++k) {
        if (I[k] < -1 || I[k] >= n || J[k] < -1 || J[k] >= n || (I[k] < 0 && J[k] < 0))
            return fail(path + ": constraint index out of range");
        p.pairs[k] = {static_cast<int>(I[k]), static_cast<int>(J[k])};
    }
    return true;
}

bool writeCqp(const std::string& path, const Problem& p)
{
    FILE* fh = fopen(path.c_str(), "wb");
    if (!fh)
        return fail("cannot write " + path);
    const int32_t version = 1;
    const int64_t nb = static_cast<int64_t>(p.sizes.size()), m = static_cast<int64_t>(p.pairs.size());
    fwrite("CQP1", 1, 4, fh);
    fwrite(&version, 4, 1, fh);
    fwrite(&p.n, 8, 1, fh);
    fwrite(&nb, 8, 1, fh);
    fwrite(&m, 8, 1, fh);
    for (int s : p.sizes) {
        const int64_t s64 = s;
        fwrite(&s64, 8, 1, fh);
    }
    for (size_t bI = 0; bI < p.blocks.size(); ++bI) {
        const int64_t s = p.sizes[bI];
        std::vector<double> colMajor(static_cast<size_t>(s * s));
        for (int64_t i = 0; i < s; ++i)
            for (int64_t j = 0; j < s; ++j)
                colMajor[j * s + i] = p.blocks[bI][i * s + j];
        fwrite(colMajor.data(), 8, s * s, fh);
    }
    fwrite(p.f.data(), 8, p.n, fh);
    for (const kyConstraintPair& pr : p.pairs) {
        const int64_t v = pr.first;
        fwrite(&v, 8, 1, fh);
    }
    for (const kyConstraintPair& pr : p.pairs) {
        const int64_t v = pr.second;
        fwrite(&v, 8, 1, fh);
    }
    fwrite(p.b.data(), 8, m, fh);
    return fclose(fh) == 0;
}

// ---- Built-in generator --------------------------------------------------
// Stacked plates on a grid of contact nodes, each with a plate-bending-like
// operator (D/h^2) L'L + foundation + stiff short edges, L the 5-point
// Laplacian with free ends, written directly on the contact grid (the
// python generator condenses a finer grid instead, which makes its blocks
// dense); gap constraints between facing nodes from a smooth random field,
// 5 % fixture rows under the bottom plate, fastener rows and clamps.

void generate(int64_t target, int plates, uint64_t seed, Problem& p)
{
    std::mt19937_64 gen(seed);
    auto uni = [&gen](double lo, double hi) {
        return lo + (hi - lo) * (static_cast<double>(gen() >> 11) / 9007199254740992.0);
    };
    const int64_t nc0 = target / plates;
    int64_t ncx = 1, ncy = nc0;
    double bestScore = 1e300;
    for (int64_t y = 1; y * y <= nc0; ++y)
        if (nc0 % y == 0) {
            const double score = std::fabs(std::log((double(nc0 / y) / y) / 1.6));
            if (score < bestScore) {
                bestScore = score;
                ncx = nc0 / y;
                ncy = y;
            }
        }
    if (double(ncx) / ncy > 6.0) {
        ncy = std::max<int64_t>(1, std::llround(std::sqrt(nc0 / 1.6)));
        ncx = std::max<int64_t>(1, std::llround(double(nc0) / ncy));
    }
    const int64_t nc = ncx * ncy;
    const double h = 10.0, E = 72000.0, nu = 0.33;
    const double thick[3] = {3.0, 2.0, 1.6};
    p.n = nc * plates;
    p.sizes.assign(static_cast<size_t>(plates), static_cast<int>(nc));
    p.blocks.clear();
    for (int pl = 0; pl < plates; ++pl) {
        const double t = (plates > 2 || pl == 0) ? thick[pl % 3] : thick[1];
        const double D = E * t * t * t / (12.0 * (1.0 - nu * nu));
        const double k0 = D / (h * h);
        // Sparse Laplacian rows, then K = k0 L'L + diag.
        std::vector<std::vector<std::pair<int64_t, double>>> Lrows(static_cast<size_t>(nc));
        for (int64_t iy = 0; iy < ncy; ++iy)
            for (int64_t ix = 0; ix < ncx; ++ix) {
                const int64_t id = iy * ncx + ix;
                double diag = 0.0;
                auto add = [&](int64_t jx, int64_t jy) {
                    if (jx < 0 || jx >= ncx || jy < 0 || jy >= ncy)
                        return;
                    Lrows[id].push_back({jy * ncx + jx, 1.0});
                    diag -= 1.0;
                };
                add(ix - 1, iy);
                add(ix + 1, iy);
                add(ix, iy - 1);
                add(ix, iy + 1);
                Lrows[id].push_back({id, diag});
            }
        std::vector<double> K(static_cast<size_t>(nc * nc), 0.0);
        // (L'L)(a, b) = sum over rows r of L(r, a) L(r, b); L is symmetric.
        for (int64_t r = 0; r < nc; ++r)
            for (const auto& ea : Lrows[r])
                for (const auto& eb : Lrows[r])
                    K[ea.first * nc + eb.first] += k0 * ea.second * eb.second;
        for (int64_t iy = 0; iy < ncy; ++iy)
            for (int64_t ix = 0; ix < ncx; ++ix) {
                const int64_t id = iy * ncx + ix;
                K[id * nc + id] += 1e-3 * k0 + ((ix == 0 || ix == ncx - 1) ? 10.0 * k0 : 0.0);
            }
        p.blocks.push_back(std::move(K));
    }
    std::vector<double> F(static_cast<size_t>(p.n), 0.0);
    std::vector<int64_t> fast;
    std::vector<int64_t> rows;
    for (int64_t ry = 2; ry < ncy - 2; ry += 7)
        rows.push_back(ry);
    if (rows.empty())
        rows.push_back(ncy / 2);
    for (int64_t ry : rows)
        for (int64_t ix = 1 + (ry / 7) % 2; ix < ncx - 1; ix += 4)
            fast.push_back(ry * ncx + ix);
    const int64_t top = (plates - 1) * nc;
    for (int64_t node : fast) {
        const double force = uni(200.0, 1000.0);
        F[top + node] -= force;
        F[node] += force;
    }
    const int64_t nclamp = std::max<int64_t>(2, static_cast<int64_t>(fast.size()) / 5);
    for (int64_t c = 0; c < nclamp; ++c)
        F[top + static_cast<int64_t>(uni(0.0, 1.0) * nc)] -= uni(100.0, 400.0);
    p.f.resize(static_cast<size_t>(p.n));
    for (int64_t i = 0; i < p.n; ++i)
        p.f[i] = -F[i];
    p.pairs.clear();
    p.b.clear();
    for (int pl = 0; pl + 1 < plates; ++pl) {
        double kx[6], ky[6], px[6], py[6], amp[6];
        for (int md = 0; md < 6; ++md) {
            kx[md] = uni(0.3, 3.0);
            ky[md] = uni(0.3, 3.0);
            px[md] = uni(0.0, 6.283185307179586);
            py[md] = uni(0.0, 6.283185307179586);
            amp[md] = uni(0.3, 1.0);
        }
        std::vector<double> g(static_cast<size_t>(nc));
        double lo = 1e300, hi = -1e300;
        for (int64_t iy = 0; iy < ncy; ++iy)
            for (int64_t ix = 0; ix < ncx; ++ix) {
                const double xs = ncx > 1 ? double(ix) / (ncx - 1) : 0.0;
                const double ys = ncy > 1 ? double(iy) / (ncy - 1) : 0.0;
                double v = 0.15 * uni(-1.0, 1.0);
                for (int md = 0; md < 6; ++md)
                    v += amp[md] * std::cos(M_PI * kx[md] * xs + px[md])
                         * std::cos(M_PI * ky[md] * ys + py[md]);
                g[iy * ncx + ix] = v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        for (int64_t i = 0; i < nc; ++i) {
            p.pairs.push_back({static_cast<int>((pl + 1) * nc + i), static_cast<int>(pl * nc + i)});
            p.b.push_back(-(g[i] - lo) / (hi - lo));
        }
    }
    const int64_t nfix = std::llround(0.05 * nc);
    std::vector<char> used(static_cast<size_t>(nc), 0);
    for (int64_t c = 0; c < nfix; ++c) {
        int64_t node = static_cast<int64_t>(uni(0.0, 1.0) * nc);
        while (used[node])
            node = (node + 1) % nc;
        used[node] = 1;
    }
    for (int64_t node = 0; node < nc; ++node)
        if (used[node]) {
            p.pairs.push_back({static_cast<int>(node), -1});
            p.b.push_back(-uni(0.0, 0.2));
        }
}

// ---- QP solve ----------------------------------------------------------

void fillProblem(const Problem& src, kyQuadraticProblem& qp)
{
    qp.size = static_cast<int>(src.n);
    qp.partCount = static_cast<int>(src.sizes.size());
    qp.blockSizes = src.sizes;
    for (size_t bI = 0; bI < src.blocks.size(); ++bI) {
        kyDenseMatrix* K = new kyDenseMatrix(src.sizes[bI], src.sizes[bI]);
        K->data = src.blocks[bI];
        qp.blocks.push_back(K);
    }
    qp.loads = src.f;
    qp.solution.assign(static_cast<size_t>(src.n), 0.0);
    qp.pairs = src.pairs;
    qp.gaps = src.b;
    qp.cnum = static_cast<int>(src.pairs.size());
    qp.forces.assign(src.pairs.size(), 0.0);
    qp.activeValues.assign(src.pairs.size(), 0.0);
}

struct Measures {
    double stat = 0, prim = 0, dual = 0, comp = 0;
};

// The optimality measures of the peers' script.
Measures measures(const kyQuadraticProblem& qp)
{
    Measures r;
    const int64_t n = qp.size;
    std::vector<double> g(qp.loads.begin(), qp.loads.end());
    int64_t o = 0;
    for (size_t bI = 0; bI < qp.blocks.size(); ++bI) {
        const int64_t s = qp.blockSizes[bI];
        for (int64_t i = 0; i < s; ++i) {
            double sum = 0.0;
            for (int64_t j = 0; j < s; ++j)
                sum += qp.blocks[bI]->data[i * s + j] * qp.solution[o + j];
            g[o + i] += sum;
        }
        o += s;
    }
    double fmax = 1.0;
    for (int64_t i = 0; i < n; ++i)
        fmax = std::max(fmax, std::fabs(qp.loads[i]));
    for (int k = 0; k < qp.cnum; ++k) {
        const kyConstraintPair& pr = qp.pairs[k];
        const double u = qp.forces[k];
        double nx = 0.0;
        if (pr.first >= 0) {
            g[pr.first] -= u;
            nx += qp.solution[pr.first];
        }
        if (pr.second >= 0) {
            g[pr.second] += u;
            nx -= qp.solution[pr.second];
        }
        const double s = nx - qp.gaps[k];
        r.prim = std::max(r.prim, -s);
        r.dual = std::max(r.dual, -u);
        r.comp = std::max(r.comp, std::fabs(u * s));
    }
    for (int64_t i = 0; i < n; ++i)
        r.stat = std::max(r.stat, std::fabs(g[i]) / fmax);
    return r;
}

// OpenBLAS's threads keep spinning for a while after a call, and our
// kernels size their teams by the threads running at that moment: before a
// measurement of ours, wait (at most half a second) until they have gone to
// sleep, so that the reference does not take our cores.
// Keeps t threads busy for about two milliseconds: processors left idle
// (as letReferenceThreadsSleep leaves them) take long to wake on some
// systems (virtual machines), and the reference kernels, timed right after
// ours, always find them awake.
void wakeProcessors(int t)
{
#pragma omp parallel num_threads(t)
    {
        const double until = now() + 0.002;
        while (now() < until) {
        }
    }
}

void letReferenceThreadsSleep()
{
    const double until = now() + 0.5;
    while (now() < until) {
        FILE* f = fopen("/proc/loadavg", "r");
        if (!f)
            return;
        double l1 = 0.0, l5 = 0.0, l15 = 0.0;
        long running = 0, total = 0;
        const int got = fscanf(f, "%lf %lf %lf %ld/%ld", &l1, &l5, &l15, &running, &total);
        fclose(f);
        if (got != 5 || running <= 1)
            return;
        usleep(10000);
    }
}

// OpenBLAS's own threads, woken as wakeProcessors wakes ours: a product
// large enough for t threads, on t threads.
void wakeReference(int t)
{
    openblas_set_num_threads(t);
    static std::vector<double> a(384 * 384, 1.0), c(384 * 384, 0.0);
    const int k = 384;
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &k, &k, &k, &one, a.data(), &k, a.data(), &k, &zero, c.data(), &k);
}

// The comparison with LAPACK is like for like: OpenBLAS runs its own choice
// of kernel (the environment's core-type override is dropped at start, see
// kyBenchRestartPassive), on as many threads as our kernel's team takes at
// that moment, woken just before it as ours are, and in the faster of its
// two triangle variants (both are timed; the array is symmetric, so "U" and
// "L" factor the same matrix).
struct LapackTimes {
    double seconds = 0.0;
    char uplo = 'U';
};

LapackTimes fasterVariant(const std::vector<double>& upper, const std::vector<double>& lower)
{
    const double u = median(upper), l = median(lower);
    return l < u ? LapackTimes{l, 'L'} : LapackTimes{u, 'U'};
}

// dpotrf of every block of the problem, the team as our factorisation's.
LapackTimes potrfSeconds(const Problem& p, int repeat)
{
    double flops = 0.0;
    for (int s : p.sizes)
        flops += double(s) * s * s / 3.0;
    std::vector<double> times[2];
    for (int r = 0; r <= repeat; ++r) {
        const int team = kyThreadBudget::forWork(flops);
        for (int v = 0; v < 2; ++v) {
            std::vector<std::vector<double>> copies = p.blocks;
            wakeReference(team);
            const double t0 = now();
            for (size_t bI = 0; bI < copies.size(); ++bI) {
                const int s = p.sizes[bI];
                int info = 0;
                dpotrf_(v == 0 ? "U" : "L", &s, copies[bI].data(), &s, &info);
            }
            // The first round warms both up and is not counted.
            if (r > 0)
                times[v].push_back(now() - t0);
        }
        letReferenceThreadsSleep();
    }
    return fasterVariant(times[0], times[1]);
}

// The fastest peer of a solve_peers.py result file (by t_total) on the
// problem file of the same name, or none.
bool bestPeer(const std::string& path, const std::string& problem, std::string& name,
              double& seconds)
{
    const std::string base = problem.substr(problem.find_last_of('/') + 1);
    const std::string key = "\"problem\": \"" + base + "\"";
    FILE* fh = fopen(path.c_str(), "r");
    if (!fh)
        return false;
    char line[8192];
    bool found = false;
    while (fgets(line, sizeof line, fh)) {
        const std::string s = line;
        if (s.find(key) == std::string::npos)
            continue;
        const size_t sp = s.find("\"solver\": \"");
        const size_t tp = s.find("\"t_total\": ");
        if (sp == std::string::npos || tp == std::string::npos)
            continue;
        const size_t a = sp + 11;
        const std::string solver = s.substr(a, s.find('"', a) - a);
        const double t = strtod(s.c_str() + tp + 11, nullptr);
        if (t > 0.0 && (!found || t < seconds)) {
            found = true;
            name = solver;
            seconds = t;
        }
    }
    fclose(fh);
    return found;
}

struct Timed {
    double seconds = 0.0;
    int status = 0;
    double residual = 0.0;
    double maxDiff = 0.0;
    int active = 0;
};

// Every method and formulation of one problem file, or only the combination
// "METHOD/FORM" named by only (the active-set primal solve always runs: it is
// the reference of the ratios).
int runAll(const std::string& file, int threads, int repeat, const std::set<std::string>& skip,
           const std::string& only)
{
    Problem prob;
    if (!readCqp(file, prob))
        return 2;
    setThreads(threads);
    kyQuadraticProblem P;
    fillProblem(prob, P);
    P.netIndex = 0;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 2;
    const QString dir = tmp.path();
    P.matrixFile = dir + "/";
    double t0 = now();
    if (P.factorizeBlocks(dir + "/_init_chol_0_", dir + "/_init_ichol_0_") != 0) {
        fprintf(stderr, "bench_qpall: the operator is not positive definite\n");
        return 2;
    }
    const double factorSeconds = now() - t0;
    const std::vector<double> loads0 = P.loads;

    t0 = now();
    std::vector<kyDenseMatrix*> flex;
    for (size_t b = 0; b < P.blocks.size(); ++b) {
        const int s = P.blockSizes[b];
        kyDenseMatrix* F = new kyDenseMatrix(s, s);
        invertSpdMatrix(s, *P.blocks[b], *F);
        flex.push_back(F);
    }
    const double flexSeconds = now() - t0;
    t0 = now();
    std::unique_ptr<kyQuadraticProblem> D(P.createDualProblem(flex));
    const double dualSeconds = now() - t0;
    const bool wantRelative = !skip.count("relative")
        && (only.empty() || only.find("/relative") != std::string::npos);
    std::unique_ptr<kyQuadraticProblem> R;
    double relativeSeconds = 0.0;
    bool relativeReady = false;
    if (wantRelative) {
        R.reset(P.createRelativeProblem(D.get()));
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        t0 = now();
        relativeReady = P.buildRelativeMatrix(R.get(), D.get());
        relativeSeconds = now() - t0;
        setThreads(threads);
    }
    if (only.empty())
        printf("{\"file\":\"%s\",\"n\":%d,\"m\":%d,\"blocks\":%d,\"threads\":%d,"
           "\"factor_seconds\":%.4f,\"flexibility_seconds\":%.4f,\"dual_build_seconds\":%.4f,"
           "\"relative_build_seconds\":%.4f,\"relative_ready\":%s}\n",
           file.c_str(), P.size, P.cnum, (int)P.blocks.size(), threads, factorSeconds,
           flexSeconds, dualSeconds, relativeSeconds, relativeReady ? "true" : "false");
    fflush(stdout);

    std::vector<double> reference;
    double asmSeconds = 0.0;
    const char* forms[] = {"primal", "dual", "relative"};
    const char* methods[] = {"asm", "gpm", "ipm", "lm"};
    for (int f = 0; f < 3; ++f) {
        kyQuadraticProblem* X = f == 0 ? &P : (f == 1 ? D.get() : R.get());
        if (!X || (f == 2 && !relativeReady) || skip.count(forms[f]))
            continue;
        if (f == 1 && !X->loadCachedMatrices())
            continue;
        for (int mth = 0; mth < 4; ++mth) {
            const std::string key = std::string(methods[mth]) + "/" + forms[f];
            if (skip.count(methods[mth]) || skip.count(key))
                continue;
            const bool reference0 = f == 0 && mth == 0;
            if (!only.empty() && key != only && !reference0)
                continue;
            if (mth == 3 && f != 1)
                continue;  // Lemke takes the dual problem only
            if (mth == 2 && f == 0 && P.partCount > 1)
                continue;  // the interior point takes one part only
            std::vector<double> times;
            Timed out;
            for (int r = 0; r < repeat; ++r) {
                P.loads = loads0;
                std::fill(P.solution.begin(), P.solution.end(), 0.0);
                if (f == 0 || f == 2)
                    X->loadFactors();
                else
                    X->loadFactors();
                if (f > 0)
                    X->computeRelativeGaps(P.loads, P.gaps);
                X->status = 0;
                X->activeSet.clear();
                std::fill(X->solution.begin(), X->solution.end(), 0.0);
                const double s = now();
                switch (mth) {
                case 0: X->solveAsm(&P, D.get(), false); break;
                case 1: X->solveGpm(&P, D.get(), X->pairs, P.pairs, X->gaps, P.gaps, 0); break;
                case 2: X->solveIpm(&P, D.get()); break;
                case 3: X->solveLemke(&P, D.get()); break;
                }
                times.push_back(now() - s);
            }
            out.seconds = median(times);
            out.status = X->status;
            out.residual = P.computeResidual(P.pairs, P.gaps, P.solution, &X->forces, 0);
            int active = 0;
            for (double u : X->forces)
                if (u > 1e-9)
                    ++active;
            out.active = active;
            if (f == 0 && mth == 0) {
                reference = P.solution;
                asmSeconds = out.seconds;
            }
            double diff = 0.0, scale = 1.0;
            for (size_t i = 0; i < reference.size(); ++i) {
                diff = std::max(diff, std::fabs(P.solution[i] - reference[i]));
                scale = std::max(scale, std::fabs(reference[i]));
            }
            if (!only.empty() && key != only)
                continue;
            printf("{\"file\":\"%s\",\"n\":%d,\"m\":%d,\"method\":\"%s\",\"form\":\"%s\","
                   "\"threads\":%d,\"seconds\":%.6f,\"ratio_to_asm_primal\":%.3f,"
                   "\"residual\":%.3e,\"max_rel_diff_to_asm\":%.3e,\"active\":%d,\"status\":%d}\n",
                   file.c_str(), P.size, P.cnum, methods[mth], forms[f], threads, out.seconds,
                   asmSeconds > 0 ? out.seconds / asmSeconds : 0.0, out.residual, diff / scale,
                   out.active, out.status);
            fflush(stdout);
        }
        if (f == 1)
            X->clearMatrices();
    }
    return 0;
}

// ---- Memory --------------------------------------------------------------

// Resident and peak resident bytes of this process (/proc/self/status).
int64_t statusBytes(const char* key)
{
    FILE* fh = fopen("/proc/self/status", "r");
    if (!fh)
        return -1;
    char line[256];
    int64_t kb = -1;
    const size_t len = strlen(key);
    while (fgets(line, sizeof line, fh))
        if (strncmp(line, key, len) == 0) {
            kb = atoll(line + len);
            break;
        }
    fclose(fh);
    return kb < 0 ? -1 : kb * 1024;
}

// Starts a new peak measurement: the kernel resets VmHWM to the current
// resident size.
bool resetPeak()
{
    FILE* fh = fopen("/proc/self/clear_refs", "w");
    if (!fh)
        return false;
    const bool ok = fputs("5", fh) >= 0;
    return fclose(fh) == 0 && ok;
}

// ---- First solve, warm re-solves ----------------------------------------

struct FirstSolve {
    double factor = 0.0;  // factorizeBlocks
    double solve = 0.0;   // solveAsm
    double total = 0.0;
    int64_t peakBytes = -1;  // peak resident growth over the problem with its blocks
    int status = 0;
    int active = 0;
    int iterations = 0;
};

// One cold first solve: from the stiffness blocks in memory (the problem
// filled) to the answer, with the factorisation and its cache files.
FirstSolve firstSolve(const Problem& prob, const std::string& dir, int tag, bool memory,
                      std::vector<double>* x)
{
    FirstSolve r;
    kyQuadraticProblem qp;
    fillProblem(prob, qp);
    int64_t base = 0;
    if (memory) {
        base = statusBytes("VmRSS:");
        if (!resetPeak())
            memory = false;
    }
    const QString stem = QString::fromStdString(dir) + QString("/f%1_").arg(tag);
    const double t0 = now();
    const int rc = qp.factorizeBlocks(stem + "chol", stem + "ichol");
    const double t1 = now();
    if (rc == 0)
        qp.solveAsm(&qp, nullptr, false);
    const double t2 = now();
    if (memory)
        r.peakBytes = statusBytes("VmHWM:") - base;
    r.factor = t1 - t0;
    r.solve = t2 - t1;
    r.total = t2 - t0;
    r.status = rc != 0 ? rc : qp.status;
    r.active = static_cast<int>(qp.activeSet.size());
    r.iterations = qp.asmIterations;
    if (x)
        *x = qp.solution;
    return r;
}

// The bare factorisation kernels (blockCholesky + inverseFactor) on
// preallocated, already touched memory: no allocation, no files.
class BareKernels
{
public:
    explicit BareKernels(const Problem& prob)
        : m_sizes(prob.sizes), m_L(kyDenseMatrix::createPacked(static_cast<int>(prob.n))),
          m_M(static_cast<int>(prob.n), static_cast<int>(prob.n))
    {
        for (size_t b = 0; b < prob.blocks.size(); ++b) {
            m_blocks.push_back(new kyDenseMatrix(prob.sizes[b], prob.sizes[b]));
            m_blocks.back()->data = prob.blocks[b];
        }
    }
    ~BareKernels()
    {
        for (kyDenseMatrix* b : m_blocks)
            delete b;
    }
    // With the processors woken first (as the first solve after it finds
    // them).
    double seconds()
    {
        wakeProcessors(omp_get_max_threads());
        const double s = now();
        blockCholesky(m_sizes, m_blocks, *m_L);
        inverseFactor(m_sizes, *m_L, m_M);
        return now() - s;
    }

private:
    std::vector<int> m_sizes;
    std::vector<kyDenseMatrix*> m_blocks;
    std::unique_ptr<kyDenseMatrix> m_L;
    kyDenseMatrix m_M;
};

// The run of median total time. With kernels given, the bare kernels are
// timed right before every run (the same load for both, on a machine whose
// load moves), and kernelTimes and ratios receive their times and each run's
// factorizeBlocks time over them.
FirstSolve medianFirstSolve(const Problem& prob, const std::string& dir, int repeat, int& tag,
                            std::vector<double>* x, BareKernels* kernels = nullptr,
                            std::vector<double>* kernelTimes = nullptr,
                            std::vector<double>* ratios = nullptr)
{
    std::vector<FirstSolve> runs;
    for (int r = 0; r < repeat; ++r) {
        const double k = kernels ? kernels->seconds() : 0.0;
        runs.push_back(firstSolve(prob, dir, tag++, false, r == 0 ? x : nullptr));
        if (kernels) {
            kernelTimes->push_back(k);
            ratios->push_back(runs.back().factor / k);
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const FirstSolve& a, const FirstSolve& b) { return a.total < b.total; });
    return runs[runs.size() / 2];
}

// Largest difference of two solutions relative to the larger of 1 and the
// largest displacement of the second.
double relativeDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double diff = 0.0, scale = 1.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        diff = std::max(diff, std::fabs(a[i] - b[i]));
        scale = std::max(scale, std::fabs(b[i]));
    }
    return diff / scale;
}

// The state a warm start continues from.
struct AsmState {
    std::vector<double> L, Q, values, x;
    std::vector<int> active;
    void take(const kyQuadraticProblem& qp)
    {
        // The full layouts exist only where a solve built them.
        L.clear();
        Q.clear();
        if (qp.chol && qp.ichol) {
            L = qp.chol->data;
            Q = qp.ichol->data;
        }
        values = qp.activeValues;
        x = qp.solution;
        active = qp.activeSet;
    }
    void give(kyQuadraticProblem& qp) const
    {
        if (!L.empty() && qp.ensureFullFactors()) {
            qp.chol->data = L;
            qp.ichol->data = Q;
            qp.markFactorsTransformed();
        }
        qp.activeValues = values;
        qp.solution = x;
        qp.activeSet = active;
    }
};

// Cold solve of the problem as it stands (initial factors restored).
double coldSolve(kyQuadraticProblem& qp)
{
    qp.loadFactors();
    std::fill(qp.solution.begin(), qp.solution.end(), 0.0);
    qp.activeSet.clear();
    qp.status = 0;
    const double s = now();
    qp.solveAsm(&qp, nullptr, false);
    return now() - s;
}

// Warm re-solves along the right-hand sides of a CQV1 file, each from the
// state of the previous one, each checked against a cold solve of the same
// problem. Prints one JSON line.
bool readCqv(const std::string& path, int64_t n, int64_t m,
             std::vector<std::pair<std::vector<double>, std::vector<double>>>& out)
{
    FILE* fh = fopen(path.c_str(), "rb");
    if (!fh)
        return fail("cannot open " + path);
    char magic[4];
    int32_t version = 0;
    int64_t fn = 0, fm = 0, V = 0;
    bool ok = fread(magic, 1, 4, fh) == 4 && fread(&version, 4, 1, fh) == 1
              && fread(&fn, 8, 1, fh) == 1 && fread(&fm, 8, 1, fh) == 1
              && fread(&V, 8, 1, fh) == 1 && memcmp(magic, "CQV1", 4) == 0 && version == 1
              && fn == n && fm == m && V >= 0 && V <= 10000;
    for (int64_t v = 0; ok && v < V; ++v) {
        std::vector<double> f(static_cast<size_t>(n)), b(static_cast<size_t>(m));
        ok = fread(f.data(), 8, n, fh) == static_cast<size_t>(n)
             && fread(b.data(), 8, m, fh) == static_cast<size_t>(m);
        if (ok)
            out.emplace_back(std::move(f), std::move(b));
    }
    fclose(fh);
    return ok ? true : fail(path + ": not a CQV1 file of this problem");
}

// Constraints that enter the active set from one solve to the next: an
// active-set method adds one per step, so a re-solve takes at least this
// many steps.
int activeEntered(std::vector<int> before, std::vector<int> after)
{
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<int> entered;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(entered));
    return static_cast<int>(entered.size());
}

void warmChain(kyQuadraticProblem& qp, const std::string& label,
               const std::vector<std::pair<std::vector<double>, std::vector<double>>>& rhs)
{
    double warmSum = 0.0, coldSum = 0.0, worst = 0.0, worstRatio = 1e300;
    int warmIter = 0, coldIter = 0, entered = 0, bad = 0;
    AsmState state;
    for (const auto& fb : rhs) {
        qp.loads = fb.first;
        qp.gaps = fb.second;
        qp.status = 0;
        const std::vector<int> before = qp.activeSet;
        double s = now();
        qp.solveAsm(&qp, nullptr, true);
        const double tw = now() - s;
        warmIter += qp.asmIterations;
        entered += activeEntered(before, qp.activeSet);
        const std::vector<double> xw = qp.solution;
        const int warmStatus = qp.status;
        state.take(qp);
        const double tc = coldSolve(qp);
        coldIter += qp.asmIterations;
        const double d = relativeDifference(xw, qp.solution);
        if (!(d <= 1e-10) || warmStatus != 0 || qp.status != 0)
            ++bad;
        worst = std::max(worst, d);
        worstRatio = std::min(worstRatio, tc / tw);
        warmSum += tw;
        coldSum += tc;
        state.give(qp);
    }
    printf("{\"chain\":\"%s\",\"n\":%d,\"variants\":%d,\"warm_seconds\":%.6f,\"cold_seconds\":%.6f,"
           "\"cold_over_warm\":%.2f,\"worst_single_cold_over_warm\":%.2f,\"warm_iterations\":%d,"
           "\"cold_iterations\":%d,\"active_entered\":%d,\"max_rel_diff_to_cold\":%.3e,"
           "\"check\":\"%s\"}\n",
           label.c_str(), qp.size, static_cast<int>(rhs.size()), warmSum, coldSum,
           warmSum > 0 ? coldSum / warmSum : 0.0, worstRatio, warmIter, coldIter, entered, worst,
           bad == 0 ? "ok" : "FAILED");
    fflush(stdout);
}

struct SizeFigures {
    int64_t n = 0;
    double first = 0.0;
    double peer = 0.0;
};

int runSolve(const std::string& file, const std::string& method, const std::string& form,
             int threads, bool warm, int repeat, const std::string& peers,
             const std::vector<std::string>& variantFiles, bool compareThreads,
             std::vector<SizeFigures>& figures)
{
    Problem prob;
    if (!readCqp(file, prob))
        return 2;
    setThreads(threads);
    const int64_t m = static_cast<int64_t>(prob.pairs.size());
    if (method != "asm" || form != "primal") {
        if (!warm)
            return runAll(file, threads, repeat, std::set<std::string>(), method + "/" + form);
        printf("{\"file\":\"%s\",\"n\":%lld,\"m\":%lld,\"method\":\"%s\",\"form\":\"%s\","
               "\"threads\":%d,\"status\":\"not available\"}\n",
               file.c_str(), (long long)prob.n, (long long)m, method.c_str(), form.c_str(),
               threads);
        return 0;
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return fail("cannot create a temporary folder") ? 0 : 2;
    const std::string dir = tmp.path().toStdString();
    double blockBytes = 0.0;
    for (int s : prob.sizes)
        blockBytes += 8.0 * s * s;

    // References of the same run: dpotrf of the blocks, and the bare kernels
    // (blockCholesky + inverseFactor, no allocation, no files).
    const LapackTimes potrfBest = potrfSeconds(prob, 3);
    const double potrf = potrfBest.seconds;
    BareKernels kernels(prob);
    for (int r = 0; r < 2; ++r)
        kernels.seconds();

    // The first solve of a fresh process: no large arrays kept from earlier
    // ones (the references above and the problem's blocks released theirs).
    int tag = 0;
    // Three of them; the first one, the first factorisation of this process,
    // also measures the peak memory.
    FirstSolve mem;
    std::vector<double> freshFactor, freshTotal, freshRatios;
    for (int r = 0; r < 3; ++r) {
        const double k = kernels.seconds();
        kyReleaseCachedArrays();
        const FirstSolve run = firstSolve(prob, dir, tag++, r == 0, nullptr);
        if (r == 0)
            mem = run;
        freshFactor.push_back(run.factor);
        freshTotal.push_back(run.total);
        freshRatios.push_back(run.factor / k);
    }
    std::vector<double> coldX, kernelTimes, ratios;
    const FirstSolve cold =
        medianFirstSolve(prob, dir, repeat, tag, &coldX, &kernels, &kernelTimes, &ratios);
    const double kernelSeconds = median(kernelTimes);
    kyQuadraticProblem qp;
    fillProblem(prob, qp);
    qp.factorizeBlocks(QString::fromStdString(dir + "/chol"),
                       QString::fromStdString(dir + "/ichol"));
    coldSolve(qp);
    const Measures cm = measures(qp);
    const double coldResidual = qp.computeResidual(qp.pairs, qp.gaps, qp.solution, &qp.forces, 0);
    printf("{\"file\":\"%s\",\"n\":%lld,\"m\":%lld,\"blocks\":%d,\"method\":\"asm\",\"form\":\"primal\","
           "\"threads\":%d,\"first_solve_seconds\":%.6f,\"factor_seconds\":%.6f,"
           "\"solve_seconds\":%.6f,\"factor_kernel_seconds\":%.6f,"
           "\"factor_over_kernel\":%.3f,\"fresh_factor_seconds\":%.6f,"
           "\"fresh_factor_over_kernel\":%.3f,\"fresh_first_solve_seconds\":%.6f,"
           "\"process_first_factor_over_kernel\":%.3f,"
           "\"dpotrf_seconds\":%.6f,\"dpotrf_uplo\":\"%c\",\"kernel_over_dpotrf\":%.3f,"
           "\"peak_over_block_bytes\":%.2f,\"residual\":%.3e,\"stat\":%.3e,\"prim\":%.3e,"
           "\"comp\":%.3e,\"active\":%d,\"iterations\":%d,\"status\":%d",
           file.c_str(), (long long)prob.n, (long long)m, (int)prob.sizes.size(), threads,
           cold.total, cold.factor, cold.solve, kernelSeconds, median(ratios), median(freshFactor),
           median(freshRatios), median(freshTotal), freshRatios[0], potrf, potrfBest.uplo,
           kernelSeconds / potrf,
           mem.peakBytes >= 0 ? (mem.peakBytes + blockBytes) / blockBytes : -1.0, coldResidual,
           cm.stat, cm.prim, cm.comp, cold.active, cold.iterations, cold.status);
    std::string peerName;
    double peerSeconds = 0.0;
    if (!peers.empty() && bestPeer(peers, file, peerName, peerSeconds)) {
        printf(",\"best_peer\":\"%s\",\"best_peer_seconds\":%.6f,\"peer_over_first_solve\":%.2f",
               peerName.c_str(), peerSeconds, peerSeconds / cold.total);
        figures.push_back({prob.n, cold.total, peerSeconds});
    } else {
        figures.push_back({prob.n, cold.total, 0.0});
    }
    if (compareThreads && threads > 1) {
        setThreads(1);
        const FirstSolve one = medianFirstSolve(prob, dir, repeat, tag, nullptr);
        setThreads(threads);
        printf(",\"first_solve_1_thread_seconds\":%.6f,\"one_over_%d_threads\":%.2f", one.total,
               threads, one.total / cold.total);
    }
    if (warm) {
        // One added fastener: a pulling force of 600 N at the gap pair in the
        // middle of the constraint list, re-solved warm from the state of the
        // base solve and checked against a cold solve of the same loaded problem.
        int k = static_cast<int>(m / 2);
        while (k < m && (qp.pairs[k].first < 0 || qp.pairs[k].second < 0))
            ++k;
        if (k >= m)
            k = 0;
        // Every repetition starts from the problem as the base solve leaves
        // it (its answer, active set and whatever the solver keeps with the
        // problem), as a re-solve in the program does: the base problem is
        // solved again before each, untimed.
        const std::vector<double> baseLoads = qp.loads;
        std::vector<double> warmTimes;
        std::vector<int> baseActive;
        for (int r = 0; r < repeat; ++r) {
            qp.loads = baseLoads;
            coldSolve(qp);
            baseActive = qp.activeSet;
            if (qp.pairs[k].first >= 0)
                qp.loads[qp.pairs[k].first] += 600.0;
            if (qp.pairs[k].second >= 0)
                qp.loads[qp.pairs[k].second] -= 600.0;
            qp.status = 0;
            const double s = now();
            qp.solveAsm(&qp, nullptr, true);
            warmTimes.push_back(now() - s);
        }
        const std::vector<double> xw = qp.solution;
        const int warmStatus = qp.status, warmIter = qp.asmIterations;
        const int warmActive = static_cast<int>(qp.activeSet.size());
        const int entered = activeEntered(baseActive, qp.activeSet);
        std::vector<double> coldTimes;
        for (int r = 0; r < repeat; ++r)
            coldTimes.push_back(coldSolve(qp));
        const int coldIter = qp.asmIterations;
        const double d = relativeDifference(xw, qp.solution);
        printf(",\"warm_pair\":%d,\"warm_seconds\":%.6f,\"loaded_cold_seconds\":%.6f,"
               "\"cold_over_warm\":%.2f,\"warm_max_rel_diff_to_cold\":%.3e,\"warm_check\":\"%s\","
               "\"warm_active\":%d,\"warm_iterations\":%d,\"loaded_cold_iterations\":%d,"
               "\"active_entered\":%d,\"warm_status\":%d",
               k, median(warmTimes), median(coldTimes), median(coldTimes) / median(warmTimes), d,
               (d <= 1e-10 && warmStatus == 0 && qp.status == 0) ? "ok" : "FAILED", warmActive,
               warmIter, coldIter, entered, warmStatus);
    }
    printf("}\n");
    fflush(stdout);
    for (const std::string& vf : variantFiles) {
        std::vector<std::pair<std::vector<double>, std::vector<double>>> rhs;
        if (!readCqv(vf, prob.n, m, rhs))
            return 2;
        // Every chain starts from the base problem's solution.
        qp.loads = prob.f;
        qp.gaps = prob.b;
        coldSolve(qp);
        warmChain(qp, vf.substr(vf.find_last_of('/') + 1), rhs);
    }
    return 0;
}

// Growth of the first solve and of the best peer over the sizes of the run:
// the exponent e of t ~ n^e between consecutive sizes and overall.
void printScaling(const std::vector<SizeFigures>& figures)
{
    if (figures.size() < 2)
        return;
    auto slope = [](double t0, double t1, double n0, double n1) {
        return (t0 > 0 && t1 > 0 && n1 != n0) ? std::log(t1 / t0) / std::log(n1 / n0) : 0.0;
    };
    const SizeFigures& a = figures.front();
    const SizeFigures& z = figures.back();
    printf("{\"scaling\":\"first solve\",\"sizes\":%d,\"n_from\":%lld,\"n_to\":%lld,"
           "\"exponent\":%.2f,\"peer_exponent\":%.2f,\"steps\":[",
           (int)figures.size(), (long long)a.n, (long long)z.n,
           slope(a.first, z.first, double(a.n), double(z.n)),
           slope(a.peer, z.peer, double(a.n), double(z.n)));
    for (size_t i = 1; i < figures.size(); ++i)
        printf("%s%.2f", i > 1 ? "," : "",
               slope(figures[i - 1].first, figures[i].first, double(figures[i - 1].n),
                     double(figures[i].n)));
    printf("]}\n");
}

// ---- Cholesky against dpotrf --------------------------------------------

int runCholesky(const std::vector<int>& sizes, int allThreads)
{
    // The reference kernel is whatever OpenBLAS selects for this processor.
    printf("{\"openblas_core\":\"%s\",\"openblas_config\":\"%s\"}\n", openblas_get_corename(),
           openblas_get_config());
    for (int n : sizes) {
        // A symmetric positive definite Toeplitz-like matrix, diagonally dominant.
        kyDenseMatrix A(n, n);
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                A.data[i * n + j] = 1.0 / (1.0 + std::fabs(double(i - j))) + (i == j ? 20.0 : 0.0);
        const std::vector<int> bs{n};
        // Our kernels read a copy made just before, as dpotrf does: both
        // start with their input fresh in the caches.
        kyDenseMatrix W(n, n);
        const std::vector<kyDenseMatrix*> blocks{&W};
        const double flops = double(n) * n * n / 3.0;
        for (int t : {1, allThreads}) {
            setThreads(t);
            std::vector<double> tc, ti, tf;
            std::vector<double> tp[2], tt[2], tl[2];
            int teamMin = t, teamMax = 1;
            // Short runs vary more from one to the next: more of them. Round
            // 0 warms every kernel up and is not counted.
            const int repeat = n <= 2000 ? 7 : 3;
            for (int r = 0; r <= repeat; ++r) {
                // The team our kernels take now (they size it by the free
                // processors); OpenBLAS gets as many threads.
                const int team = kyThreadBudget::forWork(flops);
                teamMin = std::min(teamMin, team);
                teamMax = std::max(teamMax, team);
                kyDenseMatrix M(n, n);
                std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPacked(n));
                std::copy(A.data.begin(), A.data.end(), W.data.begin());
                wakeProcessors(team);
                double s = now();
                if (blockCholesky(bs, blocks, *L) != 0)
                    return 2;
                const double c = now() - s;
                wakeProcessors(team);
                s = now();
                inverseFactor(bs, *L, M);
                const double i = now() - s;
                kyDenseMatrix X(n, n);
                wakeProcessors(team);
                s = now();
                inverseFromInverseFactor(n, M, X);
                const double f = now() - s;
                if (r > 0) {
                    tc.push_back(c);
                    ti.push_back(i);
                    tf.push_back(f);
                }
                for (int v = 0; v < 2; ++v) {
                    const char* uplo = v == 0 ? "U" : "L";
                    std::vector<double> a = A.data;
                    int info = 0;
                    wakeReference(team);
                    s = now();
                    dpotrf_(uplo, &n, a.data(), &n, &info);
                    const double p = now() - s;
                    wakeReference(team);
                    s = now();
                    dtrtri_(uplo, "N", &n, a.data(), &n, &info);
                    const double q = now() - s;
                    wakeReference(team);
                    s = now();
                    dlauum_(uplo, &n, a.data(), &n, &info);
                    const double u = now() - s;
                    if (r > 0) {
                        tp[v].push_back(p);
                        tt[v].push_back(q);
                        tl[v].push_back(u);
                    }
                }
                letReferenceThreadsSleep();
            }
            const double c = median(tc), i = median(ti), f = median(tf);
            const LapackTimes p = fasterVariant(tp[0], tp[1]);
            const LapackTimes q = fasterVariant(tt[0], tt[1]);
            const LapackTimes u = fasterVariant(tl[0], tl[1]);
            printf("{\"n\":%d,\"threads\":%d,\"team_min\":%d,\"team_max\":%d,"
                   "\"chol_seconds\":%.4f,\"chol_gflops\":%.2f,"
                   "\"dpotrf_seconds\":%.4f,\"dpotrf_uplo\":\"%c\",\"dpotrf_gflops\":%.2f,"
                   "\"chol_speed_ratio\":%.3f,"
                   "\"ichol_seconds\":%.4f,\"dtrtri_seconds\":%.4f,\"dtrtri_uplo\":\"%c\","
                   "\"ichol_speed_ratio\":%.3f,"
                   "\"flex_seconds\":%.4f,\"dlauum_seconds\":%.4f,\"dlauum_uplo\":\"%c\","
                   "\"flex_speed_ratio\":%.3f,\"total_speed_ratio\":%.3f}\n",
                   n, t, teamMin, teamMax, c, flops / c * 1e-9, p.seconds, p.uplo,
                   flops / p.seconds * 1e-9, p.seconds / c, i, q.seconds, q.uplo, q.seconds / i, f,
                   u.seconds, u.uplo, u.seconds / f,
                   (p.seconds + q.seconds + u.seconds) / (c + i + f));
            fflush(stdout);
        }
    }
    return 0;
}

int usage()
{
    fprintf(stderr,
            "usage: bench_qp FILE... [--method asm|ipm|gpm|lm] [--form primal|dual|relative]\n"
            "                [--threads N] [--warm] [--repeat R] [--peers PEERS.jsonl]\n"
            "                [--compare-threads] [--variants FILE.cqv]...\n"
            "       bench_qp --cholesky [--sizes 1000,2000,4000] [--threads N]\n"
            "       bench_qp --generate N [--plates P] [--seed S] --out FILE\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // OpenBLAS and OpenMP threads take turns here; threads that spin while
    // the other library works only steal its cores (most of all on a busy
    // machine). The reference is the kernel OpenBLAS picks for this
    // processor by itself: a core-type override in the environment is
    // dropped.
    kyBenchRestartPassive(argv, true);
    std::string method = "asm", form = "primal", out, peers;
    std::vector<std::string> files, variantFiles;
    bool compareThreads = false;
    int threads = omp_get_max_threads();
    int repeat = 5, plates = 2;
    int64_t generateN = 0;
    uint64_t seed = 1;
    bool warm = false, cholesky = false;
    std::vector<int> sizes{1000, 2000, 4000};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--method")
            method = next();
        else if (a == "--form")
            form = next();
        else if (a == "--threads")
            threads = std::max(1, atoi(next().c_str()));
        else if (a == "--warm")
            warm = true;
        else if (a == "--repeat")
            repeat = std::max(1, atoi(next().c_str()));
        else if (a == "--cholesky")
            cholesky = true;
        else if (a == "--sizes") {
            sizes.clear();
            std::string s = next();
            for (size_t pos = 0; pos < s.size();) {
                const size_t c = s.find(',', pos);
                sizes.push_back(atoi(s.substr(pos, c - pos).c_str()));
                pos = c == std::string::npos ? s.size() : c + 1;
            }
        } else if (a == "--generate")
            generateN = atoll(next().c_str());
        else if (a == "--plates")
            plates = atoi(next().c_str());
        else if (a == "--seed")
            seed = strtoull(next().c_str(), nullptr, 10);
        else if (a == "--out")
            out = next();
        else if (a == "--peers")
            peers = next();
        else if (a == "--variants")
            variantFiles.push_back(next());
        else if (a == "--compare-threads")
            compareThreads = true;
        else if (!a.empty() && a[0] != '-')
            files.push_back(a);
        else
            return usage();
    }
    if (method != "asm" && method != "ipm" && method != "gpm" && method != "lm")
        return usage();
    if (form != "primal" && form != "dual" && form != "relative")
        return usage();
    if (cholesky)
        return runCholesky(sizes, threads);
    if (generateN > 0) {
        if (out.empty() || plates < 2 || plates > 3 || generateN < 8)
            return usage();
        Problem p;
        generate(generateN, plates, seed, p);
        return writeCqp(out, p) ? 0 : 2;
    }
    if (files.empty() || (!variantFiles.empty() && files.size() != 1))
        return usage();
    std::vector<SizeFigures> figures;
    for (const std::string& file : files)
        if (int rc = runSolve(file, method, form, threads, warm, repeat, peers, variantFiles,
                              compareThreads, figures))
            return rc;
    printScaling(figures);
    return 0;
}
