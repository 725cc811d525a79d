#pragma once
// Cholesky factorisation A = L L' of a block-diagonal operator into one packed
// lower-triangular factor, the inverse factor M = L^-1 (full storage, only
// the diagonal blocks written), and the inverse A^-1 = M'M of one block.
//
// Block b (order sizes[b], a full symmetric kyDenseMatrix of which only the
// lower triangle is read) sits at offset o_b = sizes[0] + ... + sizes[b-1].
// Merged layout (k, m), m >= 1: block m loses its first k rows and columns,
// its remaining rows follow block m-1 directly and its first k columns fall
// on the last k columns of block m-1, so that blocks m-1 and m form one
// diagonal block of order sizes[m-1] + sizes[m] - k.
//
// Result codes: 0, or 108 when a pivot is below the threshold (or not a
// number): not positive definite. The factor's content is then undefined.
// A factorisation asks the solve's Stop between its pieces (kySolveStop::
// pulse) and runs whole, unless its caller hands it a stop flag
// (kyStopFlag): then a Stop taken ends it after the piece in hand, with
// kyFactorStopped (or the flag raised) and an unfinished result, which the
// caller drops (blockCholeskyUnlessStopped takes a flag of its own).
//
// Blocks of order below 256 are factorised and inverted one per thread;
// larger blocks one after the other, each blocked and parallel inside (the
// Cholesky factor right-looking by panels, the rows below a panel solved
// and the trailing matrix updated tile by tile by all threads with the
// product kernel, the next panel's diagonal block factorised meanwhile).
// Each kernel takes as many threads as its work keeps busy and the machine
// has free (kyThreadBudget::forWork). Every entry is computed in the same
// order whatever the thread count, so the results are the same bit for bit
// for every thread count; they agree with the plain forms below within
// rounding.

#include <cstdint>
#include <functional>
#include <vector>

class kyDenseMatrix;
class kyStopFlag;

// Pivot threshold: the single-precision constant 1e-25 widened to double.
const double kyPivotThreshold = 1.0000000195414814e-25;

int blockCholesky(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                  kyDenseMatrix& L);
// Code of a factorisation that a Stop ended.
const int kyFactorStopped = 109;
// As blockCholesky, for a factor that its solve drops at a Stop (a method's
// factor of its free rows, which nothing keeps): a Stop seen between its
// pieces ends it after the panel in hand (at most a few hundred columns'
// update), with kyFactorStopped and an unfinished factor.
int blockCholeskyUnlessStopped(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                               kyDenseMatrix& L);
int blockCholeskyMerged(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                        kyDenseMatrix& L, int k, int m);
void inverseFactor(const std::vector<int>& sizes, const kyDenseMatrix& L, kyDenseMatrix& M);
void inverseFactorMerged(const std::vector<int>& sizes, const kyDenseMatrix& L, kyDenseMatrix& M,
                         int k, int m);
// Compact storage of both factors: the lower triangles of the diagonal
// blocks one after the other, each row by row (block b's row r, columns
// 0 .. r, at start_b + r(r+1)/2), everything else being zero. The compact
// forms compute every entry exactly as the full layouts above do.
int64_t compactFactorCount(const std::vector<int>& sizes);
int blockCholeskyCompact(const std::vector<int>& sizes, const std::vector<kyDenseMatrix*>& blocks,
                         double* L, kyStopFlag* stop = nullptr);
void inverseFactorCompact(const std::vector<int>& sizes, const double* L, double* M, kyStopFlag* stop = nullptr);
// X = M'M over the whole order n (X full n x n, sized by the caller).
void inverseFromInverseFactor(int n, const kyDenseMatrix& M, kyDenseMatrix& X);
// X = M'M for a lower-triangular M of order s whose row l starts at
// rows[l] (only columns 0 .. l are read); both triangles of X (stride ldx)
// are written, exactly symmetric. Blocked and parallel; every entry is
// summed in the same order whatever the thread count.
// Runs job(b) for every block b of the given orders. Blocks large enough
// for a team of their own run side by side, the threads shared among them
// (blocks of a thousand scale better two at a time on half the threads than
// one after the other on all); the kernels inside take the share as their
// team. Small blocks, single blocks and blocks of several thousand (which
// keep all threads busy alone) run one after the other with all threads.
// Results do not depend on the split: every kernel gives the same result
// for any thread count.
void forBlocksSideBySide(const std::vector<int>& orders, const std::function<void(int)>& job);

// The tiling that fixes the order in which gramOfLowerTriangle sums each
// entry of X = M'M (kyTriangleGram sums in the same order and uses these).
const int64_t kGramTile = 64;   // order of the tiles of X (a multiple of MR and NR)
const int64_t kGramDepth = 256; // rows of M per packed slice (a multiple of kGramTile)
const int64_t kGramSub = 128;   // rows per product (its slice of pb stays in the L1 cache)

void gramOfLowerTriangle(int64_t s, const double* const* rows, double* X, int64_t ldx, kyStopFlag* stop = nullptr);
// The plain form of the above: one dot product per entry of the upper
// triangle, over increasing l, then mirrored.
void gramOfLowerTriangleReference(int64_t s, const double* const* rows, double* X,
                                  int64_t ldx);
// X = A^-1 for one symmetric positive definite A: 0, 108 (X unchanged), or
// kyFactorStopped after a Stop taken by the flag (X unfinished).
int invertSpdMatrix(int n, const kyDenseMatrix& A, kyDenseMatrix& X, kyStopFlag* stop = nullptr);

// Plain row-oriented forms, one dot product per entry in increasing order,
// kept to check the blocked parallel kernels. m = 0 and k = 0 give the plain
// layout.
int blockCholeskyReference(const std::vector<int>& sizes,
                           const std::vector<kyDenseMatrix*>& blocks, kyDenseMatrix& L, int k,
                           int m);
void inverseFactorReference(const std::vector<int>& sizes, const kyDenseMatrix& L,
                            kyDenseMatrix& M, int k, int m);
