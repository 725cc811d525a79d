#include "kyIpmSolver.h"

#include "kyCholFullPreconditioner.h"
#include "kyDenseMatrix.h"
#include "kyPcgSolver.h"
#include "kySolutionCheck.h"
#include "kySolveFailure.h"
#include "kySolveStop.h"
#include "kySolverLog.h"

#include "common/kySessionLog.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// The single-precision constant 1e-10 widened to double.
const double kPositivity = 1.000000013351432e-10;
// The largest load, in daN, of the problem the iteration runs on. Against
// it the fixed stopping complementarity (1e-9, 1e-10 daN mm) lies at the
// rounding of the products s y, so that the iteration runs until its Newton
// steps no longer gain, whatever the loads and the gaps (lighter figures
// leave the answers some 1e-5 off where many contacts close).
const double kIpmLoad = 1e8;

double norm2(const std::vector<double>& v, size_t count)
{
    double s = 0.0;
    for (size_t i = 0; i < count; ++i)
        s += v[i] * v[i];
    return std::sqrt(s);
}
} // namespace

kyIpmSolver::kyIpmSolver(int n_, int m_, const kyPairList& pairList,
                         const std::vector<double>& gaps, const std::vector<double>& loads,
                         const std::vector<kyDenseMatrix*>& blocks,
                         const std::vector<int>& sizes, const QString& cholFile, const QString&,
                         int, int dualFlag)
    : n(n_), m(m_)
{
    dualMode = (dualFlag == 1);
    pairs.assign(pairList.begin(), pairList.begin() + m);
    c.assign(loads.begin(), loads.begin() + n);
    b.assign(gaps.begin(), gaps.begin() + m);
    notConverged = false;
    // With one unknown per constraint (n = m) a pair whose first side is
    // fixed is turned to (second, -1). With n != m a constraint joins two
    // unknowns and a fixed side stays absent (-1) in place.
    pairsTurned = (n == m && m > 0 && pairs[0].first == -1);
    int turned = 0;
    for (int j = 0; j < m; ++j) {
        if (n == m && pairs[j].first == -1) {
            pairs[j] = kyConstraintPair(pairs[j].second, -1);
            ++turned;
        }
        // With one unknown per constraint (n = m) the linear term enters the
        // stationarity row with the opposite sign; with n != m it does not.
        if (n == m && pairs[j].first >= 0 && pairs[j].second < 0 && turned == 0)
            c[pairs[j].first] = -c[pairs[j].first];
        b[j] = -b[j];
    }
    blockSizes = sizes;
    // Every entry is written below, a row at a time: the block's entries
    // and the zeros beside the block (no zero fill of the whole matrix
    // first, which took a second at a large net's order).
    K.reset(kyDenseMatrix::createForOverwrite(n, n));
    int64_t o = 0;
    for (size_t t = 0; t < blocks.size() && t < sizes.size(); ++t) {
        const kyDenseMatrix* B = blocks[t];
        const int64_t nt = std::min<int64_t>(sizes[t], n - o);
        for (int64_t l = 0; l < nt; ++l) {
            double* Kr = K->data.data() + (o + l) * n;
            std::fill(Kr, Kr + o, 0.0);
            std::fill(Kr + o + nt, Kr + n, 0.0);
            for (int64_t h = 0; h <= l; ++h) {
                const double v = B->data[l * B->cols + h];
                K->data[(o + l) * n + o + h] = v;
                K->data[(o + h) * n + o + l] = v;
            }
            // At the order of a large net the set-up takes seconds: the
            // thread that runs the solve asks the Stop between rows, and
            // one seen ends the set-up (not ready: the solve ends stopped).
            if (l % 16 == 15) {
                kySolveStop::pulse();
                if (kySolveStop::seen())
                    return;
            }
        }
        o += nt;
    }
    // Rows that no block covers.
    if (o < n)
        std::fill(K->data.begin() + o * n, K->data.begin() + n * n, 0.0);
    preconditioner.reset(new kyCholFullPreconditioner(n, m, pairs, cholFile));
    pcg.reset(new kyPcgSolver(n, 10.0, 1.0, preconditioner.get()));
    m_ready = preconditioner->setup(4, nullptr);
    s.assign(static_cast<size_t>(m), 0.0);
    rx.assign(static_cast<size_t>(n), 0.0);
    rs.assign(static_cast<size_t>(m), 0.0);
    rc.assign(static_cast<size_t>(m), 0.0);
    dx.assign(static_cast<size_t>(n), 0.0);
    ds.assign(static_cast<size_t>(m), 0.0);
    dy.assign(static_cast<size_t>(m), 0.0);
    rhs.assign(static_cast<size_t>(n), 0.0);
    weights.assign(static_cast<size_t>(n + m), 0.0);
    Kmod.reset(kyDenseMatrix::createForOverwrite(n, n));
    for (int64_t i = 0; i < n; ++i) {
        std::copy(K->data.begin() + i * n, K->data.begin() + (i + 1) * n, Kmod->data.begin() + i * n);
        if (i % 64 == 63) {
            kySolveStop::pulse();
            if (kySolveStop::seen()) {
                m_ready = false;
                return;
            }
        }
    }
    startStrategy = Infeasible2;
}

kyIpmSolver::~kyIpmSolver() = default;

QString kyIpmSolver::strategyName(int strategy)
{
    switch (strategy) {
    case AllGaps: return QStringLiteral("ALL_GAPS");
    case AllGapsNew1: return QStringLiteral("ALL_GAPS_NEW1");
    case Infeasible: return QStringLiteral("INFEASIBLE");
    case Infeasible2: return QStringLiteral("INFEASIBLE2");
    case Infeasible3: return QStringLiteral("INFEASIBLE3");
    case MehrotraGaps: return QStringLiteral("MEHROTRA_GAPS");
    default: return QStringLiteral("-1");
    }
}

double kyIpmSolver::rowProduct(int64_t i, const double* v) const
{
    const double* row = K->data.data() + i * n;
    double s0 = 0.0;
    for (int64_t k = 0; k < n; ++k)
        s0 += row[k] * v[k];
    return s0;
}

void kyIpmSolver::gradientRows(const double* x, double* out) const
{
    for (int64_t i = 0; i < m && i < n; ++i)
        out[i] = rowProduct(i, x) - c[i];
}

double kyIpmSolver::startPoint(double* x, double* y, double a, double)
{
    const double d = a;
    double mu = 0.0;
    switch (startStrategy) {
    case AllGaps:
        if (dualMode) {
            for (int j = 0; j < m; ++j)
                s[j] = 1.0;
            int retry = 0;
            bool changed = true;
            while (changed) {
                changed = false;
                for (int i = 0; i < m; ++i) {
                    const double t = rowProduct(i, s.data());
                    if (t <= 0.0) {
                        s[i] += (std::fabs(t) + 0.01) / K->data[static_cast<int64_t>(i) * n + i];
                        changed = true;
                    }
                }
                if (!changed || retry > 10000 || kySolveStop::requested())
                    break;
                ++retry;
            }
            for (int pass = 0;; ++pass) {
                const double factor = pass == 0 ? 1.0 : 1.5;
                bool failed = false;
                double sum = 0.0;
                for (int j = 0; j < m; ++j) {
                    s[j] *= factor;
                    x[j] = s[j];
                    y[j] = 0.0;
                }
                for (int j = 0; j < m && !failed; ++j) {
                    y[j] = rowProduct(j, x) - c[j];
                    if (y[j] < kPositivity)
                        failed = true;
                    else
                        sum += s[j] * y[j];
                }
                mu = sum / m;
                if (!failed || retry > 10000 || kySolveStop::requested())
                    break;
                ++retry;
            }
        } else {
            const std::vector<double>& L = preconditioner->factorRows;
            std::vector<double> w(static_cast<size_t>(n));
            double C = 1.0;
            for (int retry = 0;; ++retry) {
                w = c;
                for (int j = 0; j < m; ++j) {
                    y[j] = C;
                    const int i = pairs[j].first, k = pairs[j].second;
                    if (i >= 0)
                        w[i] = -w[i] + d * y[j];
                    if (n != m && k >= 0)
                        w[k] = -w[k] - d * y[j];
                }
                for (int64_t i = 0; i < n; ++i) {
                    double t = w[i];
                    for (int64_t j = 0; j < i; ++j)
                        t -= L[i * (i + 1) / 2 + j] * x[j];
                    x[i] = t / L[i * (i + 1) / 2 + i];
                }
                for (int64_t i = n - 1; i >= 0; --i) {
                    double t = x[i] / L[i * (i + 1) / 2 + i];
                    x[i] = t;
                    for (int64_t j = 0; j < i; ++j)
                        x[j] -= L[i * (i + 1) / 2 + j] * t;
                }
                bool failed = false;
                double sum = 0.0;
                for (int j = 0; j < m; ++j) {
                    const int i = pairs[j].first, k = pairs[j].second;
                    s[j] = -b[j] + (i >= 0 ? d * x[i] : 0.0);
                    if (n != m && k >= 0)
                        s[j] -= d * x[k];
                    if (s[j] < kPositivity)
                        failed = true;
                    sum += s[j] * y[j];
                }
                mu = sum / m;
                if (!failed || retry >= 10000 || kySolveStop::requested())
                    break;
                C *= 1.5;
            }
        }
        break;
    case AllGapsNew1: {
        if (!dualMode)
            return 0.0;
        for (int j = 0; j < m; ++j)
            s[j] = x[j];
        double sum = 0.0;
        for (int pass = 0; pass < 10002; ++pass) {
            bool changed = false;
            sum = 0.0;
            for (int j = m - 1; j >= 0; --j) {
                y[j] = rowProduct(j, s.data()) - c[j];
                if (y[j] <= 0.0) {
                    s[j] += (std::fabs(y[j]) + 0.01) / K->data[static_cast<int64_t>(j) * n + j];
                    changed = true;
                }
                sum += s[j] * y[j];
            }
            if (!changed || kySolveStop::requested())
                break;
        }
        for (int j = 0; j < m; ++j)
            x[j] = s[j];
        mu = sum / m;
        break;
    }
    case Infeasible:
        for (int j = 0; j < m; ++j)
            s[j] = y[j] = 1.0;
        std::fill(x, x + n, 0.0);
        mu = 1.0;
        break;
    case Infeasible2:
    case Infeasible3: {
        const double h = (n >= 1000 && n <= 9999) ? 0.1 : (n >= 10001 ? 0.01 : 1.0);
        if (startStrategy == Infeasible2) {
            std::fill(x, x + n, 0.0);
            for (int j = 0; j < m; ++j)
                s[j] = y[j] = 1.0;
        } else {
            std::fill(x, x + n, 1.0);
            for (int j = 0; j < m; ++j) {
                const int i = pairs[j].first, k = pairs[j].second;
                double r = -b[j] - (i >= 0 ? d * x[i] : 0.0);
                if (n != m && k >= 0)
                    r += d * x[k];
                s[j] = r > 1.0 ? r : 1.0;
                y[j] = 1.0;
            }
        }
        for (int64_t i = 0; i < n; ++i)
            rx[i] = c[i] - rowProduct(i, x);
        for (int j = 0; j < m; ++j)
            rs[j] = s[j] - b[j];
        for (int j = 0; j < m; ++j) {
            const int i = pairs[j].first, k = pairs[j].second;
            if (i >= 0) {
                rx[i] += d * y[j];
                rs[j] -= d * x[i];
            }
            if (n != m && k >= 0) {
                rx[k] -= d * y[j];
                rs[j] += d * x[k];
            }
        }
        const double r = std::max(norm2(rx, n), norm2(rs, m));
        const double f = (r / m >= h) ? r / (m * h) : 1.0;
        if (startStrategy == Infeasible2) {
            for (int j = 0; j < m; ++j)
                s[j] = y[j] = f;
            mu = f * f;
        } else {
            double sum = 0.0;
            for (int j = 0; j < m; ++j) {
                s[j] *= f;
                y[j] *= f;
                sum += s[j] * y[j];
            }
            mu = sum / m;
        }
        break;
    }
    case MehrotraGaps: {
        if (n != m)
            return 0.0;
        kyDenseMatrix M(n, n);
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                M.data[i * n + j] = rowProduct(i, &K->data[j * n]) + (i == j ? 1.0 : 0.0);
        kyCholFullPreconditioner identity(n);
        kyPcgSolver solver(n, 10.0, 1.0, &identity);
        std::vector<double> rhsv(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i)
            rhsv[i] = -c[i];
        solver.solve(M, rhsv.data(), y);
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            s[i] = -rowProduct(i, y);
            x[i] = s[i];
        }
        for (int64_t i = 0; i < n; ++i) {
            s[i] = std::max(s[i], 1.0);
            y[i] = std::max(y[i], 1.0);
            sum += s[i] * y[i];
        }
        mu = sum / m;
        break;
    }
    default:
        break;
    }
    return mu;
}

void kyIpmSolver::run(double* x, double* y, double tolerance)
{
    notConverged = false;
    iterationCount = 0;
    const double d = (m == n) ? 1.0 : -1.0;
    double mu = startPoint(x, y, d, d);
    pcg->curvatureThreshold = 0.1;
    pcg->stepThreshold = 0.1;
    if (preconditioner->kindName() == QLatin1String("ICHOL")) {
        for (int j = 0; j < m; ++j) {
            const int64_t i = pairs[j].first, k = pairs[j].second;
            if (i >= 0)
                Kmod->data[i * n + i] += 1e5;
            if (n != m && k >= 0 && i >= 0) {
                Kmod->data[k * n + k] += 1e5;
                Kmod->data[std::max(i, k) * n + std::min(i, k)] -= 1e5;
                Kmod->data[std::min(i, k) * n + std::max(i, k)] -= 1e5;
            }
            weights[j] = 1e5;
        }
        preconditioner->buildPattern(*Kmod, static_cast<int>(0.9 * n), dualMode ? 1 : 0);
    }
    // Which unknowns a constraint touches: the others keep their own
    // stationarity rows in the Newton right-hand side.
    std::vector<char> constrained(static_cast<size_t>(n), 0);
    for (int j = 0; j < m; ++j) {
        if (pairs[j].first >= 0)
            constrained[pairs[j].first] = 1;
        if (n != m && pairs[j].second >= 0)
            constrained[pairs[j].second] = 1;
    }
    std::vector<double> dxa(static_cast<size_t>(n));
    double* km = Kmod->data.data();
    const double* k0 = K->data.data();
    auto ratioTest = [&]() {
        double alpha = 1.0;
        for (int j = 0; j < m; ++j) {
            if (s[j] + alpha * ds[j] <= 0.0)
                alpha = -0.9 * s[j] / ds[j];
            if (y[j] + alpha * dy[j] <= 0.0)
                alpha = -0.9 * y[j] / dy[j];
        }
        return alpha;
    };
    auto directions = [&]() {
        for (int j = 0; j < m; ++j) {
            const int i = pairs[j].first, k = pairs[j].second;
            ds[j] = (i >= 0 ? dx[i] : 0.0) - rs[j];
            if (n != m && k >= 0)
                ds[j] -= dx[k];
            dy[j] = (rc[j] - ds[j] * y[j]) / s[j];
        }
    };
    // Largest stationarity and constraint residual of (x, s, y), relative to
    // the size of the data. With constraints that join two unknowns
    // (n != m) the multipliers are the contact forces, and the conjugate
    // gradients, whose preconditioner only approximates that Newton matrix,
    // can leave the stationarity far from met when mu is already small: such
    // a run is not converged.
    double cScale = 1.0, bScale = 1.0;
    for (int64_t i = 0; i < n; ++i)
        cScale = std::max(cScale, std::fabs(c[i]));
    for (int j = 0; j < m; ++j)
        bScale = std::max(bScale, std::fabs(b[j]));
    auto infeasibility = [&]() {
        std::vector<double>& r = dxa;
        kyPcgSolver::symmetricProduct(*K, x, r.data());
        for (int64_t i = 0; i < n; ++i)
            r[i] = d * c[i] - r[i];
        double worstS = 0.0;
        for (int j = 0; j < m; ++j) {
            const int i = pairs[j].first, k = pairs[j].second;
            double rsj = s[j] - b[j];
            if (i >= 0) {
                r[i] += y[j];
                rsj -= x[i];
            }
            if (n != m && k >= 0) {
                r[k] -= y[j];
                rsj += x[k];
            }
            worstS = std::max(worstS, std::fabs(rsj));
        }
        double worstX = 0.0;
        for (int64_t i = 0; i < n; ++i)
            worstX = std::max(worstX, std::fabs(r[i]));
        return std::max(worstX / cScale, worstS / bScale);
    };
    for (;;) {
        if (kySolveStop::requested()) {
            notConverged = true;
            break;
        }
        // Newton matrix from K and the weights.
        for (int j = 0; j < m; ++j) {
            const int64_t i = pairs[j].first, k = pairs[j].second;
            const double w = y[j] / s[j];
            if (i >= 0)
                km[i * n + i] = k0[i * n + i] + w;
            if (n != m && k >= 0) {
                km[k * n + k] = k0[k * n + k] + w;
            }
            if (n != m && k >= 0 && i >= 0) {
                const int64_t hi = std::max(i, k), lo = std::min(i, k);
                km[hi * n + lo] = k0[hi * n + lo] - w;
                km[lo * n + hi] = k0[lo * n + hi] - w;
            }
            weights[j] = w;
        }
        preconditioner->update(weights.data(), blockSizes, *Kmod);
        // Residuals and the right-hand side.
        kyPcgSolver::symmetricProduct(*K, x, rx.data());
        for (int64_t i = 0; i < n; ++i) {
            rx[i] = d * c[i] - rx[i];
            rhs[i] = constrained[i] ? 0.0 : rx[i];
        }
        for (int j = 0; j < m; ++j) {
            rs[j] = s[j] - b[j];
            rc[j] = -(s[j] * y[j]);
        }
        for (int j = 0; j < m; ++j) {
            const int i = pairs[j].first, k = pairs[j].second;
            if (i >= 0) {
                rx[i] += y[j];
                rs[j] -= x[i];
            }
            if (n != m && k >= 0) {
                rx[k] -= y[j];
                rs[j] += x[k];
                rhs[k] = rx[k] - (rs[j] * y[j] / s[j] + rc[j] / s[j]);
            }
            if (i >= 0)
                rhs[i] = rx[i] + rs[j] * y[j] / s[j] + rc[j] / s[j];
        }
        // Predictor.
        std::fill(dx.begin(), dx.end(), 0.0);
        pcg->solve(*Kmod, rhs.data(), dx.data());
        directions();
        double alpha = ratioTest();
        double sum = 0.0;
        for (int j = 0; j < m; ++j)
            sum += (s[j] + alpha * ds[j]) * (y[j] + alpha * dy[j]);
        const double sigma = std::pow(sum / m / mu, 3.0);
        // Corrector.
        if (alpha < 0.7) {
            dxa = dx;
            const double t = sigma * mu;
            for (int64_t i = 0; i < n; ++i)
                if (!constrained[i])
                    rhs[i] = 0.0;
            for (int j = 0; j < m; ++j) {
                const int i = pairs[j].first, k = pairs[j].second;
                if (i >= 0)
                    rhs[i] = (t - ds[j] * dy[j]) / s[j];
                if (n != m && k >= 0)
                    rhs[k] = (ds[j] * dy[j] - t) / s[j];
                rc[j] = -(s[j] * y[j] + ds[j] * dy[j] - t);
            }
            pcg->solve(*Kmod, rhs.data(), dx.data());
            for (int64_t i = 0; i < n; ++i)
                dx[i] += dxa[i];
            directions();
            alpha = ratioTest();
        }
        for (int64_t i = 0; i < n; ++i)
            x[i] += alpha * dx[i];
        sum = 0.0;
        for (int j = 0; j < m; ++j) {
            s[j] += alpha * ds[j];
            y[j] += alpha * dy[j];
            sum += s[j] * y[j];
        }
        mu = sum / m;
        activeCount = 0;
        ++iterationCount;
        if (iterationCount > 150 || !std::isfinite(mu)) {
            notConverged = true;
            break;
        }
        if (mu < 1e-8)
            pcg->curvatureThreshold = pcg->stepThreshold = 1e-7;
        else if (mu < 1e-6)
            pcg->curvatureThreshold = pcg->stepThreshold = 0.01;
        else if (mu < 0.001)
            pcg->curvatureThreshold = pcg->stepThreshold = 0.1;
        if (!(mu > tolerance))
            break;
    }
    if (!notConverged && n != m && infeasibility() > 1e-6)
        notConverged = true;
}

namespace {

// Why the iteration is not converged, in words.
QString ipmNotConverged(int iterations)
{
    if (iterations > 150)
        return QStringLiteral("the interior-point method did not converge within 150 iterations");
    return QStringLiteral("the interior-point method did not converge: after %1 iterations its answer still "
                          "crosses the contact rows or is not finite")
        .arg(iterations);
}

} // namespace

void kyQuadraticProblem::solveIpm(kyQuadraticProblem* primal, kyQuadraticProblem* dual)
{
    QElapsedTimer timer;
    timer.start();
    const int n = size;
    const int m = cnum;
    kySolveFailure::clear(*this);
    forces.assign(static_cast<size_t>(m), 0.0);
    if (dualFlag == 0 && partCount > 1) {
        status = kyStatusIpmManyParts;
        return;
    }
    // The method needs the operator, a factor file of its order, at least one
    // constraint and no more constraints than unknowns.
    if (m <= 0 || m > n || blocks.empty() || static_cast<int>(loads.size()) < n
        || static_cast<int>(gaps.size()) < m || static_cast<int>(pairs.size()) < m
        || !checkSolverInput(m, pairs, gaps, "IPM")
        || (primal && !checkPrimalPairs(primal != this ? primal : nullptr, primal->pairs, m, "IPM"))) {
        status = kyStatusFailed;
        if (kySolveFailure::of(*this).detail.isEmpty())
            kySolveFailure::record(*this, m <= 0 ? QStringLiteral("the interior-point method needs at least one contact row")
                            : m > n ? QStringLiteral("the interior-point method takes no more contact rows than "
                                                     "unknowns (%1 rows, %2 unknowns)")
                                          .arg(m)
                                          .arg(n)
                                    : QStringLiteral("the problem's data do not fit the interior-point method"));
        return;
    }
    // Every load and gap 0: the answer is 0, displacements and forces alike,
    // and the iteration, which keeps its iterates inside the rows, would
    // only approach it. (The primal's loads and gaps are this problem's
    // own or make them: they are 0 as well.)
    bool zeroData = true;
    for (int i = 0; i < n && zeroData; ++i)
        zeroData = loads[static_cast<size_t>(i)] == 0.0;
    for (int j = 0; j < m && zeroData; ++j)
        zeroData = gaps[static_cast<size_t>(j)] == 0.0;
    if (zeroData && primal && primal != this) {
        for (double v : primal->loads)
            zeroData = zeroData && v == 0.0;
        for (int j = 0; j < m && j < static_cast<int>(primal->gaps.size()); ++j)
            zeroData = zeroData && primal->gaps[static_cast<size_t>(j)] == 0.0;
    }
    QString strategy;
    int active = 0;
    // The preconditioner reads the factor file, which is not written while
    // the factors cost less to compute than to read. (A Stop ends the wait
    // for its write.)
    ensureFactorFiles();
    if (kySolveStop::endStopped(*this, "IPM"))
        return;
    // The iteration runs on the problem scaled to a fixed force: loads and
    // gaps times t, so that its answer (displacements and forces, or the
    // forces alone) is t times the problem's own. t brings the largest load
    // of the structure (the primal problem's) to that of ordinary loads, at
    // which the iteration's fixed figures were set: its start point, its
    // stopping complementarity, its residual floors and its
    // conjugate-gradient thresholds then follow the loads and the
    // deformation they cause, whatever their scale. Without loads the gaps
    // alone drive the problem, and the forces they give set t instead:
    // each row's gap times the stiffness of its unknowns, or in the dual
    // form each row's linear term (its gap) over its own flexibility.
    // Otherwise an answer set by gaps of 1e-9 mm is 0 to within the fixed
    // figures and the iteration stops with forces across the open gaps.
    // (Under loads, open gaps give no force: the loads keep the scale.)
    double t = 1.0;
    {
        const kyQuadraticProblem* withLoads = dualFlag == 0 ? this : primal;
        double loadMax = 0.0;
        if (withLoads)
            for (double v : withLoads->loads)
                loadMax = std::max(loadMax, std::fabs(v));
        // The stiffness diagonal is needed only without loads.
        std::vector<double> diagonal;
        if (loadMax == 0.0) {
            diagonal.assign(static_cast<size_t>(n), 0.0);
            int64_t o = 0;
            for (size_t k = 0; k < blocks.size() && k < blockSizes.size(); ++k) {
                const kyDenseMatrix* B = blocks[k];
                for (int64_t l = 0; B && l < blockSizes[k] && o + l < n; ++l)
                    diagonal[static_cast<size_t>(o + l)] = std::fabs(B->data[static_cast<size_t>(l * B->cols + l)]);
                o += blockSizes[k];
            }
        }
        // A row that never binds (a bound of -1e300 and the like) sets no
        // scale.
        double gapForce = 0.0;
        if (loadMax == 0.0 && dualFlag == 1) {
            for (int i = 0; i < n; ++i)
                if (diagonal[static_cast<size_t>(i)] > 0.0 && std::fabs(loads[static_cast<size_t>(i)]) < 1e100)
                    gapForce = std::max(gapForce, std::fabs(loads[static_cast<size_t>(i)]) / diagonal[static_cast<size_t>(i)]);
        } else if (loadMax == 0.0) {
            for (int j = 0; j < m; ++j) {
                double k = 0.0;
                for (int side : {pairs[static_cast<size_t>(j)].first, pairs[static_cast<size_t>(j)].second})
                    if (side >= 0 && side < n)
                        k = std::max(k, diagonal[static_cast<size_t>(side)]);
                if (std::fabs(gaps[static_cast<size_t>(j)]) < 1e100)
                    gapForce = std::max(gapForce, std::fabs(gaps[static_cast<size_t>(j)]) * k);
            }
        }
        const double force = std::max(loadMax, gapForce);
        // The plain primal form, which the calculation does not offer with
        // this method, keeps the loads as given: its start and its
        // gradient-row multipliers were set on them.
        if (force > 0.0 && std::isfinite(force) && (dualFlag == 1 || relativeKind != 0))
            t = kIpmLoad / force;
    }
    std::vector<double> scaledLoads(loads.begin(), loads.begin() + n), scaledGaps(gaps.begin(), gaps.begin() + m);
    for (double& v : scaledLoads)
        v *= t;
    for (double& v : scaledGaps)
        v *= t;
    if (zeroData) {
        solution.assign(static_cast<size_t>(n), 0.0);
        std::fill(forces.begin(), forces.end(), 0.0);
        if (dualFlag == 1) {
            if (!dualWork)
                dualWork = new double[static_cast<size_t>(m)];
            std::fill(dualWork, dualWork + m, 0.0);
            if (primal && primal != this)
                primal->solution.assign(static_cast<size_t>(primal->size), 0.0);
        }
        strategy = QStringLiteral("zero data");
    } else {
        kyIpmSolver solver(n, m, pairs, scaledGaps, scaledLoads, blocks, blockSizes, cholFile, icholFile,
                           relativeKind, dualFlag);
        // A Stop in the set-up: no run.
        if (kySolveStop::endStopped(*this, "IPM"))
            return;
        if (!solver.ready()) {
            status = kyStatusFailed;
            kySolveFailure::record(*this, QStringLiteral("the interior-point method cannot read the factors of the stiffness"));
            sessionLog.writeLine(QStringLiteral("\nIPM: the factor file \"") + cholFile
                                 + QStringLiteral("\" is missing or does not match the problem"));
            return;
        }
        if (dualFlag == 0) {
            std::vector<double> x(static_cast<size_t>(n), 0.0);
            // The relative problem too runs to 1e-9: at 1e-7 its
            // displacements stay some 1e-5 off the optimum.
            solver.run(x.data(), forces.data(), 1e-9);
            if (kySolveStop::endStopped(*this, "IPM"))
                return;
            if (solver.notConverged)
                status = kyStatusIpmNotConverged;
            if (solver.notConverged)
                kySolveFailure::record(*this, ipmNotConverged(solver.iterationCount));
            solution.assign(x.begin(), x.end());
            for (int j = 0; j < m && solver.pairsTurned; ++j) {
                const int a = pairs[j].first, b = pairs[j].second;
                if (a >= 0) {
                    solution[a] = x[a];
                    if (b >= 0)
                        solution[b] = x[b];
                } else if (b >= 0) {
                    solution[b] = -x[b];
                }
            }
            strategy = kyIpmSolver::strategyName(solver.startStrategy);
            active = solver.activeCount;
            // One unknown per constraint: the multipliers are the gradient
            // rows; otherwise the iteration's multipliers are kept.
            if (n == m)
                solver.gradientRows(x.data(), forces.data());
            for (double& v : solution)
                v /= t;
            for (int j = 0; j < m; ++j)
                forces[static_cast<size_t>(j)] /= t;
        } else {
            solver.startStrategy = kyIpmSolver::AllGaps;
            solution.resize(static_cast<size_t>(n));
            if (!dualWork)
                dualWork = new double[static_cast<size_t>(m)];
            solver.run(solution.data(), dualWork, 1e-10);
            if (kySolveStop::endStopped(*this, "IPM"))
                return;
            if (solver.notConverged)
                status = kyStatusIpmNotConverged;
            if (solver.notConverged)
                kySolveFailure::record(*this, ipmNotConverged(solver.iterationCount));
            for (double& v : solution)
                v /= t;
            for (int j = 0; j < m; ++j)
                dualWork[j] /= t;
            if (primal && !flexibility().empty())
                forcesToDisplacements(primal->pairs, solution, primal->loads, 1.0,
                                      primal->solution, 0);
            strategy = kyIpmSolver::strategyName(solver.startStrategy);
            active = solver.activeCount;
            for (int i = 0; i < n && i < m; ++i)
                forces[i] = solution[i];
        }
    }
    const double elapsed = timer.elapsed() / 1000.0;
    double err = 0.0;
    if (primal && dual && !dual->flexibility().empty()) {
        dual->forcesToDisplacements(primal->pairs, forces, primal->loads, 1.0, primal->solution,
                                    0);
        err = primal->computeResidual(primal->pairs, primal->gaps, primal->solution, &forces, 0);
    } else if (primal) {
        err = primal->computeResidual(primal->pairs, primal->gaps, primal->solution, &forces, 0);
    }
    // A Stop in the reading of the flexibility leaves no displacements: no
    // answer.
    if (kySolveStop::endStopped(*this, "IPM"))
        return;
    if (status == kyStatusSolved) {
        const bool filled = primal && primal != this
                            && (!flexibility().empty() || (dual && !dual->flexibility().empty()));
        if (!kySolutionCheck::verifySolve(*this, primal, pairs, gaps,
                                          primal ? primal->pairs : pairs,
                                          primal ? primal->gaps : gaps, 0, dualFlag == 1, filled,
                                          kySolutionCheck::iterativeTolerance, "IPM"))
            status = kyStatusIpmNotConverged;
    }
    sessionLog.writeLine(kySolverLog::parallelBanner());
    const QString type = dualFlag ? QStringLiteral("D")
                                  : (relativeKind != 0 ? QStringLiteral("R") : QStringLiteral("P"));
    sessionLog.writeLine(QStringLiteral("\n IPM type:") + type
                         + QString::asprintf(
                             " | size: %5i | cnum: %5i | nact: %5i | time: %lf s  | err: %e", n,
                             m, active, elapsed, err)
                         + QStringLiteral("\nIPM case -- gap:") + strategy);
    if (status == kyStatusIpmNotConverged)
        sessionLog.writeLine(QStringLiteral("\nDid not converge"));
}
