/*
 * Fills a CBUSH element and writes it back. The two entries hold CID and OCID, and the first
 * offset holds S. OCID decides whether the three components S1 to S3 count as well, which
 * offsetCount records as 4 or 1.
 */
#include "kyFemElementBush.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"

#include <climits>

kyFemElementBush::kyFemElementBush() : kyFemElement1D(11, 2) {}

bool kyFemElementBush::initFromBdf(const kyBdfElementAbstract& card)
{
    // Fields: 7 CID, 8 S, 9 OCID, 10-12 S1 S2 S3.
    if (!kyFemElement1D::initFromBdf(card))
        return false;
    auto unionId = [&card](int index, int lowest, int highest, int& value) {
        const kyBdfValueKind kind = bdfValueKind(card, index);
        // Keyword code 0 counts as no id and yields -1; any other keyword is refused along with
        // reals and integers out of range.
        if (kind == kyVALUE_KEYWORD && bdfKeyword(card, index) == 0) {
            value = -1;
            return true;
        }
        if (kind != kyVALUE_INT || bdfInt(card, index) < lowest || bdfInt(card, index) > highest)
            return false;
        value = bdfInt(card, index);
        return true;
    };
    if (!unionId(7, 0, INT_MAX, entries[0]))
        return false;
    // The count follows the entries filled so far, so a refused OCID leaves it at 1.
    entryCount = 1;
    if (bdfRealGiven(card, 8))
        offsets[0] = bdfReal(card, 8);
    // Only -1 and 0 pass here, so a positive OCID rejects the whole card.
    if (!unionId(9, -1, 0, entries[1]))
        return false;
    entryCount = 2;
    if (entries[1] == 0) {
        for (int k = 0; k < 3; ++k) {
            if (bdfRealGiven(card, 10 + k))
                offsets[1 + k] = bdfReal(card, 10 + k);
        }
        offsetCount = 4;
    } else {
        offsetCount = 1;
    }
    return true;
}

void kyFemElementBush::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CBUSH"));
    int written = 0; // orientation fields written: 1 for G0, 3 for the vector
    if (orientationNode > 0) {
        out += QString::asprintf("%-8d", orientationNode).toLatin1();
        written = 1;
    } else if (orientationNode == -1) {
        for (float v : orientation)
            writeBdfReal8(out, v);
        written = 3;
    }
    if (entries[0] >= 0) {
        // CID is field 7, behind three orientation fields. After G0 two blanks are added, after a
        // vector none, and without any orientation three.
        for (; written < 3; ++written)
            out += "        ";
        out += QString::asprintf("%-8d", entries[0]).toLatin1();
    }
    out += "\r\n        ";
    writeBdfReal8(out, offsets[0]);
    if (offsetCount == 4 && entries[1] >= 0) {
        out += QString::asprintf("%-8d", entries[1]).toLatin1();
        for (int k = 1; k < 4; ++k)
            writeBdfReal8(out, offsets[k]);
    }
    out += "\r\n";
}
