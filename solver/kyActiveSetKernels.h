#pragma once
// Kernels of the active-set iteration: Givens updates of the packed factor L
// and the inverse-factor matrix Q when a constraint enters or leaves, the
// triangular solves against the leading part of L, the ratio test, and the
// products over the block-diagonal operator.
//
// L is packed (kyDenseMatrix packed storage of order n): L(r, c) at
// r(r+1)/2 + c. Working row w: the n doubles from w(w+1)/2 on. Q is full
// n x n, row-major. Blocks are full symmetric kyDenseMatrix records at the
// offsets off[b] (B + 1 entries). The merged forms use the merged layout of
// kyBlockCholesky.h (block m without its first k rows and columns).
//
// The kernels allocate nothing per call beyond a scratch buffer per thread
// that grows once. Results are repeatable for a fixed thread count: every
// sum is taken in a fixed order.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

class kyDenseMatrix;

// For each row r of Q, a column range [begin[r], end[r]) outside which the
// row is exactly zero. The inverse factor starts block lower triangular and
// each rotation widens two rows only to the union of their ranges, so most
// of Q stays zero for a long time; the kernels that take the spans skip
// those zeros and the Givens kernels keep the spans up to date. Without
// spans (null) the kernels work on whole rows.
struct kyRowSpans {
    std::vector<int> begin;
    std::vector<int> end;
    // The tightest ranges of the rows of Q.
    void compute(const kyDenseMatrix& Q);
};

// The single-precision constant 1e-10 widened to double.
const double kyAsmTolerance = 1.000000013351432e-10;

// The most steps (constraints entered) the active-set loops take for n
// unknowns and m constraints before they end with result 1. A step enters
// one constraint, and the final active set holds at most min(n, m); drops
// on the way cost further steps, and the solves of contact problems take
// fewer than n + m steps in all (half that as a rule). Ten times that,
// and a thousand for the smallest problems, is a bound that only a loop
// going round in circles reaches.
inline int64_t kyAsmStepLimit(int n, int m)
{
    return 10 * (int64_t(n > 0 ? n : 0) + int64_t(m > 0 ? m : 0)) + 1000;
}

// Result of the active-set loops when a Stop ended them (kySolveStop).
const int kyAsmLoopStopped = 3;

// The selection's significance test: a slack of magnitude as shows against
// the scale S = |b_k| + |n_k'x| when adding it, and half as much again,
// still changes the sum.
inline bool slackShows(double S, double as)
{
    const double s1 = S + as;
    const double s15 = S + 1.5 * as;
    return s1 > S && s15 > s1;
}

// n_k'x for the constraint joining the unknowns pr (first minus second),
// with an absent side (-1) dropped.
inline double normalTimes(const std::pair<int, int>& pr, const double* x)
{
    double v = 0.0;
    if (pr.first >= 0)
        v += x[pr.first];
    if (pr.second >= 0)
        v -= x[pr.second];
    return v;
}

// The four partial sums of dotFourSums over the first n - n % 4 entries, one
// per vector lane (the same operations on each as the scalar loop).
void dotFourPartialSums(const double* a, const double* b, int64_t n, double* sums);

// Dot product with four partial sums, added in a fixed order.
inline double dotFourSums(const double* a, const double* b, int64_t n)
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int64_t i = 0;
    if (n >= 96) {
        // Long enough to pay for the call: the vector loop.
        double sums[4];
        dotFourPartialSums(a, b, n, sums);
        s0 = sums[0];
        s1 = sums[1];
        s2 = sums[2];
        s3 = sums[3];
        i = n - n % 4;
    }
    for (; i + 4 <= n; i += 4) {
        s0 += a[i] * b[i];
        s1 += a[i + 1] * b[i + 1];
        s2 += a[i + 2] * b[i + 2];
        s3 += a[i + 3] * b[i + 3];
    }
    double s = (s0 + s1) + (s2 + s3);
    for (; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

// The rotation of the active-set kernels: (p, r) -> e, cos = p/e, sin = r/e.
inline void givensRotationOf(double p, double r, double& e, double& c, double& s)
{
    const double d = std::fabs(p) > std::fabs(r) ? std::fabs(p) : std::fabs(r);
    const double pd = p / d;
    const double rd = r / d;
    e = d * std::sqrt(pd * pd + rd * rd);
    c = p / e;
    s = r / e;
}

double weightedDiagonalNorm(int B, const int* sizes, const int64_t* off, const double* x,
                            const double* y, kyDenseMatrix* const* blocks);
double weightedDiagonalNormMerged(int B, const int* sizes, const int64_t* off, const double* x,
                                  const double* y, kyDenseMatrix* const* blocks, int k, int m);

// Working row n of L receives Q v.
void inverseFactorTimesVector(int n, kyDenseMatrix& L, const kyDenseMatrix& Q, const double* v,
                              const kyRowSpans* spans = nullptr);

// dst = src + A v (dst may be src).
void blockMatVecAdd(double* dst, const int64_t* off, int B, const double* src,
                    kyDenseMatrix* const* blocks, const int* sizes, const double* v);
void blockMatVecAddMerged(double* dst, const int64_t* off, int B, const double* src,
                          kyDenseMatrix* const* blocks, const int* sizes, const double* v, int k,
                          int m);

// Solves L_q y = (first q entries of working row w) in place.
void forwardSolveWorkingRow(int q, int w, kyDenseMatrix& L);

// z_i = sum over j < q of Q(j, i) L(w, j); x += z; g += A z. The merged form
// uses the merged operator of blockMatVecAddMerged (the factor's operator).
void applyWorkingRowStep(int q, double* g, const int64_t* off, int B, int w,
                         kyDenseMatrix* const* blocks, const int* sizes, const kyDenseMatrix& L,
                         const kyDenseMatrix& Q, double* x, const kyRowSpans* spans = nullptr);
void applyWorkingRowStepMerged(int q, double* g, const int64_t* off, int B, int w,
                               kyDenseMatrix* const* blocks, const int* sizes,
                               const kyDenseMatrix& L, const kyDenseMatrix& Q, double* x, int k,
                               int m, const kyRowSpans* spans = nullptr);

// y_i -= sum over j = q .. w-1 of Q(j, i) L(w, j), for i < w.
void subtractTrailingProduct(int q, int w, const kyDenseMatrix& L, const kyDenseMatrix& Q,
                             double* y, const kyRowSpans* spans = nullptr);

// Working row r0 from two columns of Q for the pair (i1, i2); z zeroed.
void workingRowFromPair(int i1, int i2, int n, int r0, kyDenseMatrix& L, const kyDenseMatrix& Q,
                        double* z);

// S = sum_k (c_k - a_k)(2 b_k + sum_l A_kl (a_l + c_l)); T the same in
// absolute values. The merged form sums over the merged operator.
void objectiveChange(double& T, double& S, const double* a, const int64_t* off, int B,
                     const double* b, kyDenseMatrix* const* blocks, const int* sizes,
                     const double* c);
void objectiveChangeMerged(double& T, double& S, const double* a, const int64_t* off, int B,
                           const double* b, kyDenseMatrix* const* blocks, const int* sizes,
                           const double* c, int k, int m);

// Removes active position pos: its row travels to position q - 1 (the caller
// then decreases q); the weight of idx[pos] is negated.
void givensRemoveConstraint(int pos, int ncolsQ, int nrows, int q, int* idx, double* weights,
                            kyDenseMatrix& L, kyDenseMatrix& Q, double* multipliers,
                            kyRowSpans* spans = nullptr);

// Folds entries a+1 .. counter-1 of working row a into L(a, a); the counter
// ends at a. All rotations of Q are applied in one parallel region.
void givensAddConstraint(int& counter, int ncolsQ, int a, kyDenseMatrix& L, kyDenseMatrix& Q,
                         kyRowSpans* spans = nullptr);

// Solves L_q' u = (first q entries of working row w). With the test flag:
// the position i (idx[i] >= a, u_i c < 0) with the smallest |multiplier_i /
// u_i| (the first on ties), its ratio in ratio; -1 when there is none.
int backSolveAndRatioTest(int q, int a, const int* idx, int w, bool test, double c,
                          double& ratio, const kyDenseMatrix& L, double* u,
                          const double* multipliers);

// Plain forms of the Givens kernels, one rotation at a time, for tests.
void givensAddConstraintReference(int& counter, int ncolsQ, int a, kyDenseMatrix& L,
                                  kyDenseMatrix& Q);
void givensRemoveConstraintReference(int pos, int ncolsQ, int nrows, int q, int* idx,
                                     double* weights, kyDenseMatrix& L, kyDenseMatrix& Q,
                                     double* multipliers);
