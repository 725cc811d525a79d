#pragma once
// The contact problem of a net in which one part floats freely: its stiffness
// block is singular (rigid-body modes along the normal) and it rests on the
// part marked "Rigid". Per motion group three support constraints between the
// two parts are closed by a rigid-body move of the free part and tied: the
// free and the rigid variable of each support become one shared variable of
// the merged block layout (kyBlockCholesky.h), so the reduced problem is
// positive definite. It is solved by the active-set method on its
// flexibility (kyFlexActiveSet), which comes from the inverses of the rigid
// block and of the free block without its supports (reducedFlexibility):
// no operator of the merged order is factorised. Supports that
// end open or pulled are exchanged: first by the first admissible row in
// constraint order, as long as each such exchange lowers the objective of
// the whole problem (at most partPassLimit passes); then, from the best
// pass, the support pulled the most is released and its place goes to the
// row the pass presses with the largest moment about the line through the
// group's other two supports, or, where none is off that line, to the row
// that closes first as the part turns about it (a ratio test). Such a step
// does not raise the objective, and lowers it unless the row it takes
// presses with a force of 0 or closes at once; a choice of supports tried
// before is never solved again (the loop ends there, said as such). The loop
// ends when every support is closed and pressed, or where no row holds the
// part against its loads (or the rows that would are not in the shared
// sub-areas), and in any case after passLimit passes, each said as such.
// The reduced problem is solved in a length unit scaled to the loads (the
// active-set loop's slack tolerance is absolute).
//
// Preconditions checked before anything is solved (freePartResult and
// freePartMessage say which failed; the problem is then left as it was):
// one part marked "Free" and one marked "Rigid", the rigid block directly
// before the free block, at most as many constraints as variables, and three
// admissible supports (spread apart, not on one line) per motion group.
//
// A support is pressed when its force is at least -exactTolerance times the
// size of the pass's forces (the loads, the multipliers and K times the
// deformation, which leaves the rigid-body move out), and closed when the
// move leaves its gap within exactTolerance of the rows' largest gap: both
// follow the problem's own scale, so that light loads and small gaps are
// held to the same share of themselves as heavy ones.
//
// Outcome: status 0 when the loop ended with every support closed and
// pressed and the expanded answer passed the optimality check of the whole
// problem (measured on the deformation, blind to the rigid-body move);
// otherwise status 5 with freePartResult telling why. The solution, the
// active set, the multipliers and supportForces are then all the last
// pass's, over the whole problem's constraints; a pass whose reduced problem
// was not solved reports no multipliers and no support forces. The block
// matrices leave every solve as they came.
//
// Each pass appends a trace of its supports and gaps to moveTraceFile
// (none when it is empty; the problem set names "moveAsRigidBody.txt" in
// the project's folder); a trace that cannot be written is logged once per
// solve and changes nothing else.

#include "kyFreePartSceneData.h"
#include "kyQuadraticProblem.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class kyQuadraticProblemFreePart : public kyQuadraticProblem
{
public:
    enum FreePartResult {
        FreePartSolved = 0,
        FreePartNoScene = 1,
        FreePartNoRigidPart = 2,        // a "Free" part without a "Rigid" one (or several)
        FreePartLayout = 3,             // the rigid block is not directly before the free block
        FreePartTooManyConstraints = 4, // m > n
        FreePartTooFewSupports = 5,     // fewer than three admissible supports in a group
        FreePartPassLimit = 6,          // the supports never all passed
        FreePartNoReplacement = 7,      // a failed support had no admissible replacement
        FreePartCheckFailed = 8,        // factorisation, loop or optimality check failed
        FreePartNotHeld = 9,            // the loads turn the part off its supports, no row stops it
        FreePartNoProgress = 10         // the exchanges came back to supports tried before
    };

    kyQuadraticProblemFreePart();
    ~kyQuadraticProblemFreePart() override;

    // ---- Set-up (by the stiffness loader and the calculation driver).
    void setDofNodes(const std::vector<int>& nodes) { dofNodes = nodes; }
    // The scene data the operations below read (kept by reference; the
    // solve binds its own).
    void setSceneData(const kyFreePartSceneData& scene) { m_scene = &scene; }
    // Natural block lists and sizes after the blocks were loaded.
    void resetBlockLists();

    // ---- Groups, sides, numbering.
    void buildMotionGroups();
    void markSupportSides();
    int reducedIndex(int variable) const;
    int blockOf(int variable) const;
    int rigidSide(int constraint) const;
    int freeSide(int constraint) const;
    // +1 for a row written rigid side first (x_rigid - x_free >= b), -1 for
    // one written free side first: a move d of the free node changes the
    // row's right-hand side by sideSign * d, and the row's force acts on
    // the rigid side with that sign.
    double sideSign(int constraint) const;
    bool joinsParts(int constraint) const;
    bool inGroup(int constraint, const kyMotionGroup& group) const;

    // ---- Tie and reduced problem.
    // The tie renumbers: each support's rigid and free variable go to the
    // places they share in the merged layout (the rigid block's last and the
    // free block's first places); the blocks are not changed.
    void tieSupports(const std::vector<int>& slotList);
    // The constraints, right-hand sides and loads of the reduced problem.
    void buildReducedProblem(const std::vector<int>& slotList);
    // The flexibility of the reduced problem, the inverse of its tied
    // operator, one full block per diagonal block of the merged layout (the
    // rigid and the free block as one), read from the blocks as they came
    // and the tie's numbering: the inverse of the free block without its
    // supports and the one of each other block, which is computed at the
    // first call and kept until forgetBlockFlexibility, joined by a change
    // of rank S. 0, or 108 when a block is not positive definite.
    int reducedFlexibility(const std::vector<int>& slotList, std::vector<std::unique_ptr<kyDenseMatrix>>& out);
    void forgetBlockFlexibility();
    void expandSolution();

    // ---- The loop.
    // Solves the net's problem with its free part; scene describes the open
    // scene for this net (kyFreePartSceneData.h). Sets status, freePartResult
    // and freePartMessage.
    void solveWithFreeParts(int net, const kyFreePartSceneData& scene);
    void groupSpread(const kyMotionGroup& group, double& smallest, double& largest) const;
    // Three supports per motion group. Where the first choice (loaded
    // variables, then the constraints in order, under the spacing rule)
    // finds no three, the group's supports are the most spread three that
    // are apart and off a common line (spreadSupports). False when a group
    // has none; supportChoice then says what was not found.
    bool chooseSupports(std::vector<int>& supports, std::vector<int>& slotList);
    // Of the group's constraints that join the two parts, three (in support
    // order) at least spacingFloor apart in squared length and off a common
    // line by offCommonLine: the two farthest apart and the third spanning
    // the largest triangle with them, else the widest triangle found at any
    // corner. Empty, with why saying what was not found, when there are none.
    std::vector<int> spreadSupports(const kyMotionGroup& group, QString* why) const;
    // The test of the support choice for a third support Pl with the first
    // two P1 and P2: the cosine of the angle at Pl between them is at most
    // cosineLimit in magnitude (single precision).
    static bool offCommonLine(const kyV3d& P1, const kyV3d& P2, const kyV3d& Pl);
    // What the last chooseSupports did not find (empty when it succeeded).
    QString supportChoice;
    // The first exchange: 1 every support passes, 0 a support was
    // exchanged for the first admissible row in constraint order, -1 the
    // failed support has no replacement (the supports are then unchanged).
    // A support passes when it is closed and its force sum is at least
    // forceLimit (the loop gives the limit measured on the pass's forces).
    int exchangeSupport(std::vector<int>& slotList, std::vector<int>& supports,
                        double forceLimit = supportForceLimit);
    // Force of every support (rigid side), from the last pass.
    std::vector<double> supportForces;

    // ---- The rigid-body move.
    void moveAsRigidBody(const std::vector<int>& supports);

    // Passes under the first exchange (after which the ratio test takes
    // over), the cap on all passes of a solve, and constants of the support
    // choice and test.
    int partPassLimit = 30;
    int passLimit = 200;
    static constexpr double spacingOffset = 9.999999747378752e-6;
    static constexpr double cosineLimit = 0.8999900000002526;
    // The absolute limit of a support's force that the statistics of light
    // loads count against (lightLoadPasses); no decision takes it.
    static constexpr double supportForceLimit = -0.01;
    // Below this gap the trace of the move writes no shift records.
    static constexpr double moveLimit = 9.999999747378752e-6;
    // Squared distance (single precision) below which two supports stand at
    // one place, as the exchange takes it.
    static constexpr float spacingFloor = 1e-5f;
    // The gap within which the move has closed a support: exactTolerance
    // of the largest gap of the rows (set by each solve).
    double supportGapTolerance = 0.0;

    // State (see the class comment).
    std::vector<unsigned char> sideFlags;
    std::vector<kyMotionGroup> freeGroups;
    std::vector<kyMotionGroup> motionGroups;
    std::vector<std::vector<int>> blockVariables;
    std::vector<std::array<int, 2>> supportPairs;  // {rigid variable, free variable}
    std::vector<int> dofNodes;
    int previousReducedSize = 0;
    int reducedSize = 0;
    kyPairList reducedPairs;
    std::vector<double> reducedLoads;
    std::vector<double> reducedRhs;
    int reducedConstraintCount = 0;
    std::vector<double> shiftedGaps;
    // Per variable the change the last rigid-body move gives a constraint
    // on it (0 off the moving part): for a constrained free variable the
    // change of its constraint's right-hand side.
    std::vector<double> variableMove;
    int freeBlock = -1;
    int rigidBlock = -1;
    int rigidDofPerGroup = 3;
    // Supports and passes of the last solve; of its passes, those whose
    // failed supports passed the absolute force limit and were found pulled
    // only against the size of the forces (light loads), and the exchanges
    // made by the ratio test.
    std::vector<int> lastSupports;
    int passes = 0;
    int lightLoadPasses = 0;
    int ratioExchanges = 0;
    int freePartResult = FreePartSolved;
    QString freePartMessage;
    // The trace file; empty for no trace.
    QString moveTraceFile;
    bool traceFailed = false;

private:
    void appendTrace(const QString& text);
    void swapInList(std::vector<int>& list, int variable, int target);
    bool isSupportPair(int a, int b, const std::vector<int>& slotList) const;
    const kyFreePartSceneData::Node& nodeOfVariable(int v) const;
    void setFailure(int result, const QString& message);
    // What a pass leaves to go on from and to report, all of that one pass:
    // its supports, their forces, the slack of every constraint, the
    // objective of the whole problem and the size of its forces, and the
    // active set of its reduced problem with the constraint of each
    // reduced row. valid is false for a pass that was not solved.
    struct PassState {
        std::vector<int> supports;
        std::vector<int> slotList;
        std::vector<double> forces;
        std::vector<double> slack;
        std::vector<double> multiplier;  // per constraint; -1 off the reduced active set
        std::vector<int> reducedActive;
        std::vector<double> reducedValues;
        std::vector<int> reducedRows;    // reduced row -> constraint
        double objective = 0.0;
        double forceScale = 0.0;
        bool valid = false;
    };
    // The checks before anything is changed; false after setFailure.
    bool checkFreePartInput(const kyFreePartSceneData& scene);
    // One pass on the given supports: the rigid-body move, the tie, the
    // reduced problem and its solve (in a length unit fit for the loads),
    // measured into pass. FreePartSolved, or FreePartCheckFailed with
    // message when the tied stiffness is not positive definite or the
    // reduced problem was not solved (pass is then not valid).
    int solvePass(const std::vector<int>& supports, const std::vector<int>& slotList, double diagonalMax,
                  PassState& pass, QString& message);
    // Whether every support of the pass is closed and pressed; onlyFine
    // tells whether the supports that fail were found pulled only against
    // the size of the forces (light loads).
    bool supportsHold(const PassState& pass, bool& onlyFine) const;
    // The force below which a support of the pass is pulled: the larger of
    // the limit measured on the pass's forces.
    static double passForceLimit(const PassState& pass);
    // Reports the pass (its multipliers, support forces and solution over
    // the whole problem; none of them for a pass that is not valid),
    // restores the blocks, checks a solved answer and sets the outcome.
    // Returns the result.
    int finishSolve(const PassState& last, int result, QString message);
    // Measures the pass just solved (supports, slot list and reduced active
    // set in state): support forces (also into supportForces), slacks,
    // objective 1/2 d'Kd + f'(d + move) and the force scale: the loads, the
    // multipliers, the support forces and |K| |d| row by row, d the
    // deformation of the pass (its displacements without the move).
    void measurePass(PassState& state);
    // The force sum of support k (rigid side, over the layers of its node)
    // from the deformation d.
    double supportForce(int rigidVariable, const std::vector<double>& d) const;
    // The sound exchange from a pass: the support that is open or pulled
    // the most is released. Its place goes to the row of the reduced active
    // set (closed, pressed) with the largest moment about the line through
    // the group's other two supports: the pass's answer then stays feasible,
    // so the next pass does not raise the objective (and lowers it when that
    // moment is above 0: the answer is then no longer optimal).
    // Where no such row is off that line, the part turns about the line
    // (the loads then lower the objective along the turn) and the row of
    // the group that closes first takes the place (a ratio test). -1 when
    // no row closes (why says which supports), 0 exchanged.
    int ratioExchange(const PassState& state, std::vector<int>& supports, std::vector<int>& slotList,
                      QString* why);
    // The deformation of the last pass: each variable's reduced value.
    std::vector<double> passDeformation() const;
    // The rigid-body move of the last pass per variable, with the sense the
    // constraints of the free part give it (0 off the moving part).
    std::vector<double> passMove() const;
    // Deformation plus move: the displacements of the last pass.
    std::vector<double> passDisplacements() const;
    // The multipliers of the whole problem from one pass: its reduced active
    // set mapped back to the constraints, and its supports with their
    // forces; none for a pass that is not valid.
    void expandMultipliers(const PassState& pass);

    const kyFreePartSceneData* m_scene = nullptr;
    std::vector<int> m_blockOffsets;  // B + 1 entries
    std::vector<int> m_blockOfVariable;
    std::vector<int> m_position;  // position of each variable in its block list
    std::vector<int> m_reducedConstraintOf;  // reduced row -> full constraint
    std::vector<int> m_firstVariable;        // first variable of the same node ids
    // The inverse of each block but the free one, as they came (see
    // reducedFlexibility; empty when not computed).
    std::vector<std::unique_ptr<kyDenseMatrix>> m_blockFlex;
};
