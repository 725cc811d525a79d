#pragma once
// The property group of a PBAR card (kind code 5).

#include "kyFemGroup.h"

class kyFemGroupBar : public kyFemGroup
{
public:
    kyFemGroupBar();
    int valuesGiven = 0; // position of the last value the card gave
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
