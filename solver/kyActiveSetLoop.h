#pragma once
// The dual active-set iteration (Goldfarb-Idnani manner) on plain arrays:
// minimise 1/2 x'Kx + f'x subject to n_k'x >= b_k, n_k = e_first - e_second.
// L (packed, with its working rows) and Q (n x n) hold the factor and the
// inverse factor of K on entry and are left transformed for the final
// active set.
//
// Results: 0 solved, 1 iteration limit (more than kyAsmStepLimit steps),
// 2 stagnation, 3 stopped (kySolveStop), -p when constraint p cannot be satisfied (0 when p is 0:
// failedConstraint, when given, receives p, or -1 when no constraint
// failed, so that p = 0 is not mistaken for success). iterations, when
// given, receives the number of constraints selected.

#include "kyQuadraticProblem.h"

#include <vector>

class kyDenseMatrix;

int activeSetLoop(int n, int m, int equalityCount, const kyPairList& pairs, const double* b,
                  const double* f, const std::vector<kyDenseMatrix*>& blocks,
                  const std::vector<int>& sizes, kyDenseMatrix& L, kyDenseMatrix& Q, double* x,
                  int& q, int* A, double* u, bool coldStart, int* failedConstraint = nullptr,
                  int* iterations = nullptr);

// The same loop on the merged block layout (block mergedBlock without its
// first k variables); always a cold start.
int activeSetLoopMerged(int n, int m, const kyPairList& pairs, const double* b, const double* f,
                        const std::vector<kyDenseMatrix*>& blocks, const std::vector<int>& sizes,
                        kyDenseMatrix& L, kyDenseMatrix& Q, double* x, int& q, int* A, double* u,
                        int k, int mergedBlock, int* failedConstraint = nullptr,
                        int* iterations = nullptr);
