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

// How a bound-constrained solve ended, and after how many of its steps
// (the inner iterations, each one direction and its step).
struct kyBoxQpReport {
    enum End {
        Converged,  // the stopping test holds
        Stalled,    // no step along a fresh factor's direction lowers the
                    // objective: stationary within its rounding
        StepLimit,  // stepLimit steps without converging
        NotFinite,  // a direction or the point is not finite (the free
                    // variables' operator is not positive definite)
        Stopped     // a Stop was seen (kySolveStop): no answer
    };
    End end = Converged;
    int steps = 0;
    int stepLimit = 0;
    // The bound on the steps of a problem of N variables: each variable
    // may enter and leave its bound a few times, and never fewer than 1000.
    static int stepLimitFor(int variables);
};

// Active-list entries: i < N marks variable i at its lower bound, i + N at
// its upper bound. w (penalties, -1 for none) may be null. kinds, when
// given (N entries, 0, 1, ...), sorts the variables into kinds that are
// each measured on a scale of their own: the stopping test asks the
// gradient of every kind to lie within tau of that kind's force scale (its
// largest linear term or entry of Ay, at most 1). True when converged; y
// and the active list are set in both cases. A result that is not finite
// counts as not converged. A stall (kyBoxQpReport::Stalled) counts as
// converged: its point is the answer within rounding, which the caller's
// check of the answer then judges. report, when given, says how it ended.
bool solveBoxQp(double tau, const kyDenseMatrix& A, const std::vector<double>& c,
                const std::vector<double>& l, const std::vector<double>& u,
                std::vector<double>& y, std::vector<int>& active, const double* w,
                const std::vector<char>* kinds = nullptr, kyBoxQpReport* report = nullptr);

// Two part matrices H1, H2 (order m each, N = 2m), solved through
// z1 = y1 - y2, z2 = y2.
bool solveTwoPartBoxQp(double tau, const std::vector<kyDenseMatrix*>& parts,
                       const std::vector<double>& c, const std::vector<double>& l,
                       const std::vector<double>& u, std::vector<double>& y,
                       std::vector<int>& active, kyBoxQpReport* report = nullptr);
