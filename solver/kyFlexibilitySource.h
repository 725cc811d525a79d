#pragma once
// Where the flexibility blocks of a dual problem come from when they are
// read at their first use instead of with the problem (see
// kyQuadraticProblem::setFlexibilitySource).

#include <vector>

class kyDenseMatrix;

class kyFlexibilitySource
{
public:
    virtual ~kyFlexibilitySource() = default;

    // One flexibility block per part of the primal problem, in block order;
    // the caller owns them. Called once, or again after a read that a Stop
    // ended: a read that sees a Stop (kySolveStop::seen) keeps nothing of
    // what it read or computed, in memory or in a cache, and returns none.
    virtual std::vector<kyDenseMatrix*> readBlocks() = 0;
};
