#pragma once
// The fastener element of a CFAST card (type code 10): the two connected
// patches, the fastener's grid or location and its end grids.

#include "kyFemElement.h"

class kyFemElementFast : public kyFemElement
{
public:
    kyFemElementFast();
    int gs = -1;
    float location[3] = {0, 0, 0};
    QString typeText = QStringLiteral("ELEM"); // "ELEM" or "PROP"
    int ida = -1;
    int idb = -1;

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;
    void writeCard(QByteArray& out) const override;
};
