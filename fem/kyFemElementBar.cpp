/*
 * Fills a CBAR element from its card and writes it back, with pin flags and offsets on a second
 * line.
 */
#include "kyFemElementBar.h"

#include "kyBdfCardFields.h"
#include "kyBdfCardWriter.h"

kyFemElementBar::kyFemElementBar() : kyFemElement1D(8, 2) {}

bool kyFemElementBar::initFromBdf(const kyBdfElementAbstract& card)
{
    return kyFemElement1D::initFromBdf(card) && initPinsAndOffsets(card);
}

void kyFemElementBar::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CBAR"));
    const bool secondLine = offsetCount > 0 || entries[0] > 0 || entries[1] > 0;
    if (orientationNode < 0) {
        for (float v : orientation)
            writeBdfReal8(out, v);
    } else {
        // G0 takes the first of the three vector fields.
        out += QString::asprintf("%-8d", orientationNode).toLatin1();
        if (secondLine)
            out += "        ";
    }
    // The continuation is started in any case; without pins or offsets it holds just its eight
    // blank columns.
    out += "\r\n        ";
    if (secondLine) {
        writeBdfInt8OrBlank(out, entries[0]);
        writeBdfInt8OrBlank(out, entries[1]);
        for (int k = 0; k < offsetCount; ++k)
            writeBdfReal8OrBlank(out, offsets[k]);
    }
    out += "\r\n";
}
