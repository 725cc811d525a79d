#include "kyFemGroupBush.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemGroupBush::kyFemGroupBush() : kyFemGroup(7, 1, 10) {}

bool kyFemGroupBush::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 1 the first line's keyword, 2-7 K1-K6; 9 the second line's
    // keyword, 10-13 SA ST EA ET when it is "RCV". A blank value is 0; a
    // second line of another kind (damping "B", "GE") is not kept.
    if (!initId(card))
        return false;
    const bool stiffness = bdfText(card, 1).trimmed().compare(QLatin1String("K"), Qt::CaseInsensitive) == 0;
    const bool recovery = bdfText(card, 9).trimmed().compare(QLatin1String("RCV"), Qt::CaseInsensitive) == 0;
    for (int k = 0; k < 10; ++k) {
        const int field = k < 6 ? 2 + k : 4 + k;
        values[k] = (k < 6 ? stiffness : recovery) && bdfRealGiven(card, field) ? bdfReal(card, field) : 0.0f;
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
