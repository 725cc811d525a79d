#pragma once
// Preconditioned conjugate gradients for A x = b, A symmetric and given in
// full storage (n x n, row-major; the products read rows, which are
// contiguous, and run in parallel by rows).
//
// Stops (none reported as a failure; the caller uses the x reached): after
// max(3n, 1000) + 1 iterations, at a Stop (kySolveStop; the caller's loop
// sees it too), on |p'Ap| or |r'z| below 1e-15, and when
// p'Ap < curvatureThreshold while the largest step is below stepThreshold
// times the largest |x_i|.

#include <vector>

class kyAbstractPreconditioner;
class kyDenseMatrix;

class kyPcgSolver
{
public:
    kyPcgSolver(int n, double curvatureThreshold, double stepThreshold,
                kyAbstractPreconditioner* preconditioner);

    // x holds the start value on entry and the result on return.
    void solve(const kyDenseMatrix& A, const double* b, double* x);

    // y = A x (full symmetric rows, parallel by rows).
    static void symmetricProduct(const kyDenseMatrix& A, const double* x, double* y);

    int n = 0;
    int iterations = 0;
    kyAbstractPreconditioner* preconditioner = nullptr;
    double curvatureThreshold = 10.0;
    double stepThreshold = 1.0;
    int lastIterations = 0;
    std::vector<double> r;
    std::vector<double> p;
    std::vector<double> z;
    std::vector<double> q;
};
