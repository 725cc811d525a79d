#pragma once
// RBE1: rigid element with up to six independent grid/component pairs, then a
// "UM" line with the dependent pairs, then ALPHA. parse extends the field list
// so that it mirrors the card's layout, with blank placeholders in the spare
// positions.

#include "kyBdfElementAbstract.h"

#include <deque>

class kyBdfElementRBE1 : public kyBdfElementAbstract
{
public:
    kyBdfElementRBE1();

    bool parse(const kyBdfTokens& tokens) override;
    // GN1-GN6 and the GM list, each entry when defined.
    void renumberNodes(const int* map, int count) override;

    kyBdfFieldInt gn[6];
    kyBdfFieldString cn[6];
    kyBdfFieldString placeholder;
    kyBdfFieldString umKeyword;
    std::deque<kyBdfFieldInt> gm;
    std::deque<kyBdfFieldString> cm;
    kyBdfFieldFloat alpha;
};
