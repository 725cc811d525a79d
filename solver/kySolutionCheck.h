#pragma once
// The check every solver runs on the answer it hands back: the optimality
// conditions of
//
//   minimise 1/2 x'Kx + f'x  subject to  n_k'x >= b_k,  k = 0 .. c-1,
//
// namely primal feasibility (n_k'x - b_k >= 0), the sign of the multipliers
// (u_k >= 0), stationarity (Kx + f = N u) and complementarity
// (u_k (n_k'x - b_k) = 0), each measured against the size of the terms it
// is made of, so that the figures do not depend on the units:
//
//   feasibility      max_k max(0, b_k - n_k'x) / L_k
//   sign             max_k max(0, -u_k) / F
//   stationarity     max_i |Kx + f - N u|_i / F
//   complementarity  max_k (|u_k| / F) (|n_k'x - b_k| / L_k)
//
// with L_k = |x_first| + |x_second| + |b_k| + D, the row's own gap and
// displacements and D, the deformation the problem imposes: the largest
// load against the stiffest diagonal entry, max|f| / max K_ii, and, where
// every load is 0 (the problem is driven by its gaps alone), the largest
// right-hand side a row imposes, max_k max(0, b_k), or where none is
// positive (every row open: the answer is 0) the largest gap, max_k |b_k|.
// F is the largest of |f_i|, sum_j |K_ij x_j|, sum_k |N_ik u_k| and |u_k|,
// and, where every load is 0, of D max K_ii (the force that deformation
// takes). Without the operator, K_ii is the stiffness the caller gives
// (none: D has no load term), and D is at least max|x|, whose rounding the
// displacements found through a flexibility carry. The gaps of other rows do not enter a
// row's scale while there are loads: beside wide-open rows a pressed row's
// displacements under light loads are measured against the deformation the
// loads give, not against the open rows' clearance. A problem whose loads
// and gaps are all 0 has the answer 0 and no scale: that answer passes
// exactly, and anything else fails.
// A violation of at most
// feasibilityAllowance times min(1, L_k / 1 mm) counts as none, as in the
// active-set method's selection (1e-10 on the slack weighted by
// 1/sqrt(2)); below 1 mm it follows the row's length scale, so that it
// never hides a violation of a share of a light load's deformation. An answer or data
// that is not finite, and one whose scales or objective 1/2 x'Kx + f'x
// (without the operator: 1/2 (f'x + u'N'x), its value at a stationary
// point) overflow, cannot be measured: every figure is then infinite.
// The cost is one product with the lower triangles of the blocks of K
// (symmetric) and one pass over the constraints.

#include "kyQuadraticProblem.h"

#include <cstdint>
#include <vector>

class kySolutionCheck
{
public:
    double feasibility = 0.0;
    double sign = 0.0;
    double stationarity = 0.0;
    double complementarity = 0.0;
    // False when no operator was given (stationarity then reads 0).
    bool stationarityChecked = false;
    // Where each figure is largest: a row of the pairs (feasibility, sign,
    // complementarity) or an unknown (stationarity); -1 where it is 0 or
    // the answer cannot be measured.
    int feasibilityAt = -1;
    int signAt = -1;
    int stationarityAt = -1;
    int complementarityAt = -1;

    // Largest of the four figures; infinity when one is not a number.
    double worst() const;
    bool passes(double tolerance) const { return worst() <= tolerance; }
    // The largest figure in words, with where it is ("the parts cross at
    // row 12 by 3.1e-02 of the row's length scale"); row and unknown
    // receive where (-1: none or not that kind).
    QString worstInWords(int* row = nullptr, int* unknown = nullptr) const;

    // Measures x and u (c entries) against the problem. blocks and sizes may
    // be empty: stationarity is then not checked. A size that does not add
    // up to n, a missing block or a side outside 0 .. n-1 makes every figure
    // infinite. rigidMove, when given (n entries), is the part of x that K
    // takes to no force (the rigid-body move of a freely moving part): K is
    // then applied to x - rigidMove, in stationarity and in the force scale,
    // so that neither the rounding of K times a large move nor its size
    // |K||move| enters the figures. stiffness, without the operator, is its
    // largest diagonal entry (0: unknown).
    void measure(const std::vector<kyDenseMatrix*>& blocks, const std::vector<int>& sizes,
                 const double* f, int64_t n, const kyPairList& pairs, const double* b, int c,
                 const double* x, const double* u, const double* rigidMove = nullptr,
                 double stiffness = 0.0);

    // The largest diagonal entry of the blocks (0 when they do not describe
    // an operator of order n).
    static double largestDiagonal(const std::vector<kyDenseMatrix*>& blocks,
                                  const std::vector<int>& sizes, int64_t n);

    // Checks what a solve on problem X hands back and logs a line when the
    // check fails. X's own answer (solution and forces over pairList and
    // gapVector, m + extra rows) is checked against X's operator. When
    // unknownsAreForces is set (a dual solve: X's solution holds the contact
    // forces u >= 0 of min 1/2 u'Hu - c'u), their multipliers follow from
    // the gradient Hu - c. When primalFilled is set (the solve turned the forces
    // into the primal's displacements), the primal's solution and X's forces
    // are checked against the primal's pairs and gaps as well (feasibility,
    // sign and complementarity), on the primal's stiffness where its blocks
    // are loaded. True when every check passes; otherwise the failure
    // recorded for X (kySolveFailure) says which check failed, by how much
    // and where.
    static bool verifySolve(kyQuadraticProblem& X, kyQuadraticProblem* primal,
                            const kyPairList& pairList, const std::vector<double>& gapVector,
                            const kyPairList& primalPairList,
                            const std::vector<double>& primalGapVector, int extra,
                            bool unknownsAreForces, bool primalFilled, double tolerance, const char* method);

    // The second measure of verifySolve: the primal's displacements (its
    // solution, found from the forces through a flexibility) and the forces
    // against the primal rows (pairList, gapVector, rows entries), on the
    // primal's stiffness where its blocks are loaded.
    static kySolutionCheck measureDisplacementsAndForces(const kyQuadraticProblem& primal,
                                                         const kyPairList& pairList,
                                                         const std::vector<double>& gapVector, int rows,
                                                         const std::vector<double>& forces);

    // The method of a log tag ("ASM", "GPM", "IPM", "LM") in words ("the
    // active-set method").
    static QString methodName(const char* method);

    // y = K x and a = |K| |x| entry by entry over the blocks of K (sizes[b]
    // rows and columns each, symmetric), reading only their lower
    // triangles. The sums are taken in an order fixed by the sizes alone:
    // the same bits for any thread count.
    static void symmetricProduct(const std::vector<kyDenseMatrix*>& blocks,
                                 const std::vector<int>& sizes, const double* x, double* y,
                                 double* a);

    // Tolerances of the methods: the exact ones (active set, Lemke) and the
    // iterative ones (gradient projection, interior point), whose stopping
    // tests are looser.
    static constexpr double exactTolerance = 1e-6;
    static constexpr double iterativeTolerance = 1e-4;
    static constexpr double feasibilityAllowance = 1.5e-10;
};
