#pragma once
// Newton direction of the gradient projection method on its free variables:
// d_F = A_FF^-1 g_F, by scaled conjugate gradients (inexact, tolerance Q) or
// by a Cholesky factor of A_FF.

#include "kyDenseMatrix.h"

#include <vector>

class kyDenseMatrix;

class kyGpmSubspaceSolver
{
public:
    explicit kyGpmSubspaceSolver(const kyDenseMatrix& A);

    // Direction d (N entries, 0 on blocked variables) for the gradient g and
    // the blocked set J. reuse: keep the free set and A_FF of the last call.
    // Q > 0: conjugate gradients until the squared scaled residual is Q
    // times a reference, at most nF / 3 iterations: with fromStart the
    // first residual of the solve (that of the first such call on this
    // solver with a residual), otherwise this call's own; Q = 0: a Cholesky
    // factor, kept while the free set does not change and, with update
    // set, updated by rotations when it changes (a new factor when an
    // update meets a pivot within the rounding of its diagonal entry).
    // Returns the conjugate-gradient iteration count.
    int direction(const std::vector<double>& g, const std::vector<char>& J, double Q, bool reuse,
                  bool update, std::vector<double>& d, bool fromStart = false);

    // Turns the factor of A over oldFree into the factor over newFree (both
    // ascending): deleted variables by Givens rotations, inserted ones by a
    // forward substitution and hyperbolic rotations. False when a pivot is
    // not above the rounding of the entry it comes from (the factor is
    // then unusable).
    bool updateFactor(const std::vector<int>& oldFree, const std::vector<int>& newFree);

    int N = 0;
    const kyDenseMatrix* A = nullptr;
    kyDenseMatrix::Storage AFF;
    std::vector<double> gF;
    std::vector<int> freeList;
    int nF = 0;
    int previousFree = 0;
    int factorOrder = 0;
    kyDenseMatrix::Storage factor;  // packed lower rows of the factor of A_FF
    bool factorValid = false;
    int factorCount = 0;  // fresh factorisations
    int updateCount = 0;  // factors updated in place
    double startResidual = 0.0;  // the solve's first squared scaled residual
    std::vector<double> r, p, Ap, scale, iterate;
};
