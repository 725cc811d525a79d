/*
 * Fills a CFAST element from its card, keeps it in a binary record and writes the card back. It
 * reads the ids itself instead of calling the base fill, as field 2 holds the type keyword here.
 * The fastener is placed by a grid or by a location, and the fill and the card writer both use gs
 * to tell which applies.
 */
#include "kyFemElementFast.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"
#include "kyFemBinary.h"

kyFemElementFast::kyFemElementFast() : kyFemElement(10, 2, 0) {}

bool kyFemElementFast::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 0 EID, 1 PID, 2 TYPE, 3 IDA, 4 IDB, 5 GS, 6 GA, 7 GB, 8-10 XS YS ZS.
    id = bdfInt(card, 0);
    propertyId = bdfInt(card, 1);
    if (id < 1 || propertyId < 1)
        return false;
    ida = bdfInt(card, 3);
    idb = bdfInt(card, 4);
    // Both patch ids must be positive and must differ, since a fastener joins two patches.
    if (ida < 1 || idb < 1 || ida == idb)
        return false;
    if (bdfIntGiven(card, 5)) {
        if (bdfInt(card, 5) < 1)
            return false;
        gs = bdfInt(card, 5);
    }
    for (int k = 0; k < 2; ++k) {
        if (bdfIntGiven(card, 6 + k)) {
            if (bdfInt(card, 6 + k) < 1)
                return false;
            corners[k] = bdfInt(card, 6 + k);
        }
    }
    // The type is a keyword: any letter case.
    const QString kind = bdfText(card, 2).trimmed().toUpper();
    if (kind != QLatin1String("PROP") && kind != QLatin1String("ELEM"))
        return false;
    // The upper-case form is stored because writeBinary compares the text exactly.
    typeText = kind;
    // One given component is enough for the location to replace GS. With GS 12, XS 1.5 and the
    // rest blank, gs becomes 0 and the location (1.5, 0, 0).
    if (bdfRealGiven(card, 8) || bdfRealGiven(card, 9) || bdfRealGiven(card, 10)) {
        // A blank component of a given location is 0.
        gs = 0;
        for (int k = 0; k < 3; ++k)
            location[k] = bdfRealGiven(card, 8 + k) ? bdfReal(card, 8 + k) : 0.0f;
    }
    return true;
}

bool kyFemElementFast::writeBinary(QIODevice& io) const
{
    kyFemElement::writeBinary(io);
    kyWriteInt32(io, gs);
    for (float v : location)
        kyWriteFloat32(io, v);
    kyWriteInt32(io, ida);
    kyWriteInt32(io, idb);
    // Any other text becomes -1, a code readBinary refuses.
    const int code = typeText == QLatin1String("ELEM") ? 0 : typeText == QLatin1String("PROP") ? 1 : -1;
    kyWriteInt32(io, code);
    return true;
}

bool kyFemElementFast::readBinary(QIODevice& io)
{
    if (!kyFemElement::readBinary(io) || !kyReadInt32(io, gs))
        return false;
    for (float& v : location) {
        if (!kyReadFloat32(io, v))
            return false;
    }
    qint32 code = -1;
    if (!kyReadInt32(io, ida) || !kyReadInt32(io, idb) || !kyReadInt32(io, code) || (code != 0 && code != 1))
        return false;
    typeText = code == 0 ? QStringLiteral("ELEM") : QStringLiteral("PROP");
    return true;
}

void kyFemElementFast::writeCard(QByteArray& out) const
{
    out += QString::asprintf("%-8s%-8d%-8d%-8s%-8d%-8d", "CFAST", id, propertyId,
                             typeText.toLatin1().constData(), ida, idb)
               .toLatin1();
    writeBdfInt8OrBlank(out, gs);
    writeBdfInt8OrBlank(out, corners[0]);
    writeBdfInt8OrBlank(out, corners[1]);
    // The first line is full after GB, field 7, so the location opens the second. It is left out
    // when GS or GA already places the fastener.
    if (gs <= 0 && corners[0] == 0) {
        out += "\r\n        ";
        for (float v : location)
            writeBdfReal8(out, v);
    }
    out += "\r\n";
}
