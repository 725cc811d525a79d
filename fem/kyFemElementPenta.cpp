/*
 * Writes a CPENTA card, adding only the closing line break.
 */
#include "kyFemElementPenta.h"

kyFemElementPenta::kyFemElementPenta() : kyFemElement3D(5, 6, 9) {}

void kyFemElementPenta::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CPENTA"));
    out += "\r\n";
}
