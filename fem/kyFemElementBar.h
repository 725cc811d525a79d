#pragma once
// The line element of a CBAR card (type code 8).

#include "kyFemElement1D.h"

class kyFemElementBar : public kyFemElement1D
{
public:
    kyFemElementBar();
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
};
