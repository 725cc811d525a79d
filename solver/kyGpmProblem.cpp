#include "kyGpmProblem.h"

#include "kyDenseMatrix.h"
#include "kyGpmSubspaceSolver.h"
#include "kySolutionCheck.h"
#include "kySolveFailure.h"
#include "kySolveStop.h"
#include "kySolverLog.h"

#include "common/kySessionLog.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace {

const double kBig = 1e300;
// Backtracking shrinks the step by 0.95 at a time: after this many
// reductions it lies below DBL_EPSILON of a whole step.
const int kBacktrackLimit = 1 + int(std::log(DBL_EPSILON) / std::log(0.95));

// The products and formings below share their rows among a team: the thread
// that runs the solve asks the Stop between rows, and once it has seen one
// the team skips the rows left (kyStopFlag::skip). The solve then ends
// without an answer and drops what the piece made: nothing of it is kept.
// Without a Stop every row is formed, the same bits as without the flag.
void matVec(const kyDenseMatrix& A, const double* x, double* y)
{
    const int64_t N = A.rows;
    const int64_t ld = A.cols;
    const double* a = A.data.data();
    kyStopFlag stop;
#pragma omp parallel for schedule(static) if (N >= 256)
    for (int64_t i = 0; i < N; ++i) {
        // A product of a large order runs long: the thread that runs the
        // solve asks every 64 rows.
        if (stop.skip(i, 64))
            continue;
        const double* row = a + i * ld;
        double s0 = 0.0, s1 = 0.0;
        int64_t k = 0;
        for (; k + 2 <= N; k += 2) {
            s0 += row[k] * x[k];
            s1 += row[k + 1] * x[k + 1];
        }
        for (; k < N; ++k)
            s0 += row[k] * x[k];
        y[i] = s0 + s1;
    }
}

// y = A x as matVec, and a_i = sum_k |A_ik x_k|, the size of the terms
// each entry of y is summed from: its rounding is some DBL_EPSILON of that.
void matVecAbs(const kyDenseMatrix& A, const double* x, double* y, double* a)
{
    const int64_t N = A.rows;
    const int64_t ld = A.cols;
    const double* m = A.data.data();
    kyStopFlag stop;
#pragma omp parallel for schedule(static) if (N >= 256)
    for (int64_t i = 0; i < N; ++i) {
        if (stop.skip(i, 64))
            continue;
        const double* row = m + i * ld;
        double s0 = 0.0, s1 = 0.0, t0 = 0.0, t1 = 0.0;
        int64_t k = 0;
        for (; k + 2 <= N; k += 2) {
            const double p0 = row[k] * x[k], p1 = row[k + 1] * x[k + 1];
            s0 += p0;
            s1 += p1;
            t0 += std::fabs(p0);
            t1 += std::fabs(p1);
        }
        for (; k < N; ++k) {
            const double p0 = row[k] * x[k];
            s0 += p0;
            t0 += std::fabs(p0);
        }
        y[i] = s0 + s1;
        a[i] = t0 + t1;
    }
}

// State of one bound-constrained solve.
struct BoxState {
    const kyDenseMatrix& A;
    const std::vector<double>& c;
    const std::vector<double>& l;
    const std::vector<double>& u;
    const double* w;
    int N;
    // The kind of each variable (null: all of one kind) and how many kinds
    // there are. Each kind is measured on scales of its own.
    const std::vector<char>* kinds = nullptr;
    int kindCount = 1;

    // sum_k |A_ik y_k| at the point of the last product(), for classify.
    std::vector<double> terms;
    // sum_k |A_ik| of each row, for the rounding of the point in classify.
    std::vector<double> rowAbs;
    // Per kind, for classify: force scale, largest square of a gradient
    // entry, sum of squares and of their roundings.
    mutable std::vector<double> kindScale, kindLoad, kindLargest, kindPhi, kindRounding;

    double pen(int i) const { return w ? w[i] : -1.0; }
    int kindOf(int i) const { return kinds ? (*kinds)[size_t(i)] : 0; }

    // sum_k |A_ik| of every row.
    void rowSums()
    {
        rowAbs.resize(static_cast<size_t>(N));
        const int64_t ld = A.cols;
        const double* a = A.data.data();
        kyStopFlag stop;
#pragma omp parallel for schedule(static) if (N >= 256)
        for (int64_t i = 0; i < N; ++i) {
            if (stop.skip(i, 64))
                continue;
            const double* row = a + i * ld;
            double s = 0.0;
            for (int64_t k = 0; k < N; ++k)
                s += std::fabs(row[k]);
            rowAbs[size_t(i)] = s;
        }
    }

    // Ay = A y, and the size of its terms at y for the next classify.
    void product(const std::vector<double>& y, std::vector<double>& Ay)
    {
        terms.resize(static_cast<size_t>(N));
        matVecAbs(A, y.data(), Ay.data(), terms.data());
    }

    // Gradient g = Ay + c and the sets J (blocked) and F (inside the box).
    // Returns the largest square of an entry of g over the square of its force
    // scale, each kind of variable on its own scale and over its own entries,
    // and the largest of the kinds' figures: where rows of different kinds
    // differ in size by orders (a hole's tangential rows keep their clearance
    // of tenths of a millimetre beside contacts whose gaps and loads are
    // light), one scale for all would let the light kind stop on a share of the
    // heavy one's size, far from its own answer. The largest, not the mean: a
    // mean over many rows lets a few of them stop far from 0, and where rows of
    // very different size meet (a hole's imposed shift beside light contacts)
    // the forces of those few rows then leave their neighbours' gaps wrong by a
    // share of the large figures. A kind's force scale is the largest of its
    // terms, max_i max(|c_i|, |(Ay)_i|), but not above its largest linear term
    // max_i |c_i| (its loads) where it has one: forces that the operator
    // carries beside light loads (a hole's imposed shift in the primal
    // unknowns) are no measure of how far the light rows may stop from their
    // answer. Each entry is then measured on its own row's scale where that is
    // lighter than its kind's: the size of the terms it sums, max(|c_i|, sum_k
    // |A_ik y_k|), and of the penalty where one enters it. Without loads the
    // forces of a hole's imposed shift are all a kind has, and measured against
    // them the light directions beside them (the out-of-plane unknowns of a
    // three-dimensional plate) would stop a share of the clearance away from
    // their answer; on their own rows' scale they stop a share of their own
    // terms away. So neither the stopping test nor the sign taken for a blocked
    // variable hides a share of a light load or of a light row. But no row's
    // scale lies below the rounding of the point, DBL_EPSILON of sum_k |A_ik|
    // times the point's largest entry. The scale is that of the point given.
    // A linear term of 1e100 or more stands for a row that never binds (a
    // gap of -1e300): it is no size of the problem and takes no part.
    // A gradient within the rounding of its own evaluation (DBL_EPSILON of
    // sum_k |A_ik y_k| + |c_i| over the variables it counts on) reads 0:
    // where terms cancel, the stopping test may lie below what the
    // gradient can show, and no step brings it lower.
    // The rounding, too, is weighed per kind: the rounding of heavy rows
    // does not cover a light kind's error.
    // The point given must be that of the last product().
    double classify(const std::vector<double>& y, const std::vector<double>& Ay,
                    std::vector<double>& g, std::vector<char>& J, std::vector<char>& F) const
    {
        const size_t K = size_t(kindCount);
        kindScale.assign(K, 0.0);
        kindLargest.assign(K, 0.0);
        kindPhi.assign(K, 0.0);
        kindRounding.assign(K, 0.0);
        kindLoad.assign(K, 0.0);
        for (int i = 0; i < N; ++i) {
            const double ci = std::fabs(c[i]) < 1e100 ? std::fabs(c[i]) : 0.0;
            const size_t k = size_t(kindOf(i));
            kindScale[k] = std::max(kindScale[k], std::max(ci, std::fabs(Ay[i])));
            kindLoad[k] = std::max(kindLoad[k], ci);
        }
        double pointSize = 0.0;
        for (int i = 0; i < N; ++i)
            pointSize = std::max(pointSize, std::fabs(y[i]));
        // A kind whose terms are all 0 has gradient 0 (DBL_MIN only keeps
        // the quotient below defined).
        for (size_t k = 0; k < K; ++k) {
            double& scale = kindScale[k];
            if (kindLoad[k] > 0.0)
                scale = std::min(scale, kindLoad[k]);
            scale = std::max(scale, DBL_MIN);
        }
        for (int i = 0; i < N; ++i) {
            const size_t k = size_t(kindOf(i));
            const double ci0 = std::fabs(c[i]) < 1e100 ? std::fabs(c[i]) : 0.0;
            double rowScale =
                std::max(std::min(kindScale[k], std::max(ci0, terms[size_t(i)])), DBL_MIN);
            // Never below the rounding of the point: its entries are known to
            // DBL_EPSILON of its size (the steps that made them summed terms
            // that large), and this row turns that into DBL_EPSILON of
            // sum_k |A_ik| times the size. A row whose own terms lie below
            // (rows without loads whose answer is 0, a plate's in-plane
            // unknowns beside its contacts) holds only rounding: each
            // Newton step leaves it DBL_EPSILON of what it was, and measured
            // on its own terms its gradient stays a share of them until it
            // underflows.
            rowScale = std::max(rowScale, DBL_EPSILON * rowAbs[size_t(i)] * pointSize);
            const double zero = 1e-10 * rowScale;
            double gi = Ay[i] + c[i];
            J[i] = 0;
            const double wi = pen(i);
            if (l[i] < y[i] && y[i] < u[i]) {
                F[i] = 1;
            } else if (y[i] < l[i]) {
                // Only a penalised variable lies outside its box.
                F[i] = 0;
                gi -= std::max(wi, 0.0);
                rowScale = std::max(rowScale, wi);
            } else if (y[i] > u[i]) {
                F[i] = 0;
                gi += std::max(wi, 0.0);
                rowScale = std::max(rowScale, wi);
            } else {
                const bool blockedAtU = (y[i] == u[i] && gi < zero);
                const bool blocked = blockedAtU || (y[i] == l[i] && gi > -zero);
                // A fixed variable (l = u) is blocked at whichever bound holds it.
                const bool atU = blockedAtU || (y[i] == u[i] && y[i] != l[i]);
                if (!blocked) {
                    F[i] = 1;
                } else if (wi >= 0.0 && ((atU && gi + wi <= -zero) || (!atU && gi - wi >= zero))) {
                    F[i] = 0;
                    gi += atU ? wi : -wi;
                    rowScale = std::max(rowScale, wi);
                } else {
                    F[i] = 1;
                    J[i] = 1;
                    // Held at its bound, by the box or by its penalty (a
                    // gradient that the penalty meets within the zero
                    // above: the reverse row sits at its own bound as
                    // well), its push outward is no violation.
                    const bool outward = atU ? gi < 0.0 : gi > 0.0;
                    if (outward)
                        gi = 0.0;
                }
            }
            g[i] = gi;
            kindPhi[k] += gi * gi;
            kindLargest[k] = std::max(kindLargest[k], (gi / rowScale) * (gi / rowScale));
            if (F[i]) {
                const double ci = std::fabs(c[i]) < 1e100 ? std::fabs(c[i]) : 0.0;
                const double ri = DBL_EPSILON * (terms[size_t(i)] + ci);
                kindRounding[k] += ri * ri;
            }
        }
        double worst = 0.0;
        for (size_t k = 0; k < K; ++k)
            if (!std::isfinite(kindPhi[k]))
                return HUGE_VAL;
            else if (kindPhi[k] > kindRounding[k])
                worst = std::max(worst, kindLargest[k]);
        return worst;
    }

    // Whether the step rule keeps variable i inside its box: a variable
    // without a penalty always, a penalised one while it is inside (a
    // penalty of exactly 0 never).
    bool clips(int i, const std::vector<char>& F) const
    {
        const double wi = pen(i);
        return !w || wi < 0.0 || (wi != 0.0 && F[size_t(i)]);
    }

    // y = project(yOld - t d) by the step rule.
    void project(const std::vector<double>& yOld, const std::vector<double>& d, double t,
                 const std::vector<char>& F, std::vector<double>& y) const
    {
        for (int i = 0; i < N; ++i) {
            double yi = yOld[i] - t * d[i];
            const double wi = pen(i);
            if (!w || wi != 0.0) {
                if (clips(i, F)) {
                    if (yi > u[i])
                        yi = u[i];
                    else if (yi < l[i])
                        yi = l[i];
                } else {
                    if (yi < u[i] && u[i] <= yOld[i])
                        yi = u[i];
                    else if (yOld[i] <= l[i] && l[i] < yi)
                        yi = l[i];
                }
            }
            y[i] = yi;
        }
    }

    // Decrease from yOld to y = yOld - s; decreaseRounding receives its
    // rounding (a few units of the size of the terms it sums).
    double decrease(const std::vector<double>& s, const std::vector<double>& AyOld,
                    const std::vector<double>& Ay, const std::vector<double>& y)
    {
        double q = 0.0, lin = 0.0, corr = 0.0, size = 0.0;
        for (int i = 0; i < N; ++i) {
            const double qi = s[i] * (AyOld[i] + Ay[i]);
            const double li = c[i] * s[i];
            q += qi;
            lin += li;
            size += 0.5 * std::fabs(qi) + std::fabs(li);
            const double wi = pen(i);
            if (wi > 0.0) {
                if (y[i] < l[i] || l[i] > y[i] + s[i]) {
                    corr -= wi * s[i];
                    size += std::fabs(wi * s[i]);
                }
                if (y[i] > u[i] || y[i] + s[i] > u[i]) {
                    corr += wi * s[i];
                    size += std::fabs(wi * s[i]);
                }
            }
        }
        decreaseRounding = 8.0 * DBL_EPSILON * size;
        return 0.5 * q + lin + corr;
    }
    double decreaseRounding = 0.0;

    // The variables at a bound: within 1e-10 of the problem's size (its
    // largest finite bound or variable), so that under light loads a row
    // open by half its gap is not taken as pressed, and a large one's
    // rounding is no distance from its bound.
    void activeList(const std::vector<double>& y, bool capped, std::vector<int>& active) const
    {
        active.clear();
        double size = 0.0;
        for (int i = 0; i < N; ++i) {
            size = std::max(size, std::fabs(y[i]));
            if (std::fabs(l[i]) < 1e100)
                size = std::max(size, std::fabs(l[i]));
            if (std::fabs(u[i]) < 1e100)
                size = std::max(size, std::fabs(u[i]));
        }
        const double near = 1e-10 * size;
        std::vector<double> Ay(static_cast<size_t>(N));
        bool haveAy = false;
        for (int i = 0; i < N; ++i) {
            if (u[i] - l[i] <= near) {
                if (!haveAy) {
                    matVec(A, y.data(), Ay.data());
                    haveAy = true;
                }
                const double gi = c[i] + Ay[i];
                if (capped)
                    active.push_back(gi <= 0.0 ? i + N : i);
                else
                    active.push_back(gi >= 0.0 ? i : i + N);
            } else {
                if (std::fabs(y[i] - l[i]) <= near)
                    active.push_back(i);
                if (std::fabs(y[i] - u[i]) <= near)
                    active.push_back(i + N);
            }
        }
    }
};

bool allFinite(const std::vector<double>& v)
{
    for (double x : v)
        if (!std::isfinite(x))
            return false;
    return true;
}

} // namespace

int kyBoxQpReport::stepLimitFor(int variables)
{
    return std::max(1000, 3 * std::max(variables, 0));
}

bool solveBoxQp(double tau, const kyDenseMatrix& A, const std::vector<double>& c,
                const std::vector<double>& l, const std::vector<double>& u,
                std::vector<double>& y, std::vector<int>& active, const double* w,
                const std::vector<char>* kinds, kyBoxQpReport* report)
{
    const int N = static_cast<int>(y.size());
    BoxState S{A, c, l, u, w, N};
    active.clear();
    if (report)
        *report = kyBoxQpReport();
    if (N == 0)
        return true;
    auto stopped = [&]() {
        active.clear();
        if (report)
            report->end = kyBoxQpReport::Stopped;
        return false;
    };
    if (kySolveStop::requested())
        return stopped();
    if (kinds && static_cast<int>(kinds->size()) == N) {
        S.kinds = kinds;
        for (char k : *kinds)
            S.kindCount = std::max(S.kindCount, int(k) + 1);
        if (std::any_of(kinds->begin(), kinds->end(), [](char k) { return k < 0; })) {
            S.kinds = nullptr;
            S.kindCount = 1;
        }
    }
    // Start point.
    std::vector<double> h(static_cast<size_t>(N));
    bool outside = false, linear = false;
    for (int i = 0; i < N; ++i) {
        h[i] = u[i] != kBig ? u[i] : (l[i] != -kBig ? l[i] : 0.0);
        if (u[i] < 0.0 || l[i] > 0.0)
            outside = true;
        if (c[i] != 0.0)
            linear = true;
    }
    if (outside || linear)
        y = h;
    else
        std::fill(y.begin(), y.end(), 0.0);
    for (int i = 0; i < N; ++i) {
        if (!w || w[i] < 0.0) {
            y[i] = std::min(y[i], u[i]);
            y[i] = std::max(y[i], l[i]);
        }
    }
    // The size of the start, against which the answer's rounding is
    // weighed at the end.
    double startSize = 0.0;
    for (int i = 0; i < N; ++i)
        startSize = std::max(startSize, std::fabs(y[i]));
    std::vector<double> Ay(N), g(N), g2(N), yOld(N), AyOld(N), d(N), s(N), Ad(N), p(N);
    std::vector<char> J(N), F(N), W(N), J2(N), F2(N), C(N);
    S.rowSums();
    if (kySolveStop::seen())
        return stopped();
    S.product(y, Ay);
    if (kySolveStop::seen())
        return stopped();
    double phi = S.classify(y, Ay, g, J, F);
    const double tau2 = tau * tau;
    kyGpmSubspaceSolver subspace(A);
    // Conjugate gradients, to a millionth of the solve's first squared
    // residual (a thousandth of its norm), while they cost less than a
    // factor of the free variables; then the factor (Q = 0).
    double Q = 1e-6;
    bool retry = false, redo = false, factorUpdate = false, firstFactor = true, shrink = false;
    int iterations = 0;
    const int stepLimit = kyBoxQpReport::stepLimitFor(N);
    // Consecutive steps that found no decrease, and whether the iteration
    // ended on such steps.
    int failedSteps = 0;
    bool stalled = false;
    auto finish = [&](kyBoxQpReport::End end) {
        if (report) {
            report->steps = std::min(iterations, stepLimit);
            report->stepLimit = stepLimit;
            report->end = end;
        }
        return end == kyBoxQpReport::Converged || end == kyBoxQpReport::Stalled;
    };
    // A Stop seen between the pieces of a step (a product, the breakpoints,
    // the direction) ends the solve there, without an answer: the piece in
    // hand skipped what was left of it, and nothing of the step is kept.
    auto stopNow = [&]() {
        active.clear();
        return finish(kyBoxQpReport::Stopped);
    };
    std::vector<std::pair<int, double>> breaks;
    breaks.reserve(static_cast<size_t>(N) + 1);
    std::vector<int> atStart;

    while (phi >= tau2 && !stalled) {
        if (!std::isfinite(phi) || !allFinite(y)) {
            S.activeList(y, true, active);
            return finish(kyBoxQpReport::NotFinite);
        }
        yOld = y;
        AyOld = Ay;
        double phiNew = phi;
        do {
            if (kySolveStop::requested())
                return stopNow();
            if (++iterations > stepLimit) {
                S.activeList(y, true, active);
                return finish(kyBoxQpReport::StepLimit);
            }
            bool noDescent = false;
            if (redo)
                J = W;
            if (shrink || retry) {
                shrink = false;
                Q = 0.0;
            }
            int nF = 0;
            for (int i = 0; i < N; ++i)
                if (!J[i])
                    ++nF;
            const int kCG =
                subspace.direction(g, J, Q, retry && !redo, factorUpdate && !firstFactor, d, true);
            // A Stop seen while the direction was formed (its conjugate
            // gradients or its factor end there): no step is taken.
            if (kySolveStop::seen())
                return stopNow();
            if (Q == 0.0)
                firstFactor = false;
            double v = 0.0, gn = 0.0, dn = 0.0;
            for (int i = 0; i < N; ++i) {
                v += g[i] * d[i];
                gn += g[i] * g[i];
                dn += d[i] * d[i];
            }
            gn = std::sqrt(gn);
            dn = std::sqrt(dn);
            if (!std::isfinite(v) || !std::isfinite(dn)) {
                // A non-positive pivot of the free-variable factor.
                S.activeList(y, true, active);
                return finish(kyBoxQpReport::NotFinite);
            }
            if (kCG > nF / 6)
                Q = 0.0;
            bool skipStep = false;
            // A step below rounding of the point it starts from (1e-15 of
            // its size): the size follows the answer, so that the small
            // corrections of a light load's deformation are steps and not
            // stalls.
            double size = 0.0;
            for (int i = 0; i < N; ++i)
                size = std::max(size, std::fabs(yOld[i]));
            const double tiny = 1e-15 * size;
            if (dn <= tiny || (v / gn) / dn < 1e-5) {
                if (Q > 0.0 || factorUpdate) {
                    retry = true;
                    factorUpdate = false;
                    skipStep = true;
                }
            }
            if (!skipStep) {
                retry = false;
                W = J;
                S.project(yOld, d, 1.0, F, y);
                for (int i = 0; i < N; ++i)
                    s[i] = yOld[i] - y[i];
                int j = 0;
                for (int i = 0; i < N; ++i)
                    if (!J[i] && y[i] == yOld[i] && (yOld[i] == u[i] || yOld[i] == l[i])) {
                        W[i] = 1;
                        ++j;
                    }
                retry = j > 0;
                S.product(y, Ay);
                if (kySolveStop::seen())
                    return stopNow();
                double delta = S.decrease(s, AyOld, Ay, y);
                phiNew = S.classify(y, Ay, g2, J2, F2);
                const bool same = (J2 == W);
                if (delta < 0.1 * v && j > 0) {
                    redo = true;
                    retry = false;
                } else {
                    redo = false;
                    retry = same && Q > 0.0;
                }
                if ((((j > 0) == same && delta < 0.1 * v) || std::fabs(delta) <= S.decreaseRounding) && Q > 0.0)
                    shrink = true;
                if (!redo && delta < 0.1 * v) {
                    // Projected search along y(t) = project(yOld - t d).
                    matVec(A, d.data(), Ad.data());
                    if (kySolveStop::seen())
                        return stopNow();
                    breaks.clear();
                    p = d;
                    for (int i = 0; i < N; ++i) {
                        if (i % 4096 == 4095) {
                            kySolveStop::pulse();
                            if (kySolveStop::seen()) {
                                atStart.clear();
                                return stopNow();
                            }
                        }
                        if (std::fabs(d[i]) <= tiny)
                            continue;
                        const double ti = std::max((yOld[i] - l[i]) / d[i], (yOld[i] - u[i]) / d[i]);
                        if (ti > 1e-15)
                            breaks.push_back({i, ti});
                        else if (S.clips(i, F))
                            atStart.push_back(i);
                    }
                    // A variable on its bound that the direction would push
                    // out of the box stays there from the start, as the step
                    // rule keeps it: left out of the path it would leave the
                    // box along it.
                    for (size_t a = 0; a < atStart.size(); ++a) {
                        const int k = atStart[a];
                        const double pk = p[k];
                        const double* Ak = A.data.data() + static_cast<int64_t>(k) * A.cols;
                        for (int i = 0; i < N; ++i)
                            Ad[i] -= Ak[i] * pk;
                        p[k] = 0.0;
                        if (a % 64 == 63) {
                            kySolveStop::pulse();
                            if (kySolveStop::seen()) {
                                atStart.clear();
                                return stopNow();
                            }
                        }
                    }
                    atStart.clear();
                    std::sort(breaks.begin(), breaks.end(),
                              [](const auto& a, const auto& b) { return a.second < b.second; });
                    breaks.push_back({N, DBL_MAX});
                    y = yOld;
                    Ay = AyOld;
                    std::fill(s.begin(), s.end(), 0.0);
                    double tPrev = 0.0, theta = 0.0;
                    int passed = 0;
                    for (const auto& bp : breaks) {
                        // Each breakpoint costs a few passes over the
                        // variables: the Stop is asked every 64.
                        if (++passed % 64 == 0) {
                            kySolveStop::pulse();
                            if (kySolveStop::seen())
                                return stopNow();
                        }
                        double num = 0.0, den = 0.0;
                        for (int i = 0; i < N; ++i) {
                            num += p[i] * (Ay[i] + c[i]);
                            den += p[i] * Ad[i];
                        }
                        theta = num / den;
                        if (!(theta >= 0.0))
                            theta = 0.0;
                        if (bp.first == N || theta < bp.second - tPrev)
                            break;
                        const double dt = bp.second - tPrev;
                        for (int i = 0; i < N; ++i) {
                            y[i] -= dt * p[i];
                            Ay[i] -= dt * Ad[i];
                            s[i] += dt * p[i];
                        }
                        const int k = bp.first;
                        const double pk = p[k];
                        const double* Ak = A.data.data() + static_cast<int64_t>(k) * A.cols;
                        for (int i = 0; i < N; ++i)
                            Ad[i] -= Ak[i] * pk;  // A is symmetric: row k for column k
                        p[k] = 0.0;
                        y[k] = std::fabs(y[k] - l[k]) <= std::fabs(y[k] - u[k]) ? l[k] : u[k];
                        s[k] = yOld[k] - y[k];
                        tPrev = bp.second;
                        theta = 0.0;
                    }
                    for (int i = 0; i < N; ++i) {
                        y[i] -= theta * p[i];
                        // A variable whose direction lies below the rounding
                        // of the point has no breakpoint: the step rule keeps
                        // it in its box all the same.
                        if (S.clips(i, F))
                            y[i] = std::min(std::max(y[i], l[i]), u[i]);
                        s[i] = yOld[i] - y[i];
                    }
                    double t = theta + tPrev;
                    // The point the search ends on, with its own product and
                    // classification, whatever is made of it next.
                    S.product(y, Ay);
                    if (kySolveStop::seen())
                        return stopNow();
                    delta = S.decrease(s, AyOld, Ay, y);
                    phiNew = S.classify(y, Ay, g2, J2, F2);
                    if (t <= 0.0 || t >= 1.0 || delta < 0.1 * t * v) {
                        if (Q != 0.0) {
                            retry = same;
                            shrink = !same;
                        } else {
                            // Backtracking, until the step lies below the
                            // rounding of a whole one (t < DBL_EPSILON) or no
                            // longer moves the point.
                            t = (t <= 0.0 || t >= 1.0) ? 0.95 : 0.95 * t;
                            bool lowered = false;
                            for (int k = 0; k < kBacktrackLimit; ++k, t *= 0.95) {
                                S.project(yOld, d, t, F, y);
                                bool moved = false;
                                for (int i = 0; i < N; ++i) {
                                    s[i] = yOld[i] - y[i];
                                    moved = moved || s[i] != 0.0;
                                }
                                if (!moved || kySolveStop::requested())
                                    break;
                                S.product(y, Ay);
                                if (kySolveStop::seen())
                                    return stopNow();
                                delta = S.decrease(s, AyOld, Ay, y);
                                phiNew = S.classify(y, Ay, g2, J2, F2);
                                if (delta >= 0.1 * t * v) {
                                    lowered = true;
                                    break;
                                }
                            }
                            if (kySolveStop::seen())
                                return stopNow();
                            if (!lowered) {
                                // No point along the direction lowers the
                                // objective: the step is not taken.
                                y = yOld;
                                S.product(y, Ay);
                                if (kySolveStop::seen())
                                    return stopNow();
                                phiNew = S.classify(y, Ay, g2, J2, F2);
                                noDescent = true;
                            }
                        }
                    }
                }
            }
            if (noDescent) {
                // With a factor that was updated, or conjugate gradients,
                // the direction may carry their error: the step is tried
                // once more from the same point with a fresh factor. A
                // fresh factor's direction that lowers nothing either leaves
                // the point stationary within the rounding of the
                // objective: the iteration ends there, and the answer's
                // check decides.
                if (++failedSteps >= 2) {
                    stalled = true;
                    break;
                }
                subspace.factorValid = false;
                Q = 0.0;
                redo = false;
                retry = true;
                skipStep = true;
            } else if (!skipStep) {
                failedSteps = 0;
            }
            if (!skipStep) {
                // After a skipped step the retry takes a fresh factor.
                int changed = 0;
                for (int i = 0; i < N; ++i) {
                    C[i] = (J[i] != W[i]);
                    changed += C[i];
                }
                factorUpdate = (4 * changed < nF) && Q == 0.0;
            }
        } while ((redo || retry) && phiNew >= tau2);
        // End of an outer iteration.
        int weight = 0, freeOld = 0;
        for (int i = 0; i < N; ++i) {
            if (!J[i])
                ++freeOld;
            if (J[i] && !J2[i])
                weight += 6;
            else if (!J[i] && J2[i])
                weight += 4;
        }
        factorUpdate = weight < freeOld && Q == 0.0;
        J = J2;
        g = g2;
        F = F2;
        phi = phiNew;
    }
    if (!allFinite(y)) {
        S.activeList(y, true, active);
        return finish(kyBoxQpReport::NotFinite);
    }
    // A last Newton step on the final free set, taken from the answer. The
    // step that ended the loop started from a point as far out as the
    // bounds (the start sits on them) and carries their rounding, which is
    // no share of the answer when the loads are light: this one starts
    // from the answer, so its rounding follows the answer's size. It takes
    // the free set's factor where that is current or cheap to make, and
    // otherwise conjugate gradients to 1e-6 of the first residual, which
    // is all a correction needs and never lengthens the error in A's norm.
    // It is kept when every free variable stays on its side of its bounds
    // and the point still passes the stopping test. It is taken only where
    // the start was more than a thousand times the answer's size: below
    // that the steps' rounding stays some 1e-10 of the answer and the
    // step would cost a solve for nothing.
    double answerSize = 0.0;
    for (int i = 0; i < N; ++i)
        answerSize = std::max(answerSize, std::fabs(y[i]));
    int nFree = 0;
    double rho0 = 0.0;
    for (int i = 0; i < N; ++i)
        if (!J[i]) {
            ++nFree;
            rho0 += g[i] * g[i] / A.data[static_cast<int64_t>(i) * A.cols + i];
        }
    bool current = subspace.factorValid && static_cast<int>(subspace.freeList.size()) == nFree;
    for (size_t k = 0; current && k < subspace.freeList.size(); ++k)
        current = !J[subspace.freeList[k]];
    if (rho0 > 0.0 && startSize > 1e3 * answerSize && !kySolveStop::requested()) {
        const double Qp = (current || nFree <= 256) ? 0.0 : 1e-12;
        subspace.direction(g, J, Qp, false, !firstFactor, d);
        std::vector<double>& yNew = yOld;
        bool inside = allFinite(d) && !kySolveStop::seen();
        for (int i = 0; i < N && inside; ++i) {
            yNew[i] = y[i] - d[i];
            if (J[i] || (w && w[i] == 0.0))
                continue;
            const int before = y[i] < l[i] ? -1 : (y[i] > u[i] ? 1 : 0);
            const int after = yNew[i] < l[i] ? -1 : (yNew[i] > u[i] ? 1 : 0);
            inside = before == after;
        }
        if (inside) {
            S.product(yNew, AyOld);
            const double phiNew = S.classify(yNew, AyOld, g2, J2, F2);
            if (std::isfinite(phiNew) && phiNew < tau2)
                y.swap(yNew);
        }
    }
    if (kySolveStop::seen())
        return stopNow();
    S.activeList(y, false, active);
    return finish(stalled ? kyBoxQpReport::Stalled : kyBoxQpReport::Converged);
}

bool solveTwoPartBoxQp(double tau, const std::vector<kyDenseMatrix*>& parts,
                       const std::vector<double>& c, const std::vector<double>& l,
                       const std::vector<double>& u, std::vector<double>& y,
                       std::vector<int>& active, kyBoxQpReport* report)
{
    const kyDenseMatrix& H1 = *parts[0];
    const kyDenseMatrix& H2 = *parts[1];
    const int64_t m = H1.rows;
    const int64_t N = 2 * m;
    auto stopped = [&]() {
        if (report) {
            *report = kyBoxQpReport();
            report->end = kyBoxQpReport::Stopped;
        }
        active.clear();
        return false;
    };
    if (kySolveStop::requested())
        return stopped();
    // Every entry is written below, a row of each half at a time.
    std::unique_ptr<kyDenseMatrix> owned(kyDenseMatrix::createForOverwrite(static_cast<int>(N), static_cast<int>(N)));
    kyDenseMatrix& M = *owned;
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t k = 0; k < m; ++k) {
            const double a = H1.data[i * m + k];
            M.data[i * N + k] = a;
            M.data[i * N + m + k] = a;
            M.data[(m + i) * N + k] = a;
            M.data[(m + i) * N + m + k] = a + H2.data[i * m + k];
        }
        // The operator is four times the parts' size (gigabytes at a large
        // net's order): the Stop is asked every 16 rows of a part, and one
        // seen ends the forming, whose half-formed operator is dropped.
        if (i % 16 == 15) {
            kySolveStop::pulse();
            if (kySolveStop::seen())
                return stopped();
        }
    }
    std::vector<double> lin(static_cast<size_t>(N)), lo(static_cast<size_t>(N)),
        hi(static_cast<size_t>(N)), z(static_cast<size_t>(N), 0.0);
    for (int64_t i = 0; i < m; ++i) {
        lin[i] = c[i];
        lin[m + i] = c[i] + c[m + i];
        lo[i] = l[i];
        hi[i] = u[i];
        lo[m + i] = -kBig;
        hi[m + i] = kBig;
    }
    const bool ok = solveBoxQp(tau, M, lin, lo, hi, z, active, nullptr, nullptr, report);
    y.resize(static_cast<size_t>(N));
    for (int64_t i = 0; i < m; ++i) {
        y[m + i] = z[m + i];
        y[i] = z[i] + z[m + i];
    }
    return ok;
}

namespace {

// The two-part box form pairs node i of block 0 with node i of block 1: it
// holds when both blocks have m unknowns and the m pairs join the two blocks
// one to one, all in the same order (block 0 first, or block 1 first), so
// that every unknown lies in exactly one pair.
bool pairsMatchTwoEqualBlocks(int m, const std::vector<int>& sizes, const kyPairList& pairs)
{
    if (m <= 0 || sizes.size() != 2 || sizes[0] != m || sizes[1] != m
        || static_cast<int>(pairs.size()) < m)
        return false;
    const bool forward = pairs[0].first < pairs[0].second;
    std::vector<char> seen(static_cast<size_t>(2 * m), 0);
    for (int i = 0; i < m; ++i) {
        const int a = forward ? pairs[i].first : pairs[i].second;
        const int b = forward ? pairs[i].second : pairs[i].first;
        if (a < 0 || a >= m || b < m || b >= 2 * m || seen[size_t(a)] || seen[size_t(b)])
            return false;
        seen[size_t(a)] = seen[size_t(b)] = 1;
    }
    return true;
}

} // namespace

kyGpmProblem::kyGpmProblem(kyQuadraticProblem* p) : problem(p) {}

kyGpmProblem::~kyGpmProblem()
{
    for (kyDenseMatrix* m : matrices)
        delete m;
}

namespace {

// Entry (r, c) of the block-diagonal operator of a problem (0 across blocks).
struct BlockOperator {
    std::vector<int64_t> offsets;
    std::vector<int> blockOf;
    const std::vector<kyDenseMatrix*>& blocks;
    BlockOperator(const kyQuadraticProblem& X) : blocks(X.blocks)
    {
        int64_t o = 0;
        for (size_t b = 0; b < X.blockSizes.size(); ++b) {
            offsets.push_back(o);
            for (int k = 0; k < X.blockSizes[b]; ++k)
                blockOf.push_back(static_cast<int>(b));
            o += X.blockSizes[b];
        }
    }
    double at(int r, int c) const
    {
        const int b = blockOf[r];
        if (blockOf[c] != b)
            return 0.0;
        const kyDenseMatrix* B = blocks[b];
        return B->data[(r - offsets[b]) * static_cast<int64_t>(B->cols) + (c - offsets[b])];
    }
};

// The rows of a pair list grouped by the quantity n'x that they bound: the
// first row of a group (its leader) bounds it from below, a later row with
// the same pair from below too, a row with the reverse pair from above (by
// -b). A node between two held parts has a row to each of them on its one
// unknown, with opposite signs: the lower and upper bound of one box, not
// two independent rows. Each group's bounds are the tightest of its rows'.
// Rows without an unknown belong to no group. The extra rows (m .. m+e-1)
// bound a group only where they reverse one of its first m rows, as they
// bound a row elsewhere in this method.
struct RowGroups {
    std::vector<int> leader;
    std::vector<double> lower, upper;
    // The row that sets each bound (-1: none).
    std::vector<int> lowerRow, upperRow;
    // Whether some group holds more than one of the first m rows.
    bool shared = false;
};

RowGroups groupRows(int m, int e, const kyPairList& pairs, const std::vector<double>& b)
{
    RowGroups G;
    // Key of a pair -> 2 group + 1 where the pair is the reverse of its
    // group's leader.
    std::unordered_map<uint64_t, int> codeOf;
    codeOf.reserve(static_cast<size_t>(2 * m));
    auto key = [](const kyConstraintPair& pr) {
        return (uint64_t(uint32_t(pr.first)) << 32) | uint32_t(pr.second);
    };
    // Per code: whether one of the first m rows has that orientation.
    std::vector<char> present;
    auto bound = [&G, &b](int code, int row) {
        const size_t g = static_cast<size_t>(code / 2);
        if (code & 1) {
            const double u = -b[static_cast<size_t>(row)];
            if (G.upperRow[g] < 0 || u < G.upper[g]) {
                G.upper[g] = u;
                G.upperRow[g] = row;
            }
        } else if (G.lowerRow[g] < 0 || b[static_cast<size_t>(row)] > G.lower[g]) {
            G.lower[g] = b[static_cast<size_t>(row)];
            G.lowerRow[g] = row;
        }
    };
    for (int i = 0; i < m; ++i) {
        const kyConstraintPair& pr = pairs[static_cast<size_t>(i)];
        if (pr.first < 0 && pr.second < 0)
            continue;
        const auto it = codeOf.find(key(pr));
        int code;
        if (it == codeOf.end()) {
            const int g = static_cast<int>(G.leader.size());
            G.leader.push_back(i);
            G.lower.push_back(-1e300);
            G.upper.push_back(1e300);
            G.lowerRow.push_back(-1);
            G.upperRow.push_back(-1);
            present.push_back(0);
            present.push_back(0);
            code = 2 * g;
            codeOf.emplace(key(pr), code);
            codeOf.emplace(key(kyConstraintPair(pr.second, pr.first)), code + 1);
        } else {
            code = it->second;
            G.shared = true;
        }
        present[static_cast<size_t>(code)] = 1;
        bound(code, i);
    }
    for (int i = m; i < m + e; ++i) {
        const auto it = codeOf.find(key(pairs[static_cast<size_t>(i)]));
        if (it != codeOf.end() && present[static_cast<size_t>(it->second ^ 1)])
            bound(it->second, i);
    }
    return G;
}

// The length against which the rounding of a row's bounds is weighed, as
// the check of an answer weighs it (kySolutionCheck): the deformation the
// loads give, max|f| / max K_ii, and without loads the largest right-hand
// side a row imposes, or where none is positive the largest gap.
double problemLength(const kyQuadraticProblem& X, int n, int rows, const kyPairList& pairs,
                     const std::vector<double>& b)
{
    double load = 0.0;
    for (int i = 0; i < n; ++i)
        load = std::max(load, std::fabs(X.loads[static_cast<size_t>(i)]));
    if (load > 0.0) {
        const double k = kySolutionCheck::largestDiagonal(X.blocks, X.blockSizes, n);
        if (k > 0.0)
            return load / k;
    }
    double push = 0.0, gap = 0.0;
    for (int i = 0; i < rows; ++i) {
        const kyConstraintPair& pr = pairs[static_cast<size_t>(i)];
        const double bi = b[static_cast<size_t>(i)];
        if ((pr.first < 0 && pr.second < 0) || !(std::fabs(bi) < 1e100))
            continue;
        push = std::max(push, bi);
        gap = std::max(gap, std::fabs(bi));
    }
    return push > 0.0 ? push : gap;
}

} // namespace

void kyQuadraticProblem::solveGpm(kyQuadraticProblem* primal, kyQuadraticProblem* dual,
                                  const kyPairList& pairList, const kyPairList& primalPairList,
                                  const std::vector<double>& gapVector,
                                  const std::vector<double>& primalGapVector, int extra)
{
    QElapsedTimer timer;
    timer.start();
    kySolveFailure::clear(*this);
    const int n = size;
    const int m = cnum;
    const int e = extra;
    kyGpmProblem work(this);
    kyBoxQpReport report;
    gpmSteps = 0;
    work.upper.assign(static_cast<size_t>(n), 1e300);
    work.penalty.assign(static_cast<size_t>(n), -1.0);
    bool ok = true;
    if (blocks.empty() || static_cast<int>(pairList.size()) < m + e
        || static_cast<int>(gapVector.size()) < m + e || static_cast<int>(loads.size()) < n) {
        status = kyStatusGpmNotConverged;
        kySolveFailure::record(*this, QStringLiteral("the problem's data do not fit the gradient-projection "
                                                     "method (its operator is not loaded, or it has fewer "
                                                     "rows, gaps or loads than it needs)"));
        return;
    }
    if (!checkSolverInput(m + e, pairList, gapVector, "GPM")
        || !checkPrimalPairs(primal != this ? primal : nullptr, primalPairList, m + e, "GPM")) {
        status = kyStatusFailed;
        return;
    }
    auto reversePartner = [&](int i) {
        for (int j = 0; j < m; ++j)
            if (pairList[i].first == pairList[j].second && pairList[j].first == pairList[i].second)
                return j;
        return -1;
    };
    // The kind of each row of a dual solve: 1 where a reverse row of the
    // three-dimensional problem itself bounds it from the other side as
    // well (a hole's tangential rows, whose reverse rows are the first
    // extra rows), 0 for the contact rows, also those that a reverse row
    // the caller added bounds (a target row of the forces for a target
    // gap, or a fastener's row): their gaps and forces are those of the
    // contacts, and taken apart a fastener's few rows set a stopping test
    // that the iteration did not reach within its steps. The dual's linear
    // terms are the rows' gaps: a hole's clearance stays tenths of a
    // millimetre whatever the loads, while the contacts' gaps and
    // deformations follow them (gaps of 1e-12 mm pressed to 0 among
    // them), so the box solve measures each kind on its own scales.
    // (In the other formulations the linear terms are forces of the loads
    // alone and the clearance is a bound, which the stopping test does not
    // weigh.)
    const int ownExtra = primal && primal->is3D ? std::min(std::max(primal->extraCount, 0), e) : 0;
    std::vector<char> rowKind(static_cast<size_t>(m), 0);
    bool rowKinds = false;
    for (int i = m; i < m + e; ++i) {
        const int j = reversePartner(i);
        if (j < 0)
            continue;
        if (i < m + ownExtra)
            rowKind[static_cast<size_t>(j)] = 1;
        rowKinds = dualFlag == 1;
        if (j >= n)
            continue;
        if (dualFlag == 1)
            work.penalty[j] = -primalGapVector[i] - primalGapVector[j];
        else
            work.upper[j] = -gapVector[i];
    }
    // The box form needs each constraint to bound one variable of its own:
    // exactly one free side per pair, no variable in two pairs. A stack of
    // three parts with one fixed can have as many pairs as unknowns and
    // still couple two unknowns in a pair; it takes the general form.
    bool oneVariablePerConstraint = (n == m);
    if (oneVariablePerConstraint) {
        std::vector<char> seen(static_cast<size_t>(n), 0);
        for (int i = 0; i < m && oneVariablePerConstraint; ++i) {
            const int a = pairList[i].first, b = pairList[i].second;
            const int v = a >= 0 ? a : b;
            if ((a >= 0) == (b >= 0) || v >= n || seen[static_cast<size_t>(v)])
                oneVariablePerConstraint = false;
            else
                seen[static_cast<size_t>(v)] = 1;
        }
    }
    const bool twoParts = n == 2 * m && partCount == 2 && blocks.size() == 2
                          && pairsMatchTwoEqualBlocks(m, blockSizes, pairList);
    std::vector<int> sigma;
    std::vector<double> sign;
    bool twoPartForward = true;
    // The general form with rows that bound nothing or rows on the same
    // unknowns: the rows' groups, the group of each variable, and whether
    // the active set already names rows.
    RowGroups groups;
    std::vector<int> varGroup;
    bool rowsMapped = false;
    // A refusal in words found before the solve (rows that contradict each
    // other), and its row.
    QString refusal;
    int refusalRow = -1;
    // The first row that depends on the rows before it where the rows
    // cannot be solved in the general form (-1: none found).
    int dependentRow = -1;
    work.y.assign(static_cast<size_t>(n), 0.0);
    work.linear.assign(static_cast<size_t>(n), 0.0);
    std::vector<double> l(gapVector.begin(), gapVector.begin() + std::min<int>(n, m));
    l.resize(static_cast<size_t>(n), -1e300);
    if (oneVariablePerConstraint) {
        BlockOperator B(*this);
        sigma.resize(m);
        sign.resize(m);
        for (int i = 0; i < m; ++i) {
            sigma[i] = pairList[i].first >= 0 ? pairList[i].first : pairList[i].second;
            sign[i] = pairList[i].first >= 0 ? 1.0 : -1.0;
        }
        // Every entry is written below.
        kyDenseMatrix* H = kyDenseMatrix::createForOverwrite(m, m);
        work.matrices.push_back(H);
        // A Stop ends the forming (the rows left are skipped) and the box
        // solve at its first question: the matrix is dropped below.
        kyStopFlag stop;
#pragma omp parallel for schedule(static) if (m >= 256)
        for (int i = 0; i < m; ++i) {
            if (stop.skip(i, 16))
                continue;
            for (int k = 0; k < m; ++k)
                H->data[static_cast<int64_t>(i) * m + k] =
                    sign[i] * sign[k] * B.at(sigma[i], sigma[k]);
        }
        for (int i = 0; i < m; ++i)
            work.linear[i] = dualFlag == 1 ? -loads[i] : sign[i] * loads[sigma[i]];
        const double tau = (relativeKind == 1 || dualFlag == 1) ? 1e-9 : 1e-6;
        ok = solveBoxQp(tau, *H, work.linear, l, work.upper, work.y, activeSet,
                        work.penalty.data(), rowKinds ? &rowKind : nullptr, &report);
        solution.resize(static_cast<size_t>(n));
        for (int i = 0; i < m; ++i) {
            if (dualFlag == 1)
                solution[i] = work.y[i];
            else
                solution[sigma[i]] = sign[i] * work.y[i];
        }
    } else if (twoParts) {
        const int64_t M = m;
        // Every entry is written below.
        kyDenseMatrix* H1 = kyDenseMatrix::createForOverwrite(m, m);
        kyDenseMatrix* H2 = kyDenseMatrix::createForOverwrite(m, m);
        work.matrices.push_back(H1);
        work.matrices.push_back(H2);
        const kyDenseMatrix* K1 = blocks[0];
        const kyDenseMatrix* K2 = blocks[1];
        twoPartForward = pairList[0].first < pairList[0].second;
        for (int i = 0; i < m; ++i) {
            const int a = twoPartForward ? pairList[i].first : pairList[i].second;
            const int b = twoPartForward ? pairList[i].second : pairList[i].first;
            for (int k = 0; k < m; ++k) {
                const int ak = twoPartForward ? pairList[k].first : pairList[k].second;
                const int bk = twoPartForward ? pairList[k].second : pairList[k].first;
                H1->data[i * M + k] = K1->data[static_cast<int64_t>(a) * K1->cols + ak];
                H2->data[i * M + k] = K2->data[static_cast<int64_t>(b - m) * K2->cols + (bk - m)];
            }
            const double sg = twoPartForward ? 1.0 : -1.0;
            work.linear[i] = sg * loads[a];
            work.linear[m + i] = sg * loads[b];
            // A Stop ends the forming, and the box solve at its first
            // question: the part matrices are dropped below.
            if (i % 16 == 15) {
                kySolveStop::pulse();
                if (kySolveStop::seen())
                    break;
            }
        }
        ok = solveTwoPartBoxQp(1e-6, work.matrices, work.linear, l, work.upper, work.y,
                               activeSet, &report);
        solution.resize(static_cast<size_t>(n));
        for (int i = 0; i < m; ++i) {
            const int a = twoPartForward ? pairList[i].first : pairList[i].second;
            const int b = twoPartForward ? pairList[i].second : pairList[i].first;
            const double sg = twoPartForward ? 1.0 : -1.0;
            solution[a] = sg * work.y[i];
            solution[b] = sg * work.y[m + i];
        }
    } else {
        // A pair whose first side is fixed leads its second side: count it
        // so, so that the completed operator stays square and regular.
        kyPairList leading(pairList.begin(), pairList.begin() + m);
        for (kyConstraintPair& pr : leading)
            if (pr.first < 0)
                pr = kyConstraintPair(pr.second, -1);
        kyPairList augmented;
        augmentConstraintPairs(n, m, leading, augmented);
        for (int i = 0; i < m && i < static_cast<int>(augmented.size()); ++i)
            augmented[i] = pairList[i];
        // Completion by the unknowns that are no first side runs short when
        // an unknown is the first side of several pairs: the operator then
        // loses rank and the answer would be forced into its range.
        // Complete it so that it keeps full rank; pairs that are dependent
        // themselves cannot be solved in this form.
        // Rows without an unknown (both sides fixed, or no node there)
        // bound nothing: they get no variable (there may be more rows than
        // unknowns then). Rows on the same unknowns bound one quantity: a
        // node between two held parts has a row to each on its one
        // unknown, with opposite signs, the two bounds of a box. Each group
        // of such rows is one variable whose box is the tightest of their
        // bounds (groupRows). The variables are the groups, in the order
        // of their first rows, then the completion rows, which stay free;
        // varGroup holds the group of each variable (-1 for a completion
        // row).
        bool noUnknown = false;
        for (int i = 0; i < m && !noUnknown; ++i)
            noUnknown = pairList[i].first < 0 && pairList[i].second < 0;
        groups = groupRows(m, e, pairList, gapVector);
        if (noUnknown || groups.shared) {
            kyPairList compact, full;
            for (int lead : groups.leader)
                compact.push_back(pairList[static_cast<size_t>(lead)]);
            const int mc = static_cast<int>(compact.size());
            varGroup.assign(static_cast<size_t>(std::max(n, mc)), -1);
            for (int g = 0; g < mc; ++g)
                varGroup[static_cast<size_t>(g)] = g;
            augmented.clear();
            if (mc <= n && augmentToFullRank(n, mc, compact, full))
                augmented = full;
            if (static_cast<int>(augmented.size()) != n) {
                sessionLog.writeLine(
                    QStringLiteral("\n GPM: the constraints are linearly dependent"));
                augmented.clear();
                const int d = firstDependentPair(n, mc, compact);
                dependentRow = d >= 0 ? groups.leader[static_cast<size_t>(d)] : -1;
            }
            // A box whose lower bound lies above its upper one: within the
            // rounding of its bounds on the problem's own length (a few
            // units of it, as the active-set method weighs rows that meet)
            // the two rows hold the quantity at one value; beyond it they
            // contradict each other, and no displacement keeps both.
            const double length = problemLength(*this, n, m + e, pairList, gapVector);
            for (int g = 0; g < mc && refusal.isEmpty(); ++g) {
                const double lo = groups.lower[static_cast<size_t>(g)];
                const double hi = groups.upper[static_cast<size_t>(g)];
                if (!(lo > hi))
                    continue;
                const double allowance =
                    8.0 * DBL_EPSILON * (std::fabs(lo) + std::fabs(hi) + length);
                if (lo - hi <= allowance) {
                    groups.upper[static_cast<size_t>(g)] = lo;
                    continue;
                }
                const int a = groups.lowerRow[static_cast<size_t>(g)];
                const int b = groups.upperRow[static_cast<size_t>(g)];
                refusalRow = std::max(a, b);
                refusal = QStringLiteral("the contact rows cannot all be kept: rows %1 and %2 bound the same "
                                         "unknown from both sides and leave it no room: its lower bound lies "
                                         "%3 above its upper bound")
                              .arg(std::min(a, b))
                              .arg(std::max(a, b))
                              .arg(QString::number(lo - hi, 'g', 3));
                augmented.clear();
            }
        } else if (!pairsHaveFullRank(n, augmented) && !augmentToFullRank(n, m, pairList, augmented)) {
            sessionLog.writeLine(
                QStringLiteral("\n GPM: the constraints are linearly dependent"));
            augmented.clear();
            dependentRow = firstDependentPair(n, m, pairList);
        }
        kySparseRows G;
        constraintGramMatrix(augmented, static_cast<int>(augmented.size()), G);
        if (static_cast<int>(augmented.size()) != n
            || !pseudoInverseColumns(augmented, G, work.pseudoInverseRows)) {
            ok = false;
            // No solve: no active set of an earlier one is read as this one's.
            activeSet.clear();
        } else {
            kyDenseMatrix* H = transformedOperator(blocks, blockSizes, work.pseudoInverseRows);
            work.matrices.push_back(H);
            work.lower.assign(static_cast<size_t>(n), -1e300);
            if (varGroup.empty()) {
                for (int i = 0; i < m; ++i)
                    work.lower[i] = gapVector[i];
            } else {
                for (int v = 0; v < n; ++v) {
                    const int g = varGroup[static_cast<size_t>(v)];
                    work.lower[v] = g >= 0 ? groups.lower[static_cast<size_t>(g)] : -1e300;
                    work.upper[v] = g >= 0 ? groups.upper[static_cast<size_t>(g)] : 1e300;
                }
            }
            for (int i = 0; i < n; ++i) {
                double ci = 0.0;
                for (const kySparseEntry& en : work.pseudoInverseRows[i])
                    ci += en.value * loads[en.col];
                work.linear[i] = ci;
            }
            ok = solveBoxQp(1e-6, *H, work.linear, work.lower, work.upper, work.y, activeSet,
                            nullptr, nullptr, &report);
            if (!varGroup.empty()) {
                // Back to rows: each bound is the row that set it.
                std::vector<int> rows;
                for (int a : activeSet) {
                    const int v = a >= n ? a - n : a;
                    const int g = v >= 0 && v < n ? varGroup[static_cast<size_t>(v)] : -1;
                    if (g < 0)
                        continue;
                    const int row = a < n ? groups.lowerRow[static_cast<size_t>(g)]
                                          : groups.upperRow[static_cast<size_t>(g)];
                    if (row >= 0)
                        rows.push_back(row);
                }
                activeSet = rows;
                rowsMapped = true;
            }
            solution.assign(static_cast<size_t>(n), 0.0);
            for (int i = 0; i < n; ++i)
                for (const kySparseEntry& en : work.pseudoInverseRows[i])
                    solution[en.col] += en.value * work.y[i];
        }
    }
    gpmSteps = report.steps;
    if (kySolveStop::endStopped(*this, "GPM"))
        return;
    if (!ok && !refusal.isEmpty()) {
        status = kyStatusFailed;
        kySolveFailure::record(*this, refusal, refusalRow);
    } else if (!ok) {
        status = kyStatusGpmNotConverged;
        switch (report.end) {
        case kyBoxQpReport::StepLimit:
            kySolveFailure::record(
                *this, QStringLiteral("the gradient-projection method did not converge within %1 steps")
                           .arg(report.stepLimit));
            break;
        case kyBoxQpReport::NotFinite:
            kySolveFailure::record(
                *this, QStringLiteral("the gradient-projection method stopped after %1 steps: its step "
                                      "on the free rows is not a finite number (their operator is not "
                                      "positive definite)")
                           .arg(report.steps));
            break;
        default:
            // Rows that close a chain (through the unknowns of several
            // parts between held ones) are no box: this method's change of
            // variables needs independent rows, the active-set method not.
            if (kySolveFailure::of(*this).detail.isEmpty() && dependentRow >= 0)
                kySolveFailure::record(*this,
                                       QStringLiteral("the gradient-projection method cannot solve these "
                                                      "rows: they are linearly dependent (row %1 closes a "
                                                      "chain with the rows before it), and only the "
                                                      "active-set method takes such rows")
                                           .arg(dependentRow),
                                       dependentRow);
            else if (kySolveFailure::of(*this).detail.isEmpty())
                kySolveFailure::record(*this, QStringLiteral("the gradient-projection method cannot "
                                                             "solve these rows: they are linearly "
                                                             "dependent"));
            break;
        }
    }
    const double time = timer.elapsed() / 1000.0;
    sessionLog.writeLine(kySolverLog::parallelBanner());
    // Upper-bound entries stand for the extra row whose reverse partner the
    // variable is.
    for (int& a : activeSet) {
        if (a >= n && !rowsMapped) {
            const int j = a - n;
            for (int k = m; k < m + e; ++k)
                if (j < m && pairList[k].first == pairList[j].second
                    && pairList[j].first == pairList[k].second) {
                    a = k;
                    break;
                }
        }
    }
    const int active = static_cast<int>(activeSet.size());
    forces.assign(static_cast<size_t>(m + e), 0.0);
    double delta = 0.0;
    QString type;
    if (dualFlag == 1) {
        for (int i = 0; i < m && i < n; ++i)
            forces[i] = solution[i];
        for (int k = m; k < m + e; ++k) {
            const int j = reversePartner(k);
            if (j >= 0 && forces[j] < 0.0) {
                forces[k] = -forces[j];
                forces[j] = 0.0;
            }
        }
        if (primal) {
            forcesToDisplacements(primalPairList, forces, primal->loads, 1.0, primal->solution, e);
            delta = primal->computeResidual(primalPairList, primalGapVector, primal->solution,
                                            &forces, e);
        }
        type = QStringLiteral("D");
    } else {
        if (static_cast<int>(activeValues.size()) < m + e)
            activeValues.resize(static_cast<size_t>(m + e));
        activeForcesFromGradient(pairList, e);
        scatterActiveForces(forces, e);
        if (relativeKind == 1) {
            if (dual && primal)
                dual->forcesToDisplacements(primalPairList, forces, primal->loads, 1.0,
                                            primal->solution, e);
            if (primal)
                delta = primal->computeResidual(primalPairList, primalGapVector,
                                                primal->solution, &forces, e);
            type = QStringLiteral("R");
        } else {
            delta = computeResidual(pairList, gapVector, solution, &forces, e);
            type = QStringLiteral("P");
        }
    }
    // A Stop in the reading of the flexibility leaves no displacements: no
    // answer.
    if (kySolveStop::endStopped(*this, "GPM"))
        return;
    if (!std::isfinite(delta) && ok) {
        status = kyStatusGpmNotConverged;
        ok = false;
    }
    if (ok) {
        const bool filled = primal && primal != this
                            && (dualFlag == 1 ? !flexibility().empty()
                                              : relativeKind == 1 && dual
                                                    && !dual->flexibility().empty());
        if (!kySolutionCheck::verifySolve(*this, primal, pairList, gapVector, primalPairList,
                                          primalGapVector, e, dualFlag == 1, filled,
                                          kySolutionCheck::iterativeTolerance, "GPM")) {
            status = kyStatusGpmNotConverged;
            ok = false;
            if (report.end == kyBoxQpReport::Stalled) {
                // Say that the iteration ended where its steps lowered the
                // objective no more, before what the check found.
                const kySolveFailure f = kySolveFailure::of(*this);
                kySolveFailure::record(
                    *this,
                    QStringLiteral("the gradient-projection method stopped after %1 steps, where no step "
                                   "lowered the objective any more, and ")
                            .arg(report.steps)
                        + QString(f.detail).replace(QStringLiteral("the gradient-projection method's "),
                                                    QStringLiteral("its ")),
                    f.row, f.unknown);
            }
        }
    }
    if (is3D)
        type += QStringLiteral(" 3D");
    sessionLog.writeLine(QStringLiteral("\n GPM type: ") + type
                         + QString::asprintf(
                             " | size: %5i | cnum: %5i | nact: %5i | time: %lf s, delta: %e", n,
                             m, active, time, delta));
    if (!ok)
        sessionLog.writeLine(QStringLiteral("\n Did not converge"));
}
