#pragma once
#include <cstdint>
#include <vector>

// Symmetric positive definite band matrix (lower band stored row by row) with an
// in-place Cholesky factorisation and solves. Used for the finite-difference plate.
class kyGenBandMatrix
{
public:
    kyGenBandMatrix(int64_t order, int64_t halfBandwidth);
    int64_t order() const { return n; }
    int64_t bandwidth() const { return bw; }
    // Entry (i, j) with j <= i and i - j <= bandwidth.
    double& at(int64_t i, int64_t j) { return data[i * (bw + 1) + (j - i + bw)]; }
    double at(int64_t i, int64_t j) const { return data[i * (bw + 1) + (j - i + bw)]; }
    // Symmetric access; 0 outside the band.
    double value(int64_t i, int64_t j) const;
    bool factorize();
    // Solves A x = b in place (after factorize).
    void solve(double* b) const;

private:
    int64_t n;
    int64_t bw;
    std::vector<double> data;
};
