#pragma once
// SPC1: single-point constraint SID C, then grids, or the range form
// SID C G1 THRU G2 (the range is not expanded).

#include "kyBdfElementAbstract.h"

#include <deque>

class kyBdfElementSpc1 : public kyBdfElementAbstract
{
public:
    kyBdfElementSpc1();

    bool parse(const kyBdfTokens& tokens) override;
    // Every grid when defined: through the scalar-point map when the
    // component text is empty or "0", else through the grid map.
    void renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount) override;

    kyBdfFieldString thruKeyword;
    std::deque<kyBdfFieldInt> grids;
};
