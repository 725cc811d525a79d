/*
 * Fills a PBAR group from its card, writes the card back and stores it in binary. The position of
 * the last given value travels with the values, so the written card stops there instead of padding
 * to the full 14.
 */
#include "kyFemGroupBar.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

#include <algorithm>

kyFemGroupBar::kyFemGroupBar() : kyFemGroup(5, 1, 14) {}

bool kyFemGroupBar::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 PID, 1 MID, 2-5 A I1 I2 J, 8-17 C1 C2 D1 D2 E1 E2 F1 F2 K1 K2;
    // NSM and I12 are not taken.
    if (!initId(card))
        return false;
    const int mid = bdfInt(card, 1);
    if (mid < 1)
        return false;
    setMaterialId(mid);
    valuesGiven = 0;
    for (int k = 0; k < 4; ++k) {
        if (bdfRealGiven(card, 2 + k)) {
            if (bdfReal(card, 2 + k) < 0)
                return false;
            values[k] = bdfReal(card, 2 + k);
            // This is a position, not a tally: a card with only A and J gives 4, with I1 and I2 at
            // 0.
            valuesGiven = k + 1;
        }
    }
    for (int k = 0; k < 10; ++k) {
        if (bdfRealGiven(card, 8 + k)) {
            // Fields 6 and 7 are skipped, so C1 in field 8 becomes value 4 and K2 in field 17
            // value 13.
            values[4 + k] = bdfReal(card, 8 + k);
            valuesGiven = 5 + k;
        }
    }
    return true;
}

void kyFemGroupBar::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%8d%8d", "PBAR", id, materialId()).toLatin1();
    for (int k = 0; k < std::min(4, valuesGiven); ++k)
        writeBdfReal8OrBlank(out, values[k]);
    // Breaking after J passes over fields 6 and 7, which puts C1 at the start of line two.
    if (valuesGiven > 4) {
        out += "\r\n        ";
        for (int k = 4; k < std::min(12, valuesGiven); ++k)
            writeBdfReal8OrBlank(out, values[k]);
    }
    if (valuesGiven > 12) {
        out += "\r\n        ";
        for (int k = 12; k < std::min(14, valuesGiven); ++k)
            writeBdfReal8OrBlank(out, values[k]);
    }
    out += "\r\n";
}

bool kyFemGroupBar::writeBinary(QIODevice& io) const
{
    kyFemGroup::writeBinary(io);
    kyWriteInt32(io, valuesGiven);
    return true;
}

bool kyFemGroupBar::readBinary(QIODevice& io)
{
    return kyFemGroup::readBinary(io) && kyReadInt32(io, valuesGiven);
}
