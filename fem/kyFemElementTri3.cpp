/*
 * Gives the shared shell code the field positions of CTRIA3.
 */
#include "kyFemElementTri3.h"

kyFemElementTri3::kyFemElementTri3() : kyFemElement2D(0, 3, 0, 5, 6, 9, 10) {}

void kyFemElementTri3::writeCard(QByteArray& out) const
{
    writeCornerShellCard(out, QStringLiteral("CTRIA3"));
}
