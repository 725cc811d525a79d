#pragma once
// Accurate arithmetic: error-free sums and products, K-fold summation
// (SumK of Ogita, Rump and Oishi), expansions of sums, and accurate products
// of sums of matrices. The operation orders matter: the project builds with
// -ffp-contract=off so that no product is fused into a sum here.

#include <cstdint>
#include <vector>

class kyDenseMatrix;
class kyStopFlag;

// s + e == a + b exactly.
void twoSum(double a, double b, double& s, double& e);
// Veltkamp split with the factor 2^27 + 1.
void splitDouble(double a, double& hi, double& lo);
// x + e == a * b exactly (barring underflow and overflow).
void twoProduct(double a, double b, double& x, double& e);

// Sum of the vector in K-fold working precision; the vector is overwritten.
double accurateSum(int K, double* v, int64_t len);
// An L-term expansion of the sum (out: L doubles, leading term first); the
// vector is overwritten.
void accurateSumExpansion(int L, double* v, int64_t len, double* out);

// X = (sum F)(sum S), each entry by accurateSum with K (n x n matrices).
// With a stop flag, a Stop taken (kyStopFlag::check) ends it after the
// entries in hand: X is then unfinished, and the flag raised tells the
// caller to drop it.
void accurateProductOfSums(int n, int K, const std::vector<kyDenseMatrix*>& F,
                           const std::vector<kyDenseMatrix*>& S, kyDenseMatrix& X,
                           kyStopFlag* stop = nullptr);
// (sum F)(sum S) as an L-term expansion E_0 + ... + E_{L-1}; E is extended
// with zero matrices to L entries (entries beyond L are left untouched).
// A stop flag ends it early as above (E unfinished).
void accurateProductExpansion(int n, int L, const std::vector<kyDenseMatrix*>& F,
                              const std::vector<kyDenseMatrix*>& S,
                              std::vector<kyDenseMatrix*>& E, kyStopFlag* stop = nullptr);
