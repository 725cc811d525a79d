#pragma once
#include <cstdint>
#include <vector>

// Plain dense symmetric positive definite kernels (row-major, full storage),
// local to the generator.
class kyGenDense
{
public:
    // In-place lower Cholesky factor (upper triangle left untouched); false when
    // the matrix is not positive definite.
    static bool cholesky(std::vector<double>& a, int64_t n);
    // Solves L L^T x = b in place with a factor from cholesky().
    static void choleskySolve(const std::vector<double>& l, int64_t n, double* b);
    // Inverse of an SPD matrix (full, symmetric); false when not positive definite.
    static bool invertSpd(const std::vector<double>& a, int64_t n, std::vector<double>& inverse);
    static void multiply(const std::vector<double>& a, int64_t n, const double* x, double* y);
};
