/*
 * Writes a CROD card, adding only the closing line break.
 */
#include "kyFemElementRod.h"

kyFemElementRod::kyFemElementRod() : kyFemElement(7, 2, 0) {}

void kyFemElementRod::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CROD"));
    out += "\r\n";
}
