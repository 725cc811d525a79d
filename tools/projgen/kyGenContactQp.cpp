/*
 * Finds the displacements x that minimise 1/2 x'Kx + f'x while every constraint value A x - b is
 * at least zero, or exactly zero for equality rows. K is block diagonal, and a row of A takes the
 * difference of two unknowns, a negative index standing for a fixed side. The work is done on the
 * contact forces lambda: a Gauss-Seidel iteration guesses which constraints carry force, an
 * active-set loop makes that guess exact, and x and the constraint values g then follow from
 * lambda.
 */
#include "kyGenContactQp.h"

#include "kyGenDense.h"

#include <algorithm>
#include <cmath>

int kyGenContactQp::unknowns() const
{
    int n = 0;
    for (int s : blockSizes)
        n += s;
    return n;
}

bool kyGenContactQp::solve(QString* error)
{
    const int n = unknowns();
    const int m = constraints();
    const size_t nb = blockSizes.size();
    // An empty equality list means that all constraints are inequalities; otherwise it needs one
    // entry per constraint.
    if (blocks.size() != nb || f.size() != size_t(n) || second.size() != size_t(m) || b.size() != size_t(m)
        || (!equality.empty() && equality.size() != size_t(m))) {
        *error = "contact problem: the data do not fit together";
        return false;
    }
    auto isEquality = [this](int k) { return !equality.empty() && equality[size_t(k)] != 0; };
    // Running sums of the block sizes: sizes 3, 4 and 2 start at 0, 3 and 7.
    std::vector<int> blockStart(nb, 0);
    for (size_t blk = 1; blk < nb; ++blk)
        blockStart[blk] = blockStart[blk - 1] + blockSizes[blk - 1];
    // Inverses already present are reused when their number matches, so changing the values in
    // blocks requires clearing flexibility first.
    if (flexibility.size() != nb) {
        flexibility.assign(nb, {});
        for (size_t blk = 0; blk < nb; ++blk)
            if (!kyGenDense::invertSpd(blocks[blk], blockSizes[blk], flexibility[blk])) {
                *error = "contact problem: a stiffness block is not positive definite";
                return false;
            }
    }

    // Dual: minimise 1/2 l'Hl + q'l, l >= 0, H = A C A', q = -(A C f + b);
    // its gradient H l + q is the constraint value A x - b.
    // Flexibility entry of two unknowns: zero for a fixed side or different parts.
    std::vector<int> blockOf(static_cast<size_t>(n));
    for (size_t blk = 0; blk < nb; ++blk)
        for (int i = 0; i < blockSizes[blk]; ++i)
            blockOf[size_t(blockStart[blk] + i)] = int(blk);
    auto cval = [&](int i, int j) -> double {
        if (i < 0 || j < 0 || blockOf[size_t(i)] != blockOf[size_t(j)])
            return 0.0;
        const int blk = blockOf[size_t(i)], s = blockStart[size_t(blk)];
        return flexibility[size_t(blk)][size_t(i - s) * size_t(blockSizes[size_t(blk)]) + size_t(j - s)];
    };
    // O(m^2) entries of O(1) work each: cheaper than waking threads for it.
    std::vector<double> h(size_t(m) * size_t(m));
    // Multiplies out the two differences. Against a fixed second side only the first term remains
    // on the diagonal, the flexibility of the first unknown alone.
    for (int k = 0; k < m; ++k)
        for (int l = 0; l < m; ++l)
            h[size_t(k) * size_t(m) + size_t(l)] = cval(first[size_t(k)], first[size_t(l)]) -
                                                   cval(first[size_t(k)], second[size_t(l)]) -
                                                   cval(second[size_t(k)], first[size_t(l)]) +
                                                   cval(second[size_t(k)], second[size_t(l)]);
    std::vector<double> cf(size_t(n), 0.0);
    for (size_t blk = 0; blk < nb; ++blk)
        kyGenDense::multiply(flexibility[blk], blockSizes[blk], &f[size_t(blockStart[blk])],
                             &cf[size_t(blockStart[blk])]);
    std::vector<double> qv(static_cast<size_t>(m));
    for (int k = 0; k < m; ++k) {
        const double acf = (first[size_t(k)] >= 0 ? cf[size_t(first[size_t(k)])] : 0.0) -
                           (second[size_t(k)] >= 0 ? cf[size_t(second[size_t(k)])] : 0.0);
        qv[size_t(k)] = -(acf + b[size_t(k)]);
    }

    // Projected Gauss-Seidel.
    lambda.assign(size_t(m), 0.0);
    // With lambda at zero the gradient is just q; from here on it is kept up to date with every
    // change of lambda.
    std::vector<double> grad(qv);
    // The small floor keeps the tolerances above zero when all of q is zero, so that the first
    // sweep can already end the loop.
    double scale = 1e-30;
    for (double v : qv)
        scale = std::max(scale, std::fabs(v));
    sweeps = 0;
    // Reaching maxSweeps is not an error, because the active-set loop below corrects the guess it
    // is given.
    for (; sweeps < maxSweeps; ++sweeps) {
        double change = 0.0;
        for (int k = 0; k < m; ++k) {
            const double hkk = h[size_t(k) * size_t(m) + size_t(k)];
            // Minimises along one force and cuts it off at zero: lambda = 1, grad = 3 and hkk = 2
            // give a step to -0.5, so the force becomes 0 and d = -1. An equality force may take
            // either sign and is not cut off.
            const double step = lambda[size_t(k)] - grad[size_t(k)] / hkk;
            const double nl = isEquality(k) ? step : std::max(0.0, step);
            const double d = nl - lambda[size_t(k)];
            if (d != 0.0) {
                lambda[size_t(k)] = nl;
                const double* hk = &h[size_t(k) * size_t(m)];
                // Row k stands in for column k, which is allowed because H is symmetric.
                for (int l = 0; l < m; ++l)
                    grad[size_t(l)] += hk[l] * d;
                // Multiplied by hkk, the change has the unit of the gradient and can be compared
                // with scale.
                change = std::max(change, std::fabs(d * hkk));
            }
        }
        if (change < 1e-9 * scale)
            break;
    }

    // Exact solve on the active set, corrected until the sign conditions hold.
    std::vector<char> active(static_cast<size_t>(m));
    // Starts with the rows that carry force or are still violated; equality rows are in from the
    // start and never leave.
    for (int k = 0; k < m; ++k)
        active[size_t(k)] = lambda[size_t(k)] > 0.0 || grad[size_t(k)] < 0.0 || isEquality(k);
    const double tol = 1e-12 * scale;
    bool settled = false;
    // Each pass solves for one choice of active rows and then switches all rows with a wrong sign
    // at once; the loop ends when a pass switches none.
    for (polishes = 0; polishes < 200 && !settled; ++polishes) {
        std::vector<int> idx;
        for (int k = 0; k < m; ++k)
            if (active[size_t(k)])
                idx.push_back(k);
        const int64_t s = int64_t(idx.size());
        std::vector<double> hs(static_cast<size_t>(s * s)), rhs(static_cast<size_t>(s));
        for (int64_t a = 0; a < s; ++a) {
            // Solving this reduced system makes the constraint value zero on each active row, with
            // the other forces held at zero.
            rhs[size_t(a)] = -qv[size_t(idx[size_t(a)])];
            for (int64_t c = 0; c < s; ++c)
                hs[size_t(a * s + c)] = h[size_t(idx[size_t(a)]) * size_t(m) + size_t(idx[size_t(c)])];
        }
        // Fails when active rows depend on each other, for example when the same pair is listed
        // twice. With no active row the solve is skipped and all forces stay zero.
        if (s > 0 && !kyGenDense::cholesky(hs, s)) {
            *error = "reference: dual matrix on the active set is singular";
            return false;
        }
        if (s > 0)
            kyGenDense::choleskySolve(hs, s, rhs.data());
        std::fill(lambda.begin(), lambda.end(), 0.0);
        for (int64_t a = 0; a < s; ++a)
            lambda[size_t(idx[size_t(a)])] = rhs[size_t(a)];
        // Computed afresh from lambda, which drops the rounding errors gathered during the sweeps.
        kyGenDense::multiply(h, m, lambda.data(), grad.data());
        for (int k = 0; k < m; ++k)
            grad[size_t(k)] += qv[size_t(k)];
        settled = true;
        for (int k = 0; k < m; ++k) {
            if (isEquality(k))
                continue;
            // An active row that pulls is released, an inactive row that is violated is taken in;
            // the tolerance keeps rounding noise from switching rows back and forth.
            if (active[size_t(k)] && lambda[size_t(k)] < -tol) {
                active[size_t(k)] = 0;
                settled = false;
            } else if (!active[size_t(k)] && grad[size_t(k)] < -tol) {
                active[size_t(k)] = 1;
                settled = false;
            }
        }
    }
    if (!settled) {
        *error = "reference: the active set did not settle";
        return false;
    }
    // Forces down to -tol passed the test above; they are raised to zero so that no inequality
    // force is returned negative.
    for (int k = 0; k < m; ++k)
        if (!isEquality(k))
            lambda[size_t(k)] = std::max(0.0, lambda[size_t(k)]);

    // Displacements from the stiffness: K x = A'lambda - f, block by block.
    std::vector<double> r(f.size());
    for (int i = 0; i < n; ++i)
        r[size_t(i)] = -f[size_t(i)];
    // Adds A'lambda: a force pushes its first unknown up and its second down, and a fixed side
    // takes its share without an entry.
    for (int k = 0; k < m; ++k) {
        if (first[size_t(k)] >= 0)
            r[size_t(first[size_t(k)])] += lambda[size_t(k)];
        if (second[size_t(k)] >= 0)
            r[size_t(second[size_t(k)])] -= lambda[size_t(k)];
    }
    x.assign(size_t(n), 0.0);
    for (size_t blk = 0; blk < nb; ++blk) {
        // Factorised in a copy, because the factorisation overwrites its input and blocks has to
        // keep the stiffness.
        std::vector<double> l = blocks[blk];
        kyGenDense::cholesky(l, blockSizes[blk]);
        std::copy(r.begin() + blockStart[blk], r.begin() + blockStart[blk] + blockSizes[blk],
                  x.begin() + blockStart[blk]);
        kyGenDense::choleskySolve(l, blockSizes[blk], &x[size_t(blockStart[blk])]);
    }
    // Taken from the final x instead of grad, so that g agrees with the displacements handed back.
    g.assign(size_t(m), 0.0);
    for (int k = 0; k < m; ++k)
        g[size_t(k)] = (first[size_t(k)] >= 0 ? x[size_t(first[size_t(k)])] : 0.0) -
                       (second[size_t(k)] >= 0 ? x[size_t(second[size_t(k)])] : 0.0) - b[size_t(k)];
    return true;
}
