#pragma once
// MPC: multipoint constraint SID, then terms G C A, two per line in fields 3
// to 5 and 6 to 8; continuation lines start in field 3.

#include "kyBdfElementAbstract.h"

#include <deque>

class kyBdfElementMpc : public kyBdfElementAbstract
{
public:
    kyBdfElementMpc();

    bool parse(const kyBdfTokens& tokens) override;
    // Every G when defined: through the scalar-point map when the component
    // text of its term is empty or "0", else through the grid map.
    void renumberGrids(const int* gridMap, int gridCount, const int* pointMap, int pointCount) override;

    std::deque<kyBdfFieldInt> g;
    std::deque<kyBdfFieldString> c;
    std::deque<kyBdfFieldFloat> a;
};
