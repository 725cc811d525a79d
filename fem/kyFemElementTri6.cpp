/*
 * Writes a CTRIA6 card, with everything after the nodes on a second line.
 */
#include "kyFemElementTri6.h"

#include "kyBdfCardWriter.h"

#include <cmath>

kyFemElementTri6::kyFemElementTri6() : kyFemElement2D(2, 3, 3, 8, 9, 13, 10) {}

void kyFemElementTri6::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CTRIA6"));
    int level = 0;
    if (thickness[0] > 0)
        level = 3;
    else if (std::fabs(zoffs) > 1e-6f)
        level = 2;
    else if (hasOrientation())
        level = 1;
    if (level >= 1) {
        // Blanks stand in for missing mid-side nodes until all three places are used. That
        // completes the eight fields of line one, so the orientation starts line two as field 8.
        for (unsigned j = writtenExtraCount(); j < extraCount; ++j)
            writeBdfInt8OrBlank(out, 0);
        out += "\r\n        ";
        writeOrientation(out);
    }
    if (level >= 2)
        writeBdfReal8OrBlank(out, zoffs);
    if (level >= 3) {
        for (unsigned i = 0; i < cornerCount; ++i)
            writeBdfReal8OrBlank(out, thickness[i]);
        if (tflag > 0)
            writeBdfInt8OrBlank(out, tflag);
    }
    out += "\r\n";
}
