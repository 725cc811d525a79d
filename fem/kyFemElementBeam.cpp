/*
 * Fills a CBEAM element and writes it back on up to three lines, adding warping grids to what it
 * shares with the bar.
 */
#include "kyFemElementBeam.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"

kyFemElementBeam::kyFemElementBeam() : kyFemElement1D(9, 4) {}

bool kyFemElementBeam::initFromBdf(const kyBdfElementAbstract& card)
{
    if (!kyFemElement1D::initFromBdf(card) || !initPinsAndOffsets(card))
        return false;
    // Fields 16 SA and 17 SB: the warping grids.
    for (int k = 0; k < 2; ++k) {
        // A blank warping grid leaves its entry untouched, while a given one below 1 rejects the
        // card.
        if (bdfIntGiven(card, 16 + k)) {
            if (bdfInt(card, 16 + k) < 1)
                return false;
            entries[2 + k] = bdfInt(card, 16 + k);
        }
    }
    return true;
}

void kyFemElementBeam::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CBEAM"));
    // The highest level in use decides how many lines follow, and it brings all lower ones with
    // it.
    int level = 0;
    if (entries[2] > 0 || entries[3] > 0)
        level = 3;
    else if (offsetCount > 0)
        level = 2;
    else if (entries[0] > 0 || entries[1] > 0)
        level = 1;
    if (orientationNode < 0) {
        for (float v : orientation)
            writeBdfReal8(out, v);
    } else {
        out += QString::asprintf("%-8d", orientationNode).toLatin1();
        // G0 fills one of three vector fields, so two blanks keep the next column in place.
        if (level >= 1)
            out += "                ";
    }
    if (level >= 1) {
        out += "        \r\n        ";
        writeBdfInt8OrBlank(out, entries[0]);
        writeBdfInt8OrBlank(out, entries[1]);
    }
    if (level >= 2) {
        for (int k = 0; k < offsetCount; ++k)
            writeBdfReal8OrBlank(out, offsets[k]);
    }
    if (level >= 3) {
        // Pins and six offset fields make up the eight fields of line two. With no offsets, six
        // blanks are added, so SA still opens line three as field 16.
        for (int k = offsetCount; k < 6; ++k)
            out += "        ";
        out += "\r\n        ";
        writeBdfInt8OrBlank(out, entries[2]);
        writeBdfInt8OrBlank(out, entries[3]);
    }
    out += "\r\n";
}
