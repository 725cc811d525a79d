#include "kySolutionCheck.h"

#include "kyDenseMatrix.h"
#include "kySolveFailure.h"

#include "common/kyCpuDispatch.h"
#include "common/kySessionLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <omp.h>

extern kySessionLog sessionLog;

namespace {

const double kInf = std::numeric_limits<double>::infinity();

// max(a, b) that lets a NaN through.
inline double worse(double a, double b)
{
    return (a > b || std::isnan(a)) ? a : b;
}

// The blocks describe an operator of order n.
bool operatorFits(const std::vector<kyDenseMatrix*>& blocks, const std::vector<int>& sizes,
                  int64_t n)
{
    if (sizes.empty() || blocks.size() < sizes.size())
        return false;
    int64_t total = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
        const kyDenseMatrix* K = blocks[b];
        if (!K || sizes[b] < 0 || K->rows < sizes[b] || K->cols < sizes[b]
            || static_cast<int64_t>(K->data.size()) < int64_t(K->rows) * K->cols)
            return false;
        total += sizes[b];
    }
    return total == n;
}

// Rows of a symmetric block are taken in panels of about this many entries
// of its lower triangle, and a block has at most kMaxPanels panels. The
// panels depend on the block alone, never on the team, so every sum below is
// taken in the same order whatever the thread count.
const int64_t kPanelEntries = int64_t(1) << 16;
const int64_t kMaxPanels = 16;
// Entries of the lower triangles from which the product takes the whole
// team: below this, waking threads costs more than they save. The team is
// either the whole one or the calling thread alone: a team of another size
// makes the OpenMP runtime end the threads it leaves out and start them
// again for the next full region.
const int64_t kParallelEntries = int64_t(1) << 21;

// a b + c, fused where the kernel is compiled for processors that have it.
template <bool Fused>
inline __attribute__((always_inline)) double mulAdd(double a, double b, double c)
{
    if (Fused)
        return std::fma(a, b, c);
    return a * b + c;
}

// Rows i0 .. i1-1 (at most four) of a symmetric block through its lower
// triangle (row i: K[i * ld + 0 .. i]), x and ax = |x| of the block: z and
// za receive the mirrored part (K_ij x_i and |K_ij| |x_i| for j < i), and
// then z_i and za_i the rows' own sums (K_ij x_j and |K_ij| |x_j| for
// j <= i). Four rows share one pass over the columns left of them, so z and
// za are read and written once per four rows.
template <bool Fused>
inline __attribute__((always_inline)) void lowerRowsT(const double* K, int64_t ld,
                                                      const double* __restrict x,
                                                      const double* __restrict ax, int64_t i0,
                                                      int64_t i1, double* __restrict z,
                                                      double* __restrict za)
{
    if (i1 - i0 == 4) {
        const double* __restrict r0 = K + i0 * ld;
        const double* __restrict r1 = r0 + ld;
        const double* __restrict r2 = r1 + ld;
        const double* __restrict r3 = r2 + ld;
        const double x0 = x[i0], x1 = x[i0 + 1], x2 = x[i0 + 2], x3 = x[i0 + 3];
        const double a0 = ax[i0], a1 = ax[i0 + 1], a2 = ax[i0 + 2], a3 = ax[i0 + 3];
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
#pragma omp simd reduction(+ : s0, s1, s2, s3, m0, m1, m2, m3)
        for (int64_t j = 0; j < i0; ++j) {
            const double xj = x[j], aj = ax[j];
            const double k0 = r0[j], k1 = r1[j], k2 = r2[j], k3 = r3[j];
            const double b0 = std::fabs(k0), b1 = std::fabs(k1), b2 = std::fabs(k2),
                         b3 = std::fabs(k3);
            s0 = mulAdd<Fused>(k0, xj, s0);
            s1 = mulAdd<Fused>(k1, xj, s1);
            s2 = mulAdd<Fused>(k2, xj, s2);
            s3 = mulAdd<Fused>(k3, xj, s3);
            m0 = mulAdd<Fused>(b0, aj, m0);
            m1 = mulAdd<Fused>(b1, aj, m1);
            m2 = mulAdd<Fused>(b2, aj, m2);
            m3 = mulAdd<Fused>(b3, aj, m3);
            z[j] = mulAdd<Fused>(
                k3, x3, mulAdd<Fused>(k2, x2, mulAdd<Fused>(k1, x1, mulAdd<Fused>(k0, x0, z[j]))));
            za[j] = mulAdd<Fused>(
                b3, a3, mulAdd<Fused>(b2, a2, mulAdd<Fused>(b1, a1, mulAdd<Fused>(b0, a0, za[j]))));
        }
        const double s[4] = {s0, s1, s2, s3}, m[4] = {m0, m1, m2, m3};
        for (int r = 0; r < 4; ++r) {
            z[i0 + r] += s[r];
            za[i0 + r] += m[r];
        }
        // The triangle of the four rows among themselves.
        for (int64_t i = i0; i < i1; ++i) {
            const double* row = K + i * ld;
            for (int64_t j = i0; j < i; ++j) {
                z[i] = mulAdd<Fused>(row[j], x[j], z[i]);
                za[i] = mulAdd<Fused>(std::fabs(row[j]), ax[j], za[i]);
                z[j] = mulAdd<Fused>(row[j], x[i], z[j]);
                za[j] = mulAdd<Fused>(std::fabs(row[j]), ax[i], za[j]);
            }
            z[i] = mulAdd<Fused>(row[i], x[i], z[i]);
            za[i] = mulAdd<Fused>(std::fabs(row[i]), ax[i], za[i]);
        }
        return;
    }
    for (int64_t i = i0; i < i1; ++i) {
        const double* __restrict row = K + i * ld;
        const double xi = x[i], ai = ax[i];
        double sum = 0.0, mag = 0.0;
#pragma omp simd reduction(+ : sum, mag)
        for (int64_t j = 0; j < i; ++j) {
            const double k = row[j], b = std::fabs(k);
            sum = mulAdd<Fused>(k, x[j], sum);
            mag = mulAdd<Fused>(b, ax[j], mag);
            z[j] = mulAdd<Fused>(k, xi, z[j]);
            za[j] = mulAdd<Fused>(b, ai, za[j]);
        }
        z[i] += mulAdd<Fused>(row[i], xi, sum);
        za[i] += mulAdd<Fused>(std::fabs(row[i]), ai, mag);
    }
}

__attribute__((target("arch=x86-64-v4"))) void lowerRowsV4(const double* K, int64_t ld,
                                                           const double* x, const double* ax,
                                                           int64_t i0, int64_t i1, double* z,
                                                           double* za)
{
    lowerRowsT<true>(K, ld, x, ax, i0, i1, z, za);
}

__attribute__((target("arch=x86-64-v3"))) void lowerRowsV3(const double* K, int64_t ld,
                                                           const double* x, const double* ax,
                                                           int64_t i0, int64_t i1, double* z,
                                                           double* za)
{
    lowerRowsT<true>(K, ld, x, ax, i0, i1, z, za);
}

void lowerRowsPlain(const double* K, int64_t ld, const double* x, const double* ax, int64_t i0,
                    int64_t i1, double* z, double* za)
{
    lowerRowsT<false>(K, ld, x, ax, i0, i1, z, za);
}

using LowerRowsFn = void (*)(const double*, int64_t, const double*, const double*, int64_t,
                             int64_t, double*, double*);

// The widest form the processor runs (the same for every thread).
LowerRowsFn lowerRows()
{
    static const LowerRowsFn fn = [] {
        if (kyCpuRunsX86_64v4())
            return &lowerRowsV4;
        if (kyCpuRunsX86_64v3())
            return &lowerRowsV3;
        return &lowerRowsPlain;
    }();
    return fn;
}

struct Panel {
    int block;
    int64_t r0, r1;  // rows of the block
    int64_t at;      // offset of its partial sums (r1 entries each)
};

} // namespace

QString kySolutionCheck::methodName(const char* method)
{
    const QLatin1String m(method ? method : "");
    if (m == QLatin1String("ASM"))
        return QStringLiteral("the active-set method");
    if (m == QLatin1String("GPM"))
        return QStringLiteral("the gradient-projection method");
    if (m == QLatin1String("IPM"))
        return QStringLiteral("the interior-point method");
    if (m == QLatin1String("LM"))
        return QStringLiteral("Lemke's method");
    return QStringLiteral("the solver");
}

void kySolutionCheck::symmetricProduct(const std::vector<kyDenseMatrix*>& blocks,
                                       const std::vector<int>& sizes, const double* x, double* y,
                                       double* a)
{
    // Panels of equal triangle area: the rows up to r hold about r^2/2
    // entries.
    static thread_local std::vector<Panel> panels;
    static thread_local std::vector<double> partial;
    panels.clear();
    int64_t at = 0, entries = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
        const int64_t s = sizes[b];
        if (s <= 0)
            continue;
        const int64_t area = s * (s + 1) / 2;
        entries += area;
        const int64_t P = std::max<int64_t>(1, std::min(kMaxPanels, area / kPanelEntries));
        int64_t r0 = 0;
        for (int64_t p = 1; p <= P; ++p) {
            int64_t r1 = p == P ? s
                                : static_cast<int64_t>(std::llround(
                                    static_cast<double>(s) * std::sqrt(static_cast<double>(p) / P)));
            r1 = std::min(s, std::max(r1, r0 + 1));
            if (r1 <= r0)
                continue;
            panels.push_back({static_cast<int>(b), r0, r1, at});
            at += r1;
            r0 = r1;
        }
    }
    static thread_local std::vector<double> absX;
    int64_t n = 0;
    for (int sz : sizes)
        n += std::max(sz, 0);
    absX.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
        absX[i] = std::fabs(x[i]);
    const double* ax = absX.data();
    const LowerRowsFn rows = lowerRows();
    if (static_cast<int64_t>(partial.size()) < 2 * at)
        partial.resize(static_cast<size_t>(2 * at));
    double* zs = partial.data();
    double* zas = zs + at;
    const int64_t count = static_cast<int64_t>(panels.size());
    const Panel* pn = panels.data();
#pragma omp parallel for schedule(dynamic, 1) if (entries >= kParallelEntries && count > 1)
    for (int64_t p = 0; p < count; ++p) {
        const Panel& P = pn[p];
        const kyDenseMatrix* K = blocks[P.block];
        const int64_t ld = K->cols;
        const double* data = K->data.data();
        double* z = zs + P.at;
        double* za = zas + P.at;
        int64_t o = 0;
        for (int b = 0; b < P.block; ++b)
            o += sizes[b];
        const double* xs = x + o;
        const double* axs = ax + o;
        std::fill(z, z + P.r1, 0.0);
        std::fill(za, za + P.r1, 0.0);
        for (int64_t i = P.r0; i < P.r1; i += 4)
            rows(data, ld, xs, axs, i, std::min(i + 4, P.r1), z, za);
    }
    // Each entry: the partial sums of the panels that reach it, panel by
    // panel in their order.
    int64_t o = 0;
    size_t first = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
        const int64_t s = sizes[b];
        if (s <= 0)
            continue;
        size_t last = first;
        while (last < panels.size() && panels[last].block == static_cast<int>(b))
            ++last;
        std::fill(y + o, y + o + s, 0.0);
        std::fill(a + o, a + o + s, 0.0);
        for (size_t p = first; p < last; ++p) {
            const Panel& P = panels[p];
            const double* z = zs + P.at;
            const double* za = zas + P.at;
            double* yo = y + o;
            double* ao = a + o;
            for (int64_t i = 0; i < P.r1; ++i) {
                yo[i] += z[i];
                ao[i] += za[i];
            }
        }
        first = last;
        o += s;
    }
}

double kySolutionCheck::worst() const
{
    double w = 0.0;
    for (double v : {feasibility, sign, stationarity, complementarity}) {
        if (std::isnan(v))
            return kInf;
        w = std::max(w, v);
    }
    return w;
}

double kySolutionCheck::largestDiagonal(const std::vector<kyDenseMatrix*>& blocks,
                                        const std::vector<int>& sizes, int64_t n)
{
    if (!operatorFits(blocks, sizes, n))
        return 0.0;
    double diagMax = 0.0;
    for (size_t bl = 0; bl < sizes.size(); ++bl) {
        const kyDenseMatrix* K = blocks[bl];
        for (int64_t i = 0; i < sizes[bl]; ++i)
            diagMax = worse(diagMax, std::fabs(K->data[i * K->cols + i]));
    }
    return diagMax;
}

QString kySolutionCheck::worstInWords(int* row, int* unknown) const
{
    if (row)
        *row = -1;
    if (unknown)
        *unknown = -1;
    const double w = worst();
    auto figure = [](double v) {
        return std::isfinite(v) ? QString::number(v, 'e', 1) : QStringLiteral("an unbounded share");
    };
    if (!std::isfinite(w) && feasibilityAt < 0 && signAt < 0 && stationarityAt < 0
        && complementarityAt < 0)
        return QStringLiteral("the answer or the problem's data is not finite");
    auto at = [&](int k) {
        if (row)
            *row = k;
        return k >= 0 ? QStringLiteral(" at row %1").arg(k) : QString();
    };
    if (feasibility >= w || std::isnan(feasibility))
        return QStringLiteral("the parts cross each other%1 by %2 of the row's length scale")
            .arg(at(feasibilityAt), figure(feasibility));
    if (sign >= w || std::isnan(sign))
        return QStringLiteral("a contact pulls the parts together%1 with %2 of the force scale")
            .arg(at(signAt), figure(sign));
    if (stationarity >= w || std::isnan(stationarity)) {
        if (unknown)
            *unknown = stationarityAt;
        return QStringLiteral("the forces do not balance the loads%1 by %2 of the force scale")
            .arg(stationarityAt >= 0 ? QStringLiteral(" at unknown %1").arg(stationarityAt) : QString(),
                 figure(stationarity));
    }
    return QStringLiteral("a contact force acts across an open gap%1 (%2 of the force and length scales)")
        .arg(at(complementarityAt), figure(complementarity));
}

void kySolutionCheck::measure(const std::vector<kyDenseMatrix*>& blocks,
                              const std::vector<int>& sizes, const double* f, int64_t n,
                              const kyPairList& pairs, const double* b, int c, const double* x,
                              const double* u, const double* rigidMove, double stiffness)
{
    feasibility = sign = stationarity = complementarity = 0.0;
    feasibilityAt = signAt = stationarityAt = complementarityAt = -1;
    stationarityChecked = false;
    if (c > static_cast<int>(pairs.size())) {
        feasibility = sign = stationarity = complementarity = kInf;
        return;
    }
    for (int k = 0; k < c; ++k) {
        const kyConstraintPair& pr = pairs[k];
        if (pr.first < -1 || pr.first >= n || pr.second < -1 || pr.second >= n) {
            feasibility = sign = stationarity = complementarity = kInf;
            return;
        }
    }
    // An answer or data that is not finite cannot be measured, nor can one
    // whose figures overflow (the scales or the objective below): it fails.
    auto unmeasurable = [this]() {
        feasibility = sign = stationarity = complementarity = kInf;
    };
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(f[i])) {
            unmeasurable();
            return;
        }
    for (int k = 0; k < c; ++k)
        if (!std::isfinite(u[k]) || !std::isfinite(b[k])) {
            unmeasurable();
            return;
        }
    const bool withOperator = operatorFits(blocks, sizes, n);
    // r = Kx + f - N u, a = |K||x| + |f| + |N||u| entry by entry, in
    // buffers of the calling thread kept between checks (a check follows
    // every solve; fresh pages would cost more than the sums).
    static thread_local std::vector<double> r, a, deformation;
    double forceScale = 0.0;
    if (withOperator) {
        r.resize(static_cast<size_t>(n));
        a.resize(static_cast<size_t>(n));
        const double* kx = x;
        if (rigidMove) {
            deformation.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                deformation[size_t(i)] = x[i] - rigidMove[i];
                if (!std::isfinite(rigidMove[i])) {
                    unmeasurable();
                    return;
                }
            }
            kx = deformation.data();
        }
        symmetricProduct(blocks, sizes, kx, r.data(), a.data());
        // The objective 1/2 x'Kx + f'x (K x = K times the deformation).
        double objective = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            objective += 0.5 * kx[i] * r[i] + x[i] * f[i];
            r[i] += f[i];
            a[i] += std::fabs(f[i]);
        }
        if (!std::isfinite(objective)) {
            unmeasurable();
            return;
        }
        for (int k = 0; k < c; ++k) {
            const kyConstraintPair& pr = pairs[k];
            if (pr.first >= 0) {
                r[pr.first] -= u[k];
                a[pr.first] += std::fabs(u[k]);
            }
            if (pr.second >= 0) {
                r[pr.second] += u[k];
                a[pr.second] += std::fabs(u[k]);
            }
        }
        for (int64_t i = 0; i < n; ++i)
            forceScale = worse(forceScale, a[i]);
    } else {
        // Without the operator the objective follows from stationarity
        // (Kx = N u - f): 1/2 (f'x + u'N'x).
        double objective = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            forceScale = worse(forceScale, std::fabs(f[i]));
            objective += f[i] * x[i];
        }
        for (int k = 0; k < c; ++k) {
            const kyConstraintPair& pr = pairs[k];
            const double nx = (pr.first >= 0 ? x[pr.first] : 0.0) - (pr.second >= 0 ? x[pr.second] : 0.0);
            objective += u[k] * nx;
        }
        if (!std::isfinite(0.5 * objective)) {
            unmeasurable();
            return;
        }
    }
    // Length scale of a row: its own gap and displacements, and the
    // deformation the problem imposes: the largest load against the
    // stiffest diagonal entry (without the operator: the stiffness given,
    // else the largest displacement). The gaps of other rows do not enter
    // while there are loads: beside wide-open rows a pressed row's
    // displacements under light loads are measured against that
    // deformation, not against the open rows' clearance. Without loads the
    // gaps alone drive the problem: the deformation is then the largest
    // right-hand side a row imposes (a target or an interference), or,
    // where every row is open and the answer is 0, the largest gap; the
    // force that deformation takes enters the force scale.
    double deformationScale = 0.0;
    for (int k = 0; k < c; ++k)
        forceScale = worse(forceScale, std::fabs(u[k]));
    double loadMax = 0.0;
    for (int64_t i = 0; i < n; ++i)
        loadMax = worse(loadMax, std::fabs(f[i]));
    const double diagMax = withOperator ? largestDiagonal(blocks, sizes, n)
                                        : (std::isfinite(stiffness) && stiffness > 0.0 ? stiffness : 0.0);
    if (diagMax > 0.0)
        deformationScale = loadMax / diagMax;
    // Without the operator the displacements follow from the forces through
    // a flexibility; their rounding follows the largest of them.
    if (!withOperator)
        for (int64_t i = 0; i < n; ++i)
            deformationScale = worse(deformationScale, std::fabs(x[i]));
    if (loadMax == 0.0) {
        double push = 0.0, gap = 0.0;
        for (int k = 0; k < c; ++k) {
            const kyConstraintPair& pr = pairs[k];
            if (pr.first < 0 && pr.second < 0)
                continue;
            push = worse(push, std::max(0.0, b[k]));
            gap = worse(gap, std::fabs(b[k]));
        }
        // A row that never binds (a bound of -1e300 and the like) sets no
        // scale.
        if (!(gap < 1e100))
            gap = push;
        const double imposed = push > 0.0 ? push : gap;
        deformationScale = worse(deformationScale, imposed);
        if (diagMax > 0.0)
            forceScale = worse(forceScale, imposed * diagMax);
    }
    if (!std::isfinite(forceScale) || !std::isfinite(deformationScale)) {
        unmeasurable();
        return;
    }
    // A ratio whose denominator is 0: 0 for a zero numerator, else infinite.
    auto ratio = [](double num, double den) {
        if (std::isnan(num) || std::isnan(den))
            return std::numeric_limits<double>::quiet_NaN();
        if (num == 0.0)
            return 0.0;
        return den > 0.0 ? num / den : kInf;
    };
    for (int k = 0; k < c; ++k) {
        const kyConstraintPair& pr = pairs[k];
        double nx = 0.0, mag = std::fabs(b[k]) + deformationScale;
        if (pr.first >= 0) {
            nx += x[pr.first];
            mag += std::fabs(x[pr.first]);
        }
        if (pr.second >= 0) {
            nx -= x[pr.second];
            mag += std::fabs(x[pr.second]);
        }
        const double s = nx - b[k];
        const double slack = ratio(std::fabs(s), mag);
        // Keeps the largest figure and the first row where it is.
        auto keep = [k](double& figure, int& at, double value) {
            if (value > figure || (std::isnan(value) && !std::isnan(figure))) {
                figure = value;
                at = k;
            }
        };
        // The allowance shrinks with the row's length scale below 1 mm, so
        // that under light loads and small gaps a violation of a share of
        // the deformation is still counted.
        if (!(s >= -feasibilityAllowance * std::min(1.0, mag)))
            keep(feasibility, feasibilityAt, slack);
        const double force = ratio(std::fabs(u[k]), forceScale);
        if (!(u[k] >= 0.0))
            keep(sign, signAt, force);
        keep(complementarity, complementarityAt, force * slack);
    }
    if (withOperator) {
        stationarityChecked = true;
        for (int64_t i = 0; i < n; ++i) {
            const double v = ratio(std::fabs(r[i]), forceScale);
            if (v > stationarity || (std::isnan(v) && !std::isnan(stationarity))) {
                stationarity = v;
                stationarityAt = static_cast<int>(i);
            }
        }
    }
}

kySolutionCheck kySolutionCheck::measureDisplacementsAndForces(const kyQuadraticProblem& P,
                                                               const kyPairList& pairList,
                                                               const std::vector<double>& gapVector,
                                                               int rows, const std::vector<double>& forces)
{
    // The displacements follow from the forces through the flexibility
    // blocks, so they are stationary by construction (up to the accuracy of
    // the inverse); what is checked is that they keep the gaps and that the
    // forces are complementary to them.
    kySolutionCheck prim;
    // On the primal's own stiffness where its blocks are loaded: the
    // deformation the loads give is then a length of the problem even where
    // the answer is 0.
    const int64_t np = P.size;
    prim.measure({}, {}, P.loads.data(), np, pairList, gapVector.data(), rows, P.solution.data(), forces.data(),
                 nullptr, largestDiagonal(P.blocks, P.blockSizes, np));
    return prim;
}

bool kySolutionCheck::verifySolve(kyQuadraticProblem& X, kyQuadraticProblem* primal,
                                  const kyPairList& pairList, const std::vector<double>& gapVector,
                                  const kyPairList& primalPairList,
                                  const std::vector<double>& primalGapVector, int extra,
                                  bool unknownsAreForces, bool primalFilled, double tolerance, const char* method)
{
    const int64_t n = X.size;
    const int total = X.cnum + extra;
    kySolveFailure::clear(X);
    // primalRows: the check's rows are the primal's (the second check, and
    // the dual's own, whose unknowns are the primal rows' forces).
    auto fail = [&](const char* what, const kySolutionCheck* c, bool primalRows = false) {
        QString text = QStringLiteral("\n ") + method + QStringLiteral(" answer rejected (")
                       + what + QStringLiteral(")");
        if (c) {
            text += QString::asprintf(": feasibility %.3e | multiplier sign %.3e | "
                                      "stationarity %.3e | complementarity %.3e",
                                      c->feasibility, c->sign, c->stationarity,
                                      c->complementarity);
            int row = -1, unknown = -1;
            const QString detail = methodName(method) + QStringLiteral("'s answer failed its check: ")
                                   + c->worstInWords(&row, &unknown);
            // An unknown of the dual is a primal row's force; one of the
            // relative problem is no node's.
            if (unknownsAreForces && !primalRows) {
                if (unknown >= 0)
                    row = unknown;
                unknown = -1;
            } else if (!primalRows && X.relativeKind != 0) {
                unknown = -1;
            }
            kySolveFailure::record(X, detail, row, unknown);
        } else {
            kySolveFailure::record(X, methodName(method)
                                          + QStringLiteral("'s answer cannot be checked (%1)").arg(QLatin1String(what)));
        }
        sessionLog.writeLine(text);
        return false;
    };
    if (n < 0 || total < 0 || static_cast<int64_t>(X.solution.size()) < n
        || static_cast<int64_t>(X.loads.size()) < n)
        return fail("incomplete answer", nullptr);

    kySolutionCheck own;
    if (unknownsAreForces) {
        // The unknowns are the contact forces u >= 0 of
        // min 1/2 u'Hu - c'u; their multipliers are the gradient Hu - c.
        // With extra rows a force may change sign (its reverse row takes
        // it), so only the primal check below applies.
        if (extra == 0) {
            if (!operatorFits(X.blocks, X.blockSizes, n))
                return fail("dual operator not loaded", nullptr);
            std::vector<double> g(static_cast<size_t>(n)), mag(static_cast<size_t>(n)),
                f(static_cast<size_t>(n)), zero(static_cast<size_t>(n), 0.0);
            symmetricProduct(X.blocks, X.blockSizes, X.solution.data(), g.data(), mag.data());
            kyPairList bounds(static_cast<size_t>(n));
            for (int64_t k = 0; k < n; ++k) {
                g[k] -= X.loads[k];
                f[k] = -X.loads[k];
                bounds[k] = kyConstraintPair(static_cast<int>(k), -1);
            }
            own.measure(X.blocks, X.blockSizes, f.data(), n, bounds, zero.data(),
                        static_cast<int>(n), X.solution.data(), g.data());
        }
    } else {
        if (static_cast<int>(X.forces.size()) < total || static_cast<int>(gapVector.size()) < total)
            return fail("incomplete answer", nullptr);
        own.measure(X.blocks, X.blockSizes, X.loads.data(), n, pairList, gapVector.data(), total,
                    X.solution.data(), X.forces.data());
    }
    if (!own.passes(tolerance))
        return fail("optimality conditions", &own);

    if (primalFilled && primal && primal != &X) {
        kyQuadraticProblem& P = *primal;
        const int64_t np = P.size;
        if (static_cast<int64_t>(P.solution.size()) < np
            || static_cast<int64_t>(P.loads.size()) < np
            || static_cast<int>(X.forces.size()) < total
            || static_cast<int>(primalPairList.size()) < total
            || static_cast<int>(primalGapVector.size()) < total)
            return fail("incomplete answer", nullptr);
        const kySolutionCheck prim = measureDisplacementsAndForces(P, primalPairList, primalGapVector, total, X.forces);
        if (!prim.passes(tolerance))
            return fail("displacements and forces", &prim, true);
    }
    return true;
}
