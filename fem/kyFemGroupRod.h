#pragma once
// The property group of a PROD card (kind code 4).

#include "kyFemGroup.h"

class kyFemGroupRod : public kyFemGroup
{
public:
    kyFemGroupRod();

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
};
