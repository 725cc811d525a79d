#pragma once
// The sparse constraint operator B (m x n; row i has +1 at first_i and -1 at
// second_i, a -1 side contributing nothing) and the kernels built on it: its
// Gram matrix, conjugate gradients on sparse symmetric matrices, the columns
// of its pseudo-inverse, the augmentation to a square operator, the block
// operator transformed into constraint coordinates, and the Euclidean norm.

#include "kyQuadraticProblem.h"

#include <vector>

class kyDenseMatrix;

struct kySparseEntry {
    int col;
    double value;
};
typedef std::vector<kySparseEntry> kySparseRow;
typedef std::vector<kySparseRow> kySparseRows;

// G = B B', non-zero entries only, m rows.
void constraintGramMatrix(const kyPairList& pairs, int m, kySparseRows& G);
// G = B_S B_S' over the listed constraints; columns are positions in the list.
void activeConstraintGramMatrix(const kyPairList& pairs, const std::vector<int>& list, int q,
                                kySparseRows& G);

// Plain conjugate gradients for G x = b (N = G.size(); r, Ap, p work vectors
// of N doubles). Stops when the squared residual norm is at most 1e-12, or,
// with relative > 0, when the residual norm is at most relative times that
// of b (so that a right-hand side of any size is solved to the same share
// of itself). Returns false when it stopped otherwise: after maxIterations
// steps (default 10 N + 100, generous for a symmetric positive definite G),
// at a Stop (kySolveStop) or on a zero or non-finite curvature (singular G).
bool sparseConjugateGradient(const kySparseRows& G, const double* b, double* r, double* Ap,
                             double* p, double* x, int maxIterations = -1, double relative = 0.0);

// Row i of P = B' G^-1 e_i as (column, value) entries. False when a
// conjugate-gradient solve did not converge.
bool pseudoInverseColumns(const kyPairList& pairs, const kySparseRows& G, kySparseRows& P);

// New N x N matrix D = P' K P (owned by the caller). It asks the solve's
// Stop between rows (kySolveStop::pulse); once one was seen the rows left
// are not formed, and the caller, which then ends stopped, drops it.
kyDenseMatrix* transformedOperator(const std::vector<kyDenseMatrix*>& blocks,
                                   const std::vector<int>& sizes, const kySparseRows& P);

// The m pairs followed by (t, -1) for every index t that is no first side,
// up to n pairs.
void augmentConstraintPairs(int n, int m, const kyPairList& pairs, kyPairList& out);

double euclideanNorm(const double* x, int64_t count);

// True when the n pairs (a side of -1 fixed) give an n x n operator of full
// rank: as edges between the unknowns and the fixed ground they form a
// spanning tree.
bool pairsHaveFullRank(int n, const kyPairList& pairs);

// The m pairs followed by (t, -1) for as few unknowns t as complete them to
// an operator of full rank (the lowest t of every group of unknowns that the
// pairs tie together but not to a fixed side). False when the m pairs are
// themselves dependent (out is then unspecified).
bool augmentToFullRank(int n, int m, const kyPairList& pairs, kyPairList& out);

// The first of the m pairs that depends on the pairs before it (its row of
// the operator is a combination of theirs: it repeats or reverses one of
// them, or closes a chain of them through the unknowns or the fixed
// ground), or -1 when the m pairs are independent. A side of -1, or one
// outside 0 .. n-1, is fixed; a pair with no unknown is left out. earlier,
// when given, receives an earlier pair on the same unknowns (the same pair
// or its reverse) where there is one, else -1; dependent, when given, the
// number of the m pairs that depend on those before them.
int firstDependentPair(int n, int m, const kyPairList& pairs, int* earlier = nullptr,
                       int* dependent = nullptr);
