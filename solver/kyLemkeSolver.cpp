#include "kyLemkeSolver.h"

#include "kyDenseMatrix.h"
#include "kyDualForcePolish.h"
#include "kyQuadraticProblem.h"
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

int g_pivotLimit = 0;

} // namespace

void kyLemkeSolver::setPivotLimit(int limit)
{
    g_pivotLimit = std::max(limit, 0);
}

int kyLemkeSolver::pivotLimitFor(int m, int n)
{
    if (g_pivotLimit > 0)
        return g_pivotLimit;
    return (m + n <= 2000) ? 2000 : m + n;
}

std::vector<char> kyLemkeSolver::pressedRows(int m) const
{
    const int n = order;
    std::vector<char> pressed(static_cast<size_t>(std::max(m, 0)), 0);
    for (int i = 0; i < n && static_cast<int>(labels.size()) >= 2 * n; ++i)
        if (labels[static_cast<size_t>(i)] == KindZ) {
            const int idx = labels[static_cast<size_t>(n + i)];
            if (idx >= 0 && idx < m)
                pressed[static_cast<size_t>(idx)] = 1;
        }
    return pressed;
}

bool kyLemkeSolver::finishOn(std::vector<char>& pressed, const std::vector<double>& loads, double* forces, int m,
                             int* rounds)
{
    const int n = order;
    if (n == 0 || m != n || static_cast<int>(loads.size()) < n || static_cast<int>(pressed.size()) != n
        || setUpStopped)
        return false;
    std::vector<double> y(static_cast<size_t>(n));
    std::vector<int> open;
    for (int k = 0; k < n; ++k) {
        y[static_cast<size_t>(k)] = -forces[k];
        if (!pressed[static_cast<size_t>(k)])
            open.push_back(k);
    }
    std::vector<double> gaps;
    if (!kyPolishDualForces(matrix.data(), n, n, loads.data(), y.data(), open, gaps, rounds))
        return false;
    std::fill(pressed.begin(), pressed.end(), 1);
    for (int k : open)
        pressed[static_cast<size_t>(k)] = 0;
    for (int k = 0; k < n; ++k)
        forces[k] = -y[static_cast<size_t>(k)];
    return true;
}

kyLemkeSolver::kyLemkeSolver(const kyQuadraticProblem& problem)
{
    const int64_t n = problem.size;
    order = problem.size;
    // Both n x n arrays are set a row at a time: at the order of a large
    // net that takes seconds, and the thread that runs the solve asks the
    // Stop between rows. A Stop ends the set-up there (setUpStopped): the
    // run then does nothing and the solve ends stopped.
    auto stopSeen = [this](int64_t i) {
        if (i % 16 != 15)
            return false;
        kySolveStop::pulse();
        setUpStopped = kySolveStop::seen();
        return setUpStopped;
    };
    matrix.reserve(static_cast<size_t>(n * n));
    basisInverse.reserve(static_cast<size_t>(n * n));
    for (int64_t i = 0; i < n; ++i) {
        matrix.resize(static_cast<size_t>((i + 1) * n), 0.0);
        basisInverse.resize(static_cast<size_t>((i + 1) * n), 0.0);
        basisInverse[i * n + i] = 1.0;
        if (stopSeen(i))
            return;
    }
    int64_t o = 0;
    for (size_t b = 0; b < problem.blocks.size() && b < problem.blockSizes.size(); ++b) {
        const kyDenseMatrix* K = problem.blocks[b];
        const int64_t s = problem.blockSizes[b];
        for (int64_t k = 0; k < s && o + k < n; ++k) {
            for (int64_t l = 0; l < k; ++l) {
                const double v = K->data[k * K->cols + l];
                matrix[(o + k) * n + o + l] = v;
                matrix[(o + l) * n + o + k] = v;
            }
            matrix[(o + k) * n + o + k] = K->data[k * K->cols + k];
            if (stopSeen(k))
                return;
        }
        o += s;
    }
    q.assign(static_cast<size_t>(n), 0.0);
    for (int64_t i = 0; i < n && i < static_cast<int64_t>(problem.loads.size()); ++i)
        q[i] = -problem.loads[i];
    labels.assign(static_cast<size_t>(2 * n), 0);
    notConverged = false;
}

void kyLemkeSolver::run(double* c, double* forces, int m, int pivotLimit)
{
    const int64_t n = order;
    notConverged = false;
    rayTermination = false;
    pivotCount = 0;
    if (n == 0 || setUpStopped)
        return;
    int64_t a = 0;
    for (int64_t i = 1; i < n; ++i)
        if (q[i] < q[a])
            a = i;
    const double x = -q[a];
    if (!(x > 0.0)) {
        for (int i = 0; i < m; ++i)
            forces[i] = 0.0;
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        q[i] += x;
        basisInverse[i * n + a] = -1.0;
        labels[i] = KindW;
        labels[n + i] = static_cast<int>(i);
    }
    q[a] = x;
    labels[a] = KindZ0;
    labels[n + a] = 0;
    pivot[0] = KindW;
    pivot[1] = static_cast<int>(a);

    double* B = basisInverse.data();
    const double* M = matrix.data();
    bool solved = false;
    for (int it = 0; it < pivotLimit; ++it) {
        if (kySolveStop::requested())
            break;
        const int leftKind = pivot[0];
        const int64_t j = pivot[1];
        if (leftKind == KindZ0) {
            solved = true;
            break;
        }
        if (leftKind == KindW) {
            // z_j enters: c = -B^-1 M(., j); M is symmetric, so row j is read.
            const double* Mj = M + j * n;
#pragma omp parallel for schedule(static) if (n >= 256)
            for (int64_t i = 0; i < n; ++i) {
                const double* Bi = B + i * n;
                double s = 0.0;
                for (int64_t k = 0; k < n; ++k)
                    s += Bi[k] * Mj[k];
                c[i] = -s;
            }
            pivot[2] = KindZ;
        } else {
            for (int64_t i = 0; i < n; ++i)
                c[i] = B[i * n + j];
            pivot[2] = KindW;
        }
        pivot[3] = static_cast<int>(j);
        // Ratio test; ties keep the lower row.
        int64_t r = -1;
        double best = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            if (c[i] > 0.0) {
                const double t = q[i] / c[i];
                if (r < 0 || t < best) {
                    r = i;
                    best = t;
                }
            }
        }
        if (r < 0) {
            rayTermination = true;
            break;
        }
        // Pivot on row r.
        const double cr = c[r];
        double* Br = B + r * n;
        for (int64_t k = 0; k < n; ++k)
            Br[k] /= cr;
        q[r] /= cr;
        const double qr = q[r];
#pragma omp parallel for schedule(static) if (n >= 256)
        for (int64_t i = 0; i < n; ++i) {
            if (i == r)
                continue;
            const double ci = c[i];
            if (ci == 0.0)
                continue;
            double* Bi = B + i * n;
            for (int64_t k = 0; k < n; ++k)
                Bi[k] -= ci * Br[k];
            q[i] -= ci * qr;
        }
        pivot[0] = labels[r];
        pivot[1] = labels[n + r];
        labels[r] = pivot[2];
        labels[n + r] = pivot[3];
        ++pivotCount;
    }
    if (!solved && pivot[0] == KindZ0 && !rayTermination)
        solved = true;
    if (!solved && !rayTermination)
        notConverged = true;

    // Read-out: z from the rows whose basic variable is a z; the covering
    // variable z0 is no force and is never written into one.
    for (int i = 0; i < m; ++i)
        forces[i] = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        if (labels[i] == KindZ) {
            const int idx = labels[n + i];
            if (idx >= 0 && idx < m)
                forces[idx] = q[i];
        }
    }
}

void kyQuadraticProblem::solveLemke(kyQuadraticProblem* primal, kyQuadraticProblem* dual)
{
    QElapsedTimer timer;
    timer.start();
    kySolveFailure::clear(*this);
    if (dualFlag == 0) {
        status = kyStatusLemkeNotDual;
        return;
    }
    const int n = size;
    const int m = cnum;
    if (blocks.empty() || static_cast<int>(loads.size()) < n
        || !checkSolverInput(m, pairs, gaps, "LM")
        || (primal && !checkPrimalPairs(primal != this ? primal : nullptr, primal->pairs, m, "LM"))) {
        // The operator is not loaded or the problem's data do not fit
        // together: nothing can be solved.
        status = kyStatusFailed;
        if (kySolveFailure::of(*this).detail.isEmpty())
            kySolveFailure::record(*this, QStringLiteral("the problem's data do not fit Lemke's method"));
        return;
    }
    bool failed = false;
    {
        kyLemkeSolver solver(*this);
        forces.assign(static_cast<size_t>(m), 0.0);
        const int limit = kyLemkeSolver::pivotLimitFor(m, n);
        std::vector<double> scratch(static_cast<size_t>(n));
        solver.run(scratch.data(), forces.data(), m, limit);
        if (kySolveStop::endStopped(*this, "LM"))
            return;
        if (solver.notConverged || solver.rayTermination) {
            status = kyStatusLemkeNotConverged;
            failed = true;
            kySolveFailure::record(*this, solver.rayTermination
                                              ? QStringLiteral("Lemke's method did not converge: its pivots ended on a ray")
                                              : QStringLiteral("Lemke's method did not converge within %1 pivots").arg(limit));
        } else if (solver.pivotCount > 0) {
            // The pivots found the set of pressed rows: its forces are
            // solved on it with a fresh factor (and the set corrected where
            // they show it wrong), the answer the check then measures.
            std::vector<char> pressed = solver.pressedRows(m);
            int rounds = 0, pressedByCheck = 0;
            bool finished = solver.finishOn(pressed, loads, forces.data(), m, &rounds);
            // Those exchanges weigh a row's gap against the terms it is
            // summed from, which under heavy loads held by the contacts are
            // many times the displacements; the check weighs the primal
            // rows against their own displacements and gaps. A row that the
            // check finds crossed, left open by the exchanges within their
            // allowance, is pressed and the forces solved again, a bounded
            // number of times (once such a row, then the set is right).
            const int kCheckedExchanges = 16;
            const bool measurable = dual && primal && primal != this && !dual->flexibility().empty()
                                    && static_cast<int>(primal->pairs.size()) >= m
                                    && static_cast<int>(primal->gaps.size()) >= m;
            while (finished && measurable && pressedByCheck < kCheckedExchanges) {
                dual->forcesToDisplacements(primal->pairs, forces, primal->loads, 1.0, primal->solution, 0);
                if (kySolveStop::seen())
                    break;
                const kySolutionCheck c = kySolutionCheck::measureDisplacementsAndForces(*primal, primal->pairs,
                                                                                         primal->gaps, m, forces);
                const int r = c.feasibilityAt;
                if (c.passes(kySolutionCheck::exactTolerance) || c.feasibility <= kySolutionCheck::exactTolerance
                    || r < 0 || r >= m || pressed[static_cast<size_t>(r)])
                    break;
                std::vector<char> more = pressed;
                more[static_cast<size_t>(r)] = 1;
                std::vector<double> again = forces;
                int moreRounds = 0;
                if (!solver.finishOn(more, loads, again.data(), m, &moreRounds))
                    break;
                pressed.swap(more);
                forces.swap(again);
                rounds += moreRounds;
                ++pressedByCheck;
            }
            if (kySolveStop::endStopped(*this, "LM"))
                return;
            if (finished)
                sessionLog.writeLine(QStringLiteral("\n LM: %1 pivots; the forces solved on the pressed rows they "
                                                    "found (%2 round%3, %4 row%5 pressed after the check)")
                                         .arg(solver.pivotCount)
                                         .arg(rounds)
                                         .arg(rounds == 1 ? QString() : QStringLiteral("s"))
                                         .arg(pressedByCheck)
                                         .arg(pressedByCheck == 1 ? QString() : QStringLiteral("s")));
            else
                sessionLog.writeLine(QStringLiteral("\n LM: %1 pivots; no set of pressed rows found from theirs "
                                                    "within the exchanges allowed: the forces are the pivots' own")
                                         .arg(solver.pivotCount));
        }
        // The contacts that carry a force (a basic z above 0; a force of
        // any size counts, as gaps of any size are solved).
        int active = 0;
        for (int i = 0; i < m; ++i)
            if (forces[i] > 0.0)
                ++active;
        solver.activeCount = active;
        solution.resize(static_cast<size_t>(n));
        for (int i = 0; i < n && i < m; ++i)
            solution[i] = forces[i];
        const double time = timer.elapsed() / 1000.0;
        if (dual && primal)
            dual->forcesToDisplacements(primal->pairs, forces, primal->loads, 1.0,
                                        primal->solution, 0);
        // A Stop in the reading of the flexibility leaves no displacements:
        // no answer.
        if (kySolveStop::endStopped(*this, "LM"))
            return;
        sessionLog.writeLine(kySolverLog::parallelBanner());
        sessionLog.writeLine(QStringLiteral("\n LM type:D")
                             + QString::asprintf(" | size: %5i | cnum: %5i | nact: %5i | time: %lf s",
                                                 n, m, active, time)
                             + QStringLiteral("\n LM case -- gap:"));
    }
    if (!failed) {
        const bool filled = dual && primal && primal != this && !dual->flexibility().empty();
        if (!kySolutionCheck::verifySolve(*this, primal, pairs, gaps,
                                          primal ? primal->pairs : pairs,
                                          primal ? primal->gaps : gaps, 0, true, filled,
                                          kySolutionCheck::exactTolerance, "LM")) {
            status = kyStatusLemkeNotConverged;
            failed = true;
        }
    }
    if (failed)
        sessionLog.writeLine(QStringLiteral("\nDid not converge"));
}
