#pragma once
// The property group of a PFAST card (kind code 1).

#include "kyFemGroup.h"

class kyFemGroupFast : public kyFemGroup
{
public:
    kyFemGroupFast();
    int mcid = 0;
    int mflag = 0;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
