#pragma once
// Dense inverse of the dual operator for the relative formulation: a plain
// LU inverse (Doolittle, no pivoting) and the accurate inverse with one step
// of refinement in extended precision, stored as an unevaluated sum of two
// matrices R_0 + R_1 (R_0 the rounded sum, R_1 its rounding error).

#include <vector>

class kyDenseMatrix;
class kyStopFlag;

// Progress callback (kind, value); the builds below call it with kind 2 and
// values on the scale 0 .. 255.
typedef void (*kyProgressCallback)(int kind, int value);

// X = A^-1 (both n x n, X sized by the caller). Returns 0, or 106 when a
// pivot is below the pivot threshold or not a number; X is then unchanged.
// With a stop flag, a Stop taken (kyStopFlag::check, between the columns)
// ends it with kyFactorStopped and X unfinished.
int luInverse(int n, const kyDenseMatrix& A, kyDenseMatrix& X, kyStopFlag* stop = nullptr);

// A^-1 ~ R_0 + R_1. R holds one n x n matrix on entry (reused as storage)
// and two on success. Returns 0, 106 when one of the two inversions failed,
// or kyFactorStopped when a Stop of the solve in hand (kySolveStop) was
// seen, within a few columns or rows of its pieces: R then holds its one
// matrix again, all zeros, and nothing of the unfinished build is left.
int accurateInverse(int n, const kyDenseMatrix& A, std::vector<kyDenseMatrix*>& R,
                    kyProgressCallback progress);
