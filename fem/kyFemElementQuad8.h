#pragma once
// The shell element of a CQUAD8 card (type code 3).

#include "kyFemElement2D.h"

class kyFemElementQuad8 : public kyFemElement2D
{
public:
    kyFemElementQuad8();
    void writeCard(QByteArray& out) const override;
};
