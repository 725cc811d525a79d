#include "kySolutionCheck.h"

#include "kyDenseMatrix.h"

#include "common/kySessionLog.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// One row of the product: its sum and the sum of its magnitudes, in vector
// lanes (a measure, not a result: the order of the sum does not matter).
__attribute__((target_clones("avx512f", "avx2", "default"))) void rowProduct(
    const double* __restrict row, const double* __restrict x, int64_t s, double& y, double& a)
{
    double sum = 0.0, mag = 0.0;
#pragma omp simd reduction(+ : sum, mag)
    for (int64_t j = 0; j < s; ++j) {
        const double t = row[j] * x[j];
        sum += t;
        mag += std::fabs(t);
    }
    y = sum;
    a = mag;
}

// y = K x over the blocks and a = |K| |x| row by row: one pass over every
// block, all blocks' rows shared among the threads.
void blockProduct(const std::vector<kyDenseMatrix*>& blocks, const std::vector<int>& sizes,
                  const double* x, double* y, double* a)
{
    int64_t n = 0, work = 0;
    for (int s : sizes) {
        n += s;
        work += int64_t(s) * s;
    }
#pragma omp parallel if (work >= (int64_t(1) << 18))
    {
        int64_t o = 0;
        for (size_t b = 0; b < sizes.size(); ++b) {
            const kyDenseMatrix* K = blocks[b];
            const int64_t s = sizes[b];
            const int64_t ld = K->cols;
            const double* xs = x + o;
            const double* data = K->data.data();
#pragma omp for schedule(static) nowait
            for (int64_t i = 0; i < s; ++i)
                rowProduct(data + i * ld, xs, s, y[o + i], a[o + i]);
            o += s;
        }
    }
    (void)n;
}

} // namespace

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

void kySolutionCheck::measure(const std::vector<kyDenseMatrix*>& blocks,
                              const std::vector<int>& sizes, const double* f, int64_t n,
                              const kyPairList& pairs, const double* b, int c, const double* x,
                              const double* u)
{
    feasibility = sign = stationarity = complementarity = 0.0;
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
    const bool withOperator = operatorFits(blocks, sizes, n);
    // r = Kx + f - N u, a = |K||x| + |f| + |N||u| entry by entry, in
    // buffers of the calling thread kept between checks (a check follows
    // every solve; fresh pages would cost more than the sums).
    static thread_local std::vector<double> r, a;
    double forceScale = 0.0;
    if (withOperator) {
        r.resize(static_cast<size_t>(n));
        a.resize(static_cast<size_t>(n));
        blockProduct(blocks, sizes, x, r.data(), a.data());
        for (int64_t i = 0; i < n; ++i) {
            r[i] += f[i];
            a[i] += std::fabs(f[i]);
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
        for (int64_t i = 0; i < n; ++i)
            forceScale = worse(forceScale, std::fabs(f[i]));
    }
    // Length scale of the data: the largest gap, and the displacement the
    // largest load gives against the stiffest diagonal entry.
    double gapScale = 0.0;
    for (int k = 0; k < c; ++k) {
        forceScale = worse(forceScale, std::fabs(u[k]));
        gapScale = worse(gapScale, std::fabs(b[k]));
    }
    if (withOperator) {
        double loadMax = 0.0, diagMax = 0.0;
        for (int64_t i = 0; i < n; ++i)
            loadMax = worse(loadMax, std::fabs(f[i]));
        for (size_t bl = 0; bl < sizes.size(); ++bl) {
            const kyDenseMatrix* K = blocks[bl];
            for (int64_t i = 0; i < sizes[bl]; ++i)
                diagMax = worse(diagMax, std::fabs(K->data[i * K->cols + i]));
        }
        if (diagMax > 0.0)
            gapScale += loadMax / diagMax;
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
        double nx = 0.0, mag = std::fabs(b[k]) + gapScale;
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
        if (!(s >= -feasibilityAllowance))
            feasibility = worse(feasibility, slack);
        const double force = ratio(std::fabs(u[k]), forceScale);
        if (!(u[k] >= 0.0))
            sign = worse(sign, force);
        complementarity = worse(complementarity, force * slack);
    }
    if (withOperator) {
        stationarityChecked = true;
        for (int64_t i = 0; i < n; ++i)
            stationarity = worse(stationarity, ratio(std::fabs(r[i]), forceScale));
    }
}

bool kySolutionCheck::verifySolve(kyQuadraticProblem& X, kyQuadraticProblem* primal,
                                  const kyPairList& pairList, const std::vector<double>& gapVector,
                                  const kyPairList& primalPairList,
                                  const std::vector<double>& primalGapVector, int extra,
                                  bool unknownsAreForces, bool primalFilled, double tolerance, const char* method)
{
    const int64_t n = X.size;
    const int total = X.cnum + extra;
    auto fail = [&](const char* what, const kySolutionCheck* c) {
        QString text = QStringLiteral("\n ") + method + QStringLiteral(" answer rejected (")
                       + what + QStringLiteral(")");
        if (c)
            text += QString::asprintf(": feasibility %.3e | multiplier sign %.3e | "
                                      "stationarity %.3e | complementarity %.3e",
                                      c->feasibility, c->sign, c->stationarity,
                                      c->complementarity);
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
            blockProduct(X.blocks, X.blockSizes, X.solution.data(), g.data(), mag.data());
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
        // The displacements follow from the forces through the flexibility
        // blocks, so they are stationary by construction (up to the accuracy
        // of the inverse); what is checked is that they keep the gaps and
        // that the forces are complementary to them.
        kySolutionCheck prim;
        prim.measure({}, {}, P.loads.data(), np, primalPairList,
                     primalGapVector.data(), total, P.solution.data(), X.forces.data());
        if (!prim.passes(tolerance))
            return fail("displacements and forces", &prim);
    }
    return true;
}
