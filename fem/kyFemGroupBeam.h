#pragma once
// The property group of a PBEAM card (kind code 6).

#include "kyFemGroup.h"

class kyFemGroupBeam : public kyFemGroup
{
public:
    kyFemGroupBeam();
    int sectionKeyword = 0;
    int valuesGiven = 0;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
