#pragma once
// Lemke's complementary pivoting method for the linear complementarity
// problem of the dual contact problem: find z >= 0 with w = M z + q >= 0 and
// z'w = 0 (covering vector e = (1, ..., 1)), on a dense explicit basis
// inverse. M and the basis inverse are dense n x n, row-major.
//
// Labels of the tableau rows: kind 1 w, 2 z, 3 the covering variable z0.

#include <vector>

class kyQuadraticProblem;

class kyLemkeSolver
{
public:
    enum Kind { KindW = 1, KindZ = 2, KindZ0 = 3 };

    // Builds the state from the problem's blocks (lower triangles read) and
    // loads: M = operator, q = -loads, basis inverse = identity.
    explicit kyLemkeSolver(const kyQuadraticProblem& problem);

    // Runs the method. scratch: n doubles (the entering column); forces: m
    // doubles of output. At most pivotLimit pivots.
    void run(double* scratch, double* forces, int m, int pivotLimit);

    // The pivot limit of the solves that follow (kyQuadraticProblem::
    // solveLemke); 0 puts back the rule, 2000 or m + n above that. Tests
    // reach the method's refusal with it.
    static void setPivotLimit(int limit);
    static int pivotLimitFor(int m, int n);

    // The rows whose force is basic (m entries, 1: pressed): the set of
    // pressed rows the pivots found.
    std::vector<char> pressedRows(int m) const;
    // The forces finished on a set of pressed rows: solved on that set with
    // a fresh factor of the operator, the set corrected by a bounded number
    // of exchanges where those forces show it wrong (kyPolishDualForces).
    // The rounding of the basis inverse grows with every pivot (a dense
    // product-form update each), and at a few thousand rows its forces miss
    // the answer by more than a check of the answer allows, while the set
    // is right. pressed (m entries) is the set to start from and receives
    // the set found; forces: m entries, in and out. Both are unchanged when
    // false: no set found within the exchanges allowed, the operator on
    // the set not positive definite, or a Stop seen. rounds receives the
    // rounds taken (1: the set given was right).
    bool finishOn(std::vector<char>& pressed, const std::vector<double>& loads, double* forces, int m,
                  int* rounds);

    int activeCount = 0;
    int order = 0;
    std::vector<double> matrix;
    std::vector<double> q;
    std::vector<double> basisInverse;
    std::vector<int> labels;
    int pivot[4] = {0, 0, 0, 0};
    bool notConverged = false;
    // The ratio test found no positive entry: the method ended on a ray,
    // which is no solution.
    bool rayTermination = false;
    int pivotCount = 0;
    // A Stop ended the set-up: the state is not whole and run() does
    // nothing.
    bool setUpStopped = false;
};
