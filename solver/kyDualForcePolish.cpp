/*
 * Finds by guessing and correcting which rows carry a force: l >= 0 on pressed rows, l = 0 on open
 * ones, with w = G l - c zero on the pressed rows and not negative on the open ones. Each round
 * solves the pressed rows by a Cholesky factor, computes w on the open rows from that solution,
 * and moves rows with a wrong sign to the other side. A round with no wrong row ends the search
 * and hands back y = -l, the open rows and their w.
 */
#include "kyDualForcePolish.h"

#include "kyActiveSetKernels.h"
#include "kyBlockCholesky.h"
#include "kyDenseMatrix.h"
#include "kySolveStop.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The entries of active must lie in 0 .. n-1; they only seed the first guess. The outputs are
// written on success alone, so after false y, active, u and roundsTaken are as they were. With G =
// [2 1; 1 2], c = (1, -1) and active empty, round one gives l = (1, -1) and opens row 1; round two
// gives l = (0.5, 0) and w = 1.5 there, hence y = (-0.5, 0), active = {1}, u = {1.5}.
bool kyPolishDualForces(const double* G, int64_t ld, int n, const double* c, double* y,
                        std::vector<int>& active, std::vector<double>& u, int* roundsTaken)
{
    const int kAllAtOnce = 8;
    const int kRounds = 40;
    std::vector<char> pressed(static_cast<size_t>(n), 1);
    for (int k : active)
        pressed[static_cast<size_t>(k)] = 0;
    std::vector<double> l(static_cast<size_t>(n)), w(static_cast<size_t>(n)), scale(static_cast<size_t>(n));
    std::vector<int> P;
    for (int round = 0; round < kRounds; ++round) {
        P.clear();
        for (int k = 0; k < n; ++k)
            if (pressed[static_cast<size_t>(k)])
                P.push_back(k);
        const int p = static_cast<int>(P.size());
        // Open rows must read as zero, also those that were pressed a round ago.
        std::fill(l.begin(), l.end(), 0.0);
        if (p > 0) {
            std::unique_ptr<kyDenseMatrix> S(kyDenseMatrix::createForOverwrite(p, p));
            for (int i = 0; i < p; ++i) {
                for (int j = 0; j < p; ++j)
                    S->data[static_cast<size_t>(int64_t(i) * p + j)] = G[static_cast<size_t>(P[i] * ld + P[j])];
                if (i % 64 == 63)
                    kySolveStop::pulse();
            }
            std::unique_ptr<kyDenseMatrix> L(kyDenseMatrix::createPackedForOverwrite(p));
            // The factor is dropped after the round: a Stop ends it.
            if (blockCholeskyUnlessStopped({p}, {S.get()}, *L) != 0)
                return false;
            // L L' z = c_P.
            std::vector<double> z(static_cast<size_t>(p));
            const double* Ld = L->data.data();
            for (int i = 0; i < p; ++i) {
                const double* row = Ld + kyDenseMatrix::packedIndex(i, 0);
                double sum = c[P[i]];
                for (int j = 0; j < i; ++j)
                    sum -= row[j] * z[static_cast<size_t>(j)];
                z[static_cast<size_t>(i)] = sum / row[i];
            }
            // The factor is stored by rows, so each finished z[i] is taken out of the earlier
            // entries along row i instead of walking down a column.
            for (int i = p - 1; i >= 0; --i) {
                z[static_cast<size_t>(i)] /= Ld[kyDenseMatrix::packedIndex(i, i)];
                const double zi = z[static_cast<size_t>(i)];
                const double* row = Ld + kyDenseMatrix::packedIndex(i, 0);
                for (int j = 0; j < i; ++j)
                    z[static_cast<size_t>(j)] -= row[j] * zi;
            }
            for (int i = 0; i < p; ++i)
                l[static_cast<size_t>(P[i])] = z[static_cast<size_t>(i)];
        }
        // w = G l - c on the open rows, against the size of its terms.
        double lmax = 0.0;
        for (int k = 0; k < n; ++k)
            lmax = std::max(lmax, std::fabs(l[static_cast<size_t>(k)]));
        for (int k = 0; k < n; ++k) {
            if (pressed[static_cast<size_t>(k)])
                continue;
            const double* row = G + int64_t(k) * ld;
            double sum = -c[k], mag = std::fabs(c[k]);
            for (int j : P) {
                sum += row[j] * l[static_cast<size_t>(j)];
                mag += std::fabs(row[j] * l[static_cast<size_t>(j)]);
            }
            w[static_cast<size_t>(k)] = sum;
            scale[static_cast<size_t>(k)] = mag;
            if (k % 64 == 63)
                kySolveStop::pulse();
        }
        if (kySolveStop::seen())
            return false;
        int first = -1, wrong = 0;
        for (int k = 0; k < n; ++k) {
            const size_t K = static_cast<size_t>(k);
            // Written as a negated >= so that a NaN counts as wrong.
            const bool bad = pressed[K] ? !(l[K] >= -kyAsmTolerance * lmax) : !(w[K] >= -kyAsmTolerance * scale[K]);
            if (!bad)
                continue;
            if (first < 0)
                first = k;
            ++wrong;
            // Rounds 0 to 7 flip every wrong row, which is quick but can cycle; later rounds flip
            // only the lowest one.
            if (round < kAllAtOnce)
                pressed[K] = !pressed[K];
        }
        if (wrong == 0) {
            if (roundsTaken)
                *roundsTaken = round + 1;
            active.clear();
            u.clear();
            for (int k = 0; k < n; ++k) {
                const size_t K = static_cast<size_t>(k);
                if (pressed[K]) {
                    // Clips the slightly negative forces the tolerance let through.
                    y[k] = -std::max(l[K], 0.0);
                } else {
                    y[k] = 0.0;
                    active.push_back(k);
                    u.push_back(w[K]);
                }
            }
            return true;
        }
        if (round >= kAllAtOnce)
            pressed[static_cast<size_t>(first)] = !pressed[static_cast<size_t>(first)];
    }
    return false;
}
