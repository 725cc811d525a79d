#pragma once
// The element of a CTETRA card (type code 4, 4 corners, 6 extra nodes).

#include "kyFemElement3D.h"

class kyFemElementTetra : public kyFemElement3D
{
public:
    kyFemElementTetra();
    void writeCard(QByteArray& out) const override;
};
