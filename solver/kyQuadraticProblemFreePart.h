#pragma once
// The contact problem of a net in which one part floats freely: its stiffness
// block is singular (rigid-body modes along the normal) and it rests on the
// part marked "Rigid". Per motion group three support constraints between the
// two parts are closed by a rigid-body move of the free part and tied: the
// free and the rigid variable of each support become one shared variable of
// the merged block layout (kyBlockCholesky.h), so the reduced problem is
// positive definite and solved by the merged active-set loop. Supports that
// end open or pulled are exchanged, at most passLimit times.
//
// Preconditions checked before anything is solved (freePartResult and
// freePartMessage say which failed; the problem is then left as it was):
// one part marked "Free" and one marked "Rigid", the rigid block directly
// before the free block, at most as many constraints as variables, and three
// admissible supports (spread apart, not on one line) per motion group.
//
// Outcome: status 0 when the loop ended with every support closed and
// pressed and the expanded answer passed the optimality check of the whole
// problem; otherwise status 5 with freePartResult telling why. The solution,
// the active set and the multipliers are then the last pass's, over the whole
// problem's constraints. The block matrices leave every solve as they came.
//
// Each pass appends a trace of its supports and gaps to moveTraceFile
// ("moveAsRigidBody.txt" in the current folder); a trace that cannot be
// written is logged once per solve and changes nothing else.

#include "kyFreePartSceneData.h"
#include "kyQuadraticProblem.h"

#include <QString>

#include <array>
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
        FreePartCheckFailed = 8         // factorisation, loop or optimality check failed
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
    bool joinsParts(int constraint) const;
    bool inGroup(int constraint, const kyMotionGroup& group) const;

    // ---- Tie and reduced problem.
    void restoreBlocks(const std::vector<kyDenseMatrix*>& saved);
    void tieSupports(const std::vector<kyDenseMatrix*>& saved, const std::vector<int>& slotList);
    int factorizeMerged();
    int buildReducedProblem(const std::vector<int>& slotList);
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
    // 1 every support passes, 0 a support was exchanged, -1 the failed
    // support has no replacement (the supports are then unchanged). A
    // support passes when it is closed and its force sum is at least
    // forceLimit. The loop tests with supportForceLimit; where every force of
    // the problem is smaller than that limit and a support is pulled by more
    // than the optimality check allows, it goes on testing against the size
    // of the problem's forces.
    int exchangeSupport(std::vector<int>& slotList, std::vector<int>& supports,
                        double forceLimit = supportForceLimit);
    // Force of every support (rigid side), from the last pass.
    std::vector<double> supportForces;

    // ---- The rigid-body move.
    void moveAsRigidBody(const std::vector<int>& supports);

    // Cap on the passes, and constants of the support choice and test.
    int passLimit = 30;
    static constexpr double spacingOffset = 9.999999747378752e-6;
    static constexpr double cosineLimit = 0.8999900000002526;
    static constexpr double supportGapTolerance = 0.004;
    static constexpr double supportForceLimit = -0.01;
    static constexpr double moveLimit = 9.999999747378752e-6;
    // Squared distance (single precision) below which two supports stand at
    // one place, as the exchange takes it.
    static constexpr float spacingFloor = 1e-5f;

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
    // Supports and passes of the last solve.
    std::vector<int> lastSupports;
    int passes = 0;
    int freePartResult = FreePartSolved;
    QString freePartMessage;
    // The trace file; relative names lie in the current folder.
    QString moveTraceFile = QStringLiteral("moveAsRigidBody.txt");
    bool traceFailed = false;

private:
    void appendTrace(const QString& text);
    void swapInList(std::vector<int>& list, int variable, int target);
    bool isSupportPair(int a, int b, const std::vector<int>& slotList) const;
    const kyFreePartSceneData::Node& nodeOfVariable(int v) const;
    void setFailure(int result, const QString& message);
    // The size of the forces of a pass as the optimality check of the whole
    // problem measures them: the loads, the multipliers and |K| |x| row by
    // row, with x the displacements the pass gives.
    double forceScale(const std::vector<double>& reducedValues) const;
    // The displacements of the last pass before the constraints' own
    // values: each variable's reduced value plus, on the free part, the move
    // of the pass, with the sense the constraints of the free part give it.
    std::vector<double> passDisplacements() const;
    // The multipliers of the whole problem: the reduced active set mapped
    // back to its constraints, and the supports with their forces.
    void expandMultipliers(const std::vector<int>& supports, const std::vector<int>& reducedActive,
                           const std::vector<double>& reducedValues);

    const kyFreePartSceneData* m_scene = nullptr;
    std::vector<int> m_blockOffsets;  // B + 1 entries
    std::vector<int> m_blockOfVariable;
    std::vector<int> m_position;  // position of each variable in its block list
    std::vector<int> m_reducedConstraintOf;  // reduced row -> full constraint
    std::vector<kyDenseMatrix*> m_saved;     // the blocks as they came, during a solve
    std::vector<int> m_firstVariable;        // first variable of the same node ids
};
