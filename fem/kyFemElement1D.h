#pragma once
// A line element with an orientation (CBAR, CBEAM, CBUSH): the orientation
// grid or vector, the card's entries (pin flags, end grids or coordinate
// systems) and its offsets.

#include "kyFemElement.h"

class kyFemElement1D : public kyFemElement
{
public:
    ~kyFemElement1D() override;
    // The orientation grid G0; -1 for a vector; -10 marks a bush card
    // without a complete orientation vector.
    int orientationNode = -1;
    float orientation[3] = {0, 0, 0};
    int entryCount = 0;
    int* entries = nullptr;   // PA, PB (, SA, SB) of a bar or beam; CID, OCID of a bush
    int offsetCount = 0;
    float offsets[6] = {0, 0, 0, 0, 0, 0};

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    bool writeBinary(QIODevice& io) const override;
    bool readBinary(QIODevice& io) override;

protected:
    kyFemElement1D(int type, int entryCount);
    // CBAR and CBEAM: the pin flags PA, PB and the offsets.
    bool initPinsAndOffsets(const kyBdfElementAbstract& card);
};
