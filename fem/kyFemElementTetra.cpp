/*
 * Writes a CTETRA card, adding only the closing line break.
 */
#include "kyFemElementTetra.h"

kyFemElementTetra::kyFemElementTetra() : kyFemElement3D(4, 4, 6) {}

void kyFemElementTetra::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CTETRA"));
    out += "\r\n";
}
