/*
 * Writes a CHEXA card, adding only the closing line break.
 */
#include "kyFemElementHexa.h"

kyFemElementHexa::kyFemElementHexa() : kyFemElement3D(6, 8, 12) {}

void kyFemElementHexa::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CHEXA"));
    out += "\r\n";
}
