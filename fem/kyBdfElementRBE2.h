#pragma once
// RBE2: rigid element EID GN CM, then the dependent grids, then ALPHA.

#include "kyBdfElementAbstract.h"

#include <deque>

class kyBdfElementRBE2 : public kyBdfElementAbstract
{
public:
    kyBdfElementRBE2();

    bool parse(const kyBdfTokens& tokens) override;
    // GN and the GM list, each entry when defined.
    void renumberNodes(const int* map, int count) override;

    std::deque<kyBdfFieldInt> gm;
    kyBdfFieldFloat alpha;
};
