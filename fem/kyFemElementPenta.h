#pragma once
// The element of a CPENTA card (type code 5, 6 corners, 9 extra nodes).

#include "kyFemElement3D.h"

class kyFemElementPenta : public kyFemElement3D
{
public:
    kyFemElementPenta();
    void writeCard(QByteArray& out) const override;
};
