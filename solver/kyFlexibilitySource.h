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
    // the caller owns them. Called at most once.
    virtual std::vector<kyDenseMatrix*> readBlocks() = 0;
};
