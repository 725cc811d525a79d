#pragma once
// RBE3: interpolation element EID, spare, REFGRID, REFC, then weight groups
// (WTi, Ci, grids), then "UM" with grid/component pairs, then "ALPHA" and its
// value.

#include "kyBdfElementAbstract.h"

#include <deque>

// One weight group of an RBE3 card.
struct kyBdfRbe3WeightGroup
{
    kyBdfFieldFloat weight;
    kyBdfFieldString components;
    std::deque<kyBdfFieldInt> grids;
};

class kyBdfElementRBE3 : public kyBdfElementAbstract
{
public:
    kyBdfElementRBE3();

    bool parse(const kyBdfTokens& tokens) override;
    // REFGRID, every grid of every weight group and the UM grids, when defined.
    void renumberNodes(const int* map, int count) override;

    kyBdfFieldFloat alpha;
    kyBdfFieldString umKeyword;
    kyBdfFieldString alphaKeyword;
    std::deque<kyBdfRbe3WeightGroup> groups;
    std::deque<kyBdfFieldInt> umGrids;
    std::deque<kyBdfFieldString> umComponents;
};
