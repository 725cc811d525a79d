#pragma once
// The element of a CHEXA card (type code 6, 8 corners, 12 extra nodes).

#include "kyFemElement3D.h"

class kyFemElementHexa : public kyFemElement3D
{
public:
    kyFemElementHexa();
    void writeCard(QByteArray& out) const override;
};
