#include "kyFemGroupBush.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemGroupBush::kyFemGroupBush() : kyFemGroup(7, 1, 10) {}

bool kyFemGroupBush::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 2-7 K1-K6, 10-13 SA ST EA ET of the "RCV" line; all required.
    if (!initId(card))
        return false;
    for (int k = 0; k < 10; ++k) {
        const int field = k < 6 ? 2 + k : 4 + k;
        if (!bdfRealGiven(card, field))
            return false;
        values[k] = bdfReal(card, field);
    }
    valuesGiven = 10;
    return true;
}

void kyFemGroupBush::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%-8d%-8s", "PBUSH", id, "K").toLatin1();
    for (int k = 0; k < 6; ++k)
        writeBdfReal8(out, values[k]);
    out += QString::asprintf("\r\n%-16s%-8s", "", "RCV").toLatin1();
    for (int k = 6; k < 10; ++k)
        writeBdfReal8(out, values[k]);
    out += "\r\n";
}

bool kyFemGroupBush::writeBinary(QIODevice& io) const
{
    kyFemGroup::writeBinary(io);
    kyWriteInt32(io, valuesGiven);
    return true;
}

bool kyFemGroupBush::readBinary(QIODevice& io)
{
    return kyFemGroup::readBinary(io) && kyReadInt32(io, valuesGiven);
}
