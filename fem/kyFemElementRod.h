#pragma once
// The element of a CROD card (type code 7, 2 corners, 0 extra nodes).

#include "kyFemElement.h"

class kyFemElementRod : public kyFemElement
{
public:
    kyFemElementRod();
    void writeCard(QByteArray& out) const override;
};
