#pragma once
// The dual active-set iteration of activeSetLoop (same selection rule, same
// add / partial step / drop structure, same final pass and result codes)
// computed in range-space form on the flexibility F = K^-1 of the blocks,
// so that the factors of K are never touched:
//
//   x = x0 + F N_A u,  x0 = -F f,
//   H = N_A' F N_A = R'R  (R upper triangular, q x q),
//   G_A = N' F N_A        (m x q: column j holds n_k' F n_{A_j} for every k).
//
// A constraint's column of N'FN is a gather from at most two rows of F
// (O(m)); a step costs O(m q) (the slacks of all constraints) plus O(q^2)
// (two triangular solves); adding a constraint appends a column to R and a
// drop re-triangularises it by Givens rotations. x itself is formed only by
// the final pass (O(n q)), whose slacks then come from it.
//
// One object belongs to one problem: it keeps F (computed once from the
// problem's inverse factor) and the state of the last solve (R, G_A, x0,
// the slacks and the data they came from), which a warm start of the same
// constraints reuses: a changed load vector then costs O(n) per changed
// entry, an unchanged active set keeps R, and the re-solve costs O(m q).
// A warm start whose list is far from the answer first exchanges whole sets
// (many entries and drops per product of G) until few signs are wrong.

#include "kyQuadraticProblem.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class kyDenseMatrix;

// The sets of active constraints an active-set loop has met, each with the
// height of the objective (its rise over the unconstrained minimum) at the
// moment it was met. The height follows the loop: set after a re-solve,
// raised by each step's own rise (summed with its rounding carried, so
// that many rises below the height's last unit still count). A set met
// again higher up by more than kyFlexActiveSet::kCircleUnits units of the
// height's rounding is no circle (it is kept at the new height); met again
// at the same height it is one.
class kyActiveSetCircles
{
public:
    void clear();
    void setHeight(double h);
    void rise(double r);
    double height() const { return m_hi + m_lo; }
    // Keeps the set A[0 .. q) (in any order) at the height of the moment.
    void keep(const int* A, int q);
    // Whether A[0 .. q) was met before at the same height; when it was not,
    // it is kept at the height of the moment.
    bool metAtTheSameHeight(const int* A, int q);

private:
    static uint64_t keyOf(const int* A, int q);
    double m_hi = 0.0, m_lo = 0.0;
    std::unordered_map<uint64_t, std::pair<double, double>> m_sets;
};

class kyFlexActiveSet
{
public:
    kyFlexActiveSet();
    ~kyFlexActiveSet();

    kyFlexActiveSet(const kyFlexActiveSet&) = delete;
    kyFlexActiveSet& operator=(const kyFlexActiveSet&) = delete;

    // F of the problem's blocks from its inverse factor (per block
    // K_b^-1 = Q_b'Q_b). False when the problem has no usable inverse factor,
    // and when a Stop taken ended it (kyStopFlag: nothing is kept).
    bool computeFlexibility(const kyQuadraticProblem& p);
    // Takes F as given: one full symmetric block per diagonal block of the
    // operator, in order (the state of the last solve is forgotten). False,
    // keeping nothing, when a block is missing or not square.
    bool setFlexibility(std::vector<std::unique_ptr<kyDenseMatrix>> blocks);
    // Whether F is kept for these block sizes.
    bool hasFlexibility(const std::vector<int>& sizes) const;
    // The flexibility block b (row-major, full, symmetric).
    const kyDenseMatrix& flexibility(int b) const { return *m_F[b]; }

    // The loop: minimise 1/2 x'Kx + f'x subject to n_k'x >= b_k, k < m.
    // A and u have room for min(n, m) entries. With coldStart false, the
    // first q entries of A are the starting active list (their multipliers
    // are recomputed). Results as activeSetLoop: 0 solved, 1 step limit
    // (kyAsmStepLimit), 2 no progress (a set of active constraints came back
    // at the same point, also under the choice by the smallest index), 3
    // stopped (kySolveStop), -p
    // when constraint p cannot be satisfied (failedConstraint receives p,
    // else -1); iterations receives the constraints selected.
    int solve(int n, int m, const kyPairList& pairs, const double* b, const double* f, double* x,
              int& q, int* A, double* u, bool coldStart, int* failedConstraint = nullptr,
              int* iterations = nullptr);

    // Forgets the state of the last solve (F is kept).
    void forgetState();
    // Drops the flexibility blocks and everything built on them.
    void forgetFlexibility();
    // Whether the last solve left a state that a warm start may continue.
    bool hasState() const { return m_stateValid; }

    // n_p'z <= kDependent * n_p'F n_p marks an entering constraint as
    // dependent on the active ones (see the source).
    static const double kDependent;
    // Whole-set exchanges before the loop of a warm start: at most this many
    // rounds, while at least kExchangeAtLeast signs are wrong.
    static const int kExchangeRounds;
    static const int kExchangeAtLeast;
    // The share of an entering constraint's push on the others that the
    // exchanges predict (the active ones hold back the rest).
    static const double kPushShare;
    // A dependent row whose coefficients on the active ones lie within
    // kWholeCoefficient of whole numbers, and whose right-hand side they
    // meet within kRoundingUnits units of rounding of the terms, is met by
    // them; otherwise it contradicts them (see keptByTheActive).
    static const double kWholeCoefficient;
    static const double kRoundingUnits;
    // A violation counts only beyond kSlackRoundingUnits units of rounding
    // of the terms its slack is summed from; a set of active constraints
    // met again within kCircleUnits units of rounding of the objective's
    // height is a circle (see the source).
    static const double kSlackRoundingUnits;
    static const double kCircleUnits;
    // The units of rounding a violation must exceed in every loop from now
    // on (kSlackRoundingUnits unless set); returns the figure before. For
    // tests, which make the loop meet circles with 0.
    static double setSlackRoundingUnits(double units);

private:
    struct Side {
        int block1, local1, block2, local2;  // -1 where a side is absent
    };

    void setConstraints(int n, int m, const kyPairList& pairs);
    void reserve(int n, int m);
    // Column of n_k' F n_p for every constraint k into out (m entries).
    void columnOf(int p, double* out) const;
    // x0 = -F f over every block (from the rows of F at the loaded
    // unknowns when they are few).
    void computeX0(const double* f);
    // out_k = sum over positions j < cols of G(k, j) c_j (k < m), in a
    // fixed order (G(:, j) is column(j)).
    void combineColumns(int cols, const double* c, double* out) const;
    // R'y = h (forward) and R r = y (back), in place in v.
    void forwardSolve(int q, double* v) const;
    void backSolve(int q, double* v) const;
    // Removes active position l: column l of R (re-triangularised), the
    // list entry and its multiplier; the positions of G after it up to cols
    // move one to the left (their columns stay in place). The weight of the
    // constraint turns positive.
    void dropPosition(int l, int q, int cols, int* A, double* u, double* w);
    // Tries to append constraint p at position q from its column in G
    // (column q); false when it is dependent on the active ones.
    bool appendColumn(int q, int p, const double* h);
    // The multipliers on the active set and the slacks of all constraints,
    // dropping the first negative multiplier until there is none. With x
    // given, x is formed and the slacks come from it.
    void resolve(int& q, int* A, double* u, double* w, const double* b, double* x = nullptr);
    // How the step for an entering constraint ends.
    enum class StepEnd {
        Entered,         // it joined the active list (after any partial steps)
        MetByTheActive,  // it depends on the active ones, which keep it
        Contradicts      // it depends on them, they cannot keep it, none can leave
    };
    // The step for the violated constraint p (slack sp): partial and dual
    // steps, each releasing one active constraint, until p enters or turns
    // out to depend on the active ones with none left to release.
    // rise receives what the objective rose by over the step's moves.
    StepEnd stepFor(int p, double sp, int& q, int* A, double* u, double* w, const double* b,
                    double& rise);
    // u = H^-1 (b_A - N_A'x0), the multipliers of the list A (q entries).
    void multipliers(int q, const int* A, double* u, const double* b) const;
    // The slacks of all constraints from the columns of G: s = N'x0 - b + G_A u.
    void slacksFromColumns(int q, const double* u, const double* b);
    // 1/2 u'Hu = 1/2 |Ru|^2: the rise of the objective over its
    // unconstrained minimum.
    double objectiveRise(int q, const double* u);
    // Whole-set exchanges from the list A (q entries): every constraint the
    // loop would select enters and every negative multiplier leaves at once,
    // then the multipliers and slacks are computed again; repeated while the
    // wrong signs become fewer. Returns the new q; entered counts the
    // constraints that entered.
    int exchangeSets(int q, int* A, double* u, double* w, const double* b, int& entered);
    // x = x0 + F N_A u.
    void formSolution(int q, const int* A, const double* u, double* x);
    // The column of G of active position j.
    double* column(int j) const { return m_G.get() + int64_t(m_slot[j]) * m_m; }

    // Flexibility blocks and their layout.
    std::vector<std::unique_ptr<kyDenseMatrix>> m_F;
    std::vector<int> m_sizes;
    std::vector<int64_t> m_off;
    std::vector<int> m_blockOf;  // per variable

    // The constraints of the current solve.
    int m_n = 0;
    int m_m = 0;
    std::vector<Side> m_sides;

    // Work and state, allocated once for the largest active set (pages are
    // touched only as the active set grows).
    int m_cap = 0;                   // columns of G and R
    int64_t m_gCount = 0;            // entries of G (m x cap)
    // Arrays of the matrix allocator (large ones on huge pages where the
    // system grants them: the first solve touches their columns one by one).
    struct ArrayRelease {
        size_t bytes;
        void operator()(double* p) const noexcept;
    };
    using Array = std::unique_ptr<double[], ArrayRelease>;
    static Array newArray(size_t count);
    Array m_G;   // m x (cap) column-major
    Array m_R;   // cap x cap column-major, upper triangle
    std::vector<double> m_x0, m_s, m_h, m_r, m_tmp;
    // Column of G of each active position (and of the entering constraint
    // after them): a permutation of the columns, so that a drop moves no
    // column. Part of the kept state.
    std::vector<int> m_slot;
    mutable std::vector<const double*> m_colPtr;  // scratch of combineColumns
    std::vector<double> m_rotC, m_rotS;            // scratch of dropPosition
    std::vector<unsigned char> m_rotSkip;
    // Scratch of formSolution: N_A u (zero between calls), the variables it
    // touches and the pieces of x (the latter two of computeX0 as well).
    struct Piece {
        int block;
        int64_t i0, len;
        int lo, hi;  // touched variables of the block
    };
    std::vector<double> m_v;
    std::vector<int> m_touched;
    std::vector<Piece> m_pieces;
    // m_pieces: pieces of kRowPiece entries over every block, each with the
    // range of the sorted rows that fall in its block; returns the entries
    // of F the pieces read (block size times rows in the block, summed).
    int64_t cutPieces(const std::vector<int>& rows);

    // The data of the last solve that its state belongs to. x0 belongs to
    // the loads of the last solve whatever the constraints.
    bool m_x0Valid = false;
    // Weighted violation (mm) below which a constraint counts as met.
    double m_violationTolerance = 0.0;
    // The choice by the smallest index (entering and leaving constraints),
    // taken once a set of active constraints came back at the same height.
    bool m_bland = false;
    // Constraints that depend on the active ones and are met by them within
    // rounding (an equality given as two opposite rows): left out of the
    // selection until an active constraint leaves.
    std::vector<unsigned char> m_implied;
    std::vector<int> m_impliedList;
    // Whether the dependent constraint p (its coefficients on the active
    // list in m_r) is met by the active constraints at their bounds.
    bool keptByTheActive(int q, const int* A, int p, const double* b) const;
    void releaseImplied();
    // Whether constraint k's violation lies beyond the rounding of the terms
    // its slack is summed from; rows found within it sit out the selection
    // until the next step.
    bool beyondRounding(int k, int q, const int* A, const double* u, const double* b);
    static double s_slackRoundingUnits;
    // sqrt(n_k'F n_k) per constraint (-1: not yet read), and
    // sum_j sqrt(n_A(j)'F n_A(j)) |u_j| over the active list of the
    // selection in hand (-1: not yet summed), which bound the terms
    // |G(k, j) u_j| of every slack together.
    double rootDiagonal(int k);
    std::vector<double> m_rootDiagonal;
    double m_pushBound = -1.0;
    void releaseRounding();
    std::vector<unsigned char> m_rounding;
    std::vector<int> m_roundingList;
    bool m_stateValid = false;
    kyPairList m_lastPairs;
    std::vector<double> m_lastF;
    std::vector<int> m_lastList;
};
