#pragma once
// The property group of a PBUSH card (kind code 7).

#include "kyFemGroup.h"

class kyFemGroupBush : public kyFemGroup
{
public:
    kyFemGroupBush();
    int valuesGiven = 0;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
