#pragma once
// The line element of a CBEAM card (type code 9).

#include "kyFemElement1D.h"

class kyFemElementBeam : public kyFemElement1D
{
public:
    kyFemElementBeam();
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
};
