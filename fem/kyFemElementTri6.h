#pragma once
// The shell element of a CTRIA6 card (type code 2).

#include "kyFemElement2D.h"

class kyFemElementTri6 : public kyFemElement2D
{
public:
    kyFemElementTri6();
    void writeCard(QByteArray& out) const override;
};
