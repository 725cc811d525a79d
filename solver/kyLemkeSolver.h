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
};
