#pragma once
// The shell element of a CQUAD4 card (type code 1).

#include "kyFemElement2D.h"

class kyFemElementQuad4 : public kyFemElement2D
{
public:
    kyFemElementQuad4();
    void writeCard(QByteArray& out) const override;
};
