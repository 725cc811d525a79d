#pragma once
// Gradient projection for the contact problem: the problem is turned into a
// quadratic program with simple bounds,
//
//   minimise 1/2 y'Hy + c'y  subject to  l <= y <= u,
//
// and solved with projected gradient steps, a projected search along the
// piecewise-linear path and Newton steps on the free variables (inexact
// conjugate gradients while they suffice, then a Cholesky factor). A bound
// of 1e300 (upper) or -1e300 (lower) stands for a missing bound.

#include "kyConstraintOperator.h"
#include "kyQuadraticProblem.h"

#include <vector>

class kyDenseMatrix;

// Work record of one solve of kyQuadraticProblem::solveGpm.
class kyGpmProblem
{
public:
    explicit kyGpmProblem(kyQuadraticProblem* problem);
    ~kyGpmProblem();

    kyGpmProblem(const kyGpmProblem&) = delete;
    kyGpmProblem& operator=(const kyGpmProblem&) = delete;

    kyQuadraticProblem* problem = nullptr;
    std::vector<kyDenseMatrix*> matrices;
    std::vector<double> linear;
    std::vector<double> y;
    std::vector<double> lower;
    std::vector<double> upper;
    std::vector<double> penalty;
    kySparseRows pseudoInverseRows;
};

// Active-list entries: i < N marks variable i at its lower bound, i + N at
// its upper bound. w (penalties, -1 for none) may be null. kinds, when
// given (N entries, 0, 1, ...), sorts the variables into kinds that are
// each measured on a scale of their own: the stopping test asks the
// gradient of every kind to lie within tau of that kind's force scale (its
// largest linear term or entry of Ay, at most 1). True when converged; y
// and the active list are set in both cases. A result that is not finite
// counts as not converged.
bool solveBoxQp(double tau, const kyDenseMatrix& A, const std::vector<double>& c,
                const std::vector<double>& l, const std::vector<double>& u,
                std::vector<double>& y, std::vector<int>& active, const double* w,
                const std::vector<char>* kinds = nullptr);

// Two part matrices H1, H2 (order m each, N = 2m), solved through
// z1 = y1 - y2, z2 = y2.
bool solveTwoPartBoxQp(double tau, const std::vector<kyDenseMatrix*>& parts,
                       const std::vector<double>& c, const std::vector<double>& l,
                       const std::vector<double>& u, std::vector<double>& y,
                       std::vector<int>& active);
