#pragma once
// The property group of a PSOLID card (kind code 3).

#include "kyFemGroup.h"

class kyFemGroupSolid : public kyFemGroup
{
public:
    kyFemGroupSolid();
    int cordm = -1;
    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
};
