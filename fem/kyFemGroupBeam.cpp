#include "kyFemGroupBeam.h"

#include "kyBdfCardFields.h"
#include "kyFemBinary.h"

kyFemGroupBeam::kyFemGroupBeam() : kyFemGroup(6, 1, 31) {}

bool kyFemGroupBeam::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 MID, 2-15 end A (A I1 I2 I12 J NSM C1 .. F2), 16 SO,
    // 17 X/XB, 18-31 end B, 32 K1, 33 K2.
    if (!initId(card))
        return false;
    const int mid = bdfInt(card, 1);
    if (mid < 1)
        return false;
    setMaterialId(mid);
    valuesGiven = 0;
    for (int k = 0; k < 14; ++k) {
        if (bdfRealGiven(card, 2 + k)) {
            values[k] = bdfReal(card, 2 + k);
            valuesGiven = k + 1;
        }
    }
    switch (bdfValueKind(card, 16)) {
    case kyVALUE_KEYWORD:
        if (bdfKeyword(card, 16) != 0) {
            sectionKeyword = bdfKeyword(card, 16);
            for (int k = 0; k < 17; ++k) {
                if (bdfRealGiven(card, 17 + k)) {
                    values[14 + k] = bdfReal(card, 17 + k);
                    valuesGiven = 15 + k;
                }
            }
        } else {
            // No end-B line: a blank K1, then K2; the rest of that line
            // (S1, S2, NSI, CW) is not kept.
            if (bdfRealGiven(card, 17))
                values[30] = bdfReal(card, 17);
        }
        break;
    case kyVALUE_REAL:
        // No end-B line: the field holds K1, the next one K2.
        values[29] = bdfReal(card, 16);
        if (bdfRealGiven(card, 17))
            values[30] = bdfReal(card, 17);
        break;
    default:
        return false;
    }
    const float a = values[0], i1 = values[1], i2 = values[2], i12 = values[3];
    if (a <= 0 || i1 <= 0 || i2 <= 0 || i12 * i12 > i1 * i2 || values[4] < 0 || values[5] < 0)
        return false;
    for (int k = 14; k <= 20; ++k) {
        if (values[k] < 0)
            return false;
    }
    return true;
}

void kyFemGroupBeam::writeCard(QByteArray&) const
{
    // PBEAM cards are not written back.
}

bool kyFemGroupBeam::writeBinary(QIODevice& io) const
{
    kyFemGroup::writeBinary(io);
    kyWriteInt32(io, valuesGiven);
    kyWriteInt32(io, sectionKeyword);
    return true;
}

bool kyFemGroupBeam::readBinary(QIODevice& io)
{
    return kyFemGroup::readBinary(io) && kyReadInt32(io, valuesGiven) && kyReadInt32(io, sectionKeyword);
}
