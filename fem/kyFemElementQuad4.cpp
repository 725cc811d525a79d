/*
 * Gives the shared shell code the field positions of CQUAD4.
 */
#include "kyFemElementQuad4.h"

kyFemElementQuad4::kyFemElementQuad4() : kyFemElement2D(1, 4, 0, 6, 7, 9, 10) {}

void kyFemElementQuad4::writeCard(QByteArray& out) const
{
    writeCornerShellCard(out, QStringLiteral("CQUAD4"));
}
