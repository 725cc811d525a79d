#pragma once
// A contact problem solved by the tests on their own, sharing nothing with
// the program's solvers: minimise 1/2 x'Kx + f'x subject to
// x[first] - x[second] >= bound (= bound for an equality row), with K block
// diagonal and, for a freely moving part, singular along the rigid modes
// that the caller names. The optimum satisfies
//   K x + f = N_W' l,  N_W x = b_W,  l >= 0 on the inequality rows of W,
// slack >= 0 on the others, and (with modes V) V'(N_W' l - f) = 0: the
// loads on a free part are in equilibrium with its contact forces.
//
// The iteration is the primal-dual active-set one on the whole
// Karush-Kuhn-Tucker system, one change at a time (the most pulled row of
// W leaves, else the most violated row enters), in long double. The
// system is reduced to the rows of W once and for all: with
// K~ = K + s V V' (positive definite; V orthonormal) and C = K~^-1, every
// x = C (N_W' l - f) + V c, so each step solves for l and the mode
// amplitudes c only. When a step's system is singular (the rows left do
// not hold the free part), the last row to leave stays and the next most
// pulled one leaves in its place.

#include <optional>
#include <vector>

namespace kytest {

struct DenseContactProblem {
    // The stiffness blocks along the diagonal, each square and stored whole
    // (row-major); their sizes add up to the number of unknowns.
    std::vector<std::vector<double>> blocks;
    std::vector<double> loads; // f
    std::vector<int> first, second; // -1: no unknown on that side
    std::vector<double> bound;
    std::vector<char> equality; // empty: every row an inequality
    // Null vectors of K over all unknowns (the rigid modes of a freely
    // moving part); each lies within one block.
    std::vector<std::vector<double>> modes;
};

struct DenseContactAnswer {
    std::vector<double> x;
    std::vector<double> forces; // one per row, 0 off W
    std::vector<char> active;   // W
    int steps = 0;
};

// The optimum, starting with the rows of *start in W (every row when start
// is null or does not fit); *start receives the final W. Empty when the
// iteration does not settle within its cap, a block is singular, or a row
// of W stays pulled.
std::optional<DenseContactAnswer> denseContactOptimum(const DenseContactProblem& problem,
                                                      std::vector<char>* start = nullptr);

} // namespace kytest
