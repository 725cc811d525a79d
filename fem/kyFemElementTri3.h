#pragma once
// The shell element of a CTRIA3 card (type code 0).

#include "kyFemElement2D.h"

class kyFemElementTri3 : public kyFemElement2D
{
public:
    kyFemElementTri3();
    void writeCard(QByteArray& out) const override;
};
