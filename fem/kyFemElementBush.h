#pragma once
// The line element of a CBUSH card (type code 11).

#include "kyFemElement1D.h"

class kyFemElementBush : public kyFemElement1D
{
public:
    kyFemElementBush();
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
};
