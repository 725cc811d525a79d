#pragma once
// What the solves of a calculation leave in its problem set, copied so that
// it can be put back after solves that must not replace it: trial solves
// whose results are put back (a gap cloud verified, forces perturbed, an
// arrangement tried), or the solve of a force computation, which poses the
// net's problem once more in place (loads zeroed, extra rows). Per problem
// the solution, loads, gaps, forces, active set and multipliers and the
// outcome of the last solve; the reactions of the last node-force solve
// and the buttstrap records. A later reader (the contact bulk data, the
// rigid-motion dialog, a force computation, the next warm start) then reads
// what the calculation left, not what the last trial left.
//
// Copies are O(unknowns + rows) per problem; the matrices and factors are
// not copied (no solve changes them: every solve reloads its factors).

#include "common/kyV3d.h"

#include <QVector>

#include <cstdint>
#include <vector>

class kyProblemSet;
class kyQuadraticProblem;

class kySolveState
{
public:
    explicit kySolveState(const kyProblemSet& set);

    // Whether the set is the one copied, with the same problems (the same
    // records, of the same sizes).
    bool fits(const kyProblemSet& set) const;
    // Puts everything back when it fits (false, changing nothing,
    // otherwise). A problem whose solver state was written since the copy
    // (the last solve of a run writes it when the run ends) has the state
    // of the copy written again, so that a later warm start or refine-last
    // solve starts from the calculation's active set.
    bool restore(kyProblemSet& set) const;

private:
    struct Problem {
        const kyQuadraticProblem* record = nullptr;
        int size = 0;
        int cnum = 0;
        std::vector<double> solution;
        std::vector<double> loads;
        std::vector<double> gaps;
        std::vector<double> forces;
        std::vector<double> activeValues;
        std::vector<int> activeSet;
        int status = 0;
        int asmResult = 0;
        int asmFailedConstraint = -1;
        int asmIterations = 0;
        uint64_t stateSaves = 0;
        bool hasState = false;
    };
    struct Buttstrap {
        const void* record = nullptr;
        QVector<kyV3d> displacements;
        QVector<kyV3d> forces;
    };
    const kyProblemSet* m_set = nullptr;
    std::vector<Problem> m_problems;
    std::vector<double> m_lastNodeReactions;
    std::vector<Buttstrap> m_buttstraps;
};
