// The freely moving plate of --free: its block without the rigid-body modes
// along the normal, and its flexibility on loads in equilibrium.

#include "kyGenDense.h"
#include "kyGenProject.h"

#include <algorithm>
#include <cmath>

// Centring and scaling leave the space spanned by the three columns unchanged; they only keep the
// columns similar in size for the orthonormalisation in makeFreeBlock. For a net with nodes at x =
// 0, 10, 20 and y = 0, 10, the mean x is 10 and L is 20, so the x entries are -0.5, 0 and 0.5.
std::vector<double> kyGenProject::rigidModes(int net) const
{
    const std::vector<int> grid = netGrid(net);
    const size_t n = grid.size();
    double mx = 0, my = 0, lo = 1e300, hi = -1e300;
    for (int g : grid) {
        mx += nodeX(g) / double(n);
        my += nodeY(g) / double(n);
        lo = std::min({lo, nodeX(g), nodeY(g)});
        hi = std::max({hi, nodeX(g), nodeY(g)});
    }
    // One length serves both axes, and the floor of 1 keeps the divisor positive when all
    // coordinates coincide.
    const double L = std::max(1.0, hi - lo);
    std::vector<double> v(n * 3);
    for (size_t i = 0; i < n; ++i) {
        v[i * 3] = 1.0;
        v[i * 3 + 1] = (nodeX(grid[i]) - mx) / L;
        v[i * 3 + 2] = (nodeY(grid[i]) - my) / L;
    }
    return v;
}

// The stiffness argument is both input and output: it must hold the net's full n x n block on
// entry. When it is null, the flexibility is left untouched too. The net needs three nodes that
// are not on one line, or a mode column vanishes before it is normalised.
void kyGenProject::makeFreeBlock(int net, std::vector<double>* stiffness, std::vector<double>* flexibility) const
{
    if (!stiffness)
        return;
    std::vector<double>& K = *stiffness;
    std::vector<double> U = rigidModes(net);
    const size_t n = U.size() / 3;
    // Orthonormal columns (Gram-Schmidt, twice for accuracy).
    for (int c = 0; c < 3; ++c)
        for (int pass = 0; pass < 2; ++pass) {
            for (int p = 0; p < c; ++p) {
                double d = 0;
                for (size_t i = 0; i < n; ++i)
                    d += U[i * 3 + size_t(c)] * U[i * 3 + size_t(p)];
                for (size_t i = 0; i < n; ++i)
                    U[i * 3 + size_t(c)] -= d * U[i * 3 + size_t(p)];
            }
            double s = 0;
            for (size_t i = 0; i < n; ++i)
                s += U[i * 3 + size_t(c)] * U[i * 3 + size_t(c)];
            s = std::sqrt(s);
            for (size_t i = 0; i < n; ++i)
                U[i * 3 + size_t(c)] /= s;
        }
    // K <- Q K Q with Q = I - U U'.
    auto project = [&](std::vector<double>& A) {
        // Q is never formed: with three columns, A - (A U) U' takes about n^2 operations instead
        // of n^3.
        std::vector<double> AU(n * 3, 0.0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                for (int c = 0; c < 3; ++c)
                    AU[i * 3 + size_t(c)] += A[i * n + j] * U[j * 3 + size_t(c)];
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                for (int c = 0; c < 3; ++c)
                    A[i * n + j] -= AU[i * 3 + size_t(c)] * U[j * 3 + size_t(c)];
        // This product must use the already updated A, otherwise the result is not Q A Q.
        std::vector<double> UA(3 * n, 0.0);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                for (int c = 0; c < 3; ++c)
                    UA[size_t(c) * n + j] += U[i * 3 + size_t(c)] * A[i * n + j];
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                for (int c = 0; c < 3; ++c)
                    A[i * n + j] -= U[i * 3 + size_t(c)] * UA[size_t(c) * n + j];
        // Rounding makes the two triangles differ slightly, so their mean restores exact symmetry.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                const double s = 0.5 * (A[i * n + j] + A[j * n + i]);
                A[i * n + j] = A[j * n + i] = s;
            }
    };
    project(K);
    if (!flexibility)
        return;
    // (K + a U U')^-1 equals the inverse of K on loads orthogonal to the modes.
    double a = 0;
    // The shift a is the mean diagonal, which puts the modes' stiffness on the scale of the
    // plate's own. With diagonals 2, 4 and 6 it rises from 0 to 4.
    for (size_t i = 0; i < n; ++i)
        a += K[i * n + i] / double(n);
    std::vector<double> R = K;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (int c = 0; c < 3; ++c)
                R[i * n + j] += a * U[i * 3 + size_t(c)] * U[j * 3 + size_t(c)];
    kyGenDense::invertSpd(R, int64_t(n), *flexibility);
}
