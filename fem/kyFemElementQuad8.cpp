/*
 * Writes a CQUAD8 card, whose thicknesses come before the orientation and offset, unlike on the
 * corner-only shells.
 */
#include "kyFemElementQuad8.h"

#include "kyBdfCardWriter.h"

#include <cmath>

kyFemElementQuad8::kyFemElementQuad8() : kyFemElement2D(3, 4, 4, 14, 15, 16, 10) {}

void kyFemElementQuad8::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CQUAD8"));
    int level = 0;
    if (std::fabs(zoffs) > 1e-6f)
        level = 3;
    else if (hasOrientation())
        level = 2;
    else if (thickness[0] > 0)
        level = 1;
    if (level >= 1) {
        unsigned written = writtenExtraCount();
        // The first line has room for two mid-side nodes, the second starts with the other two.
        // With none written, two blanks, the break and two more blanks bring T1 to field 10.
        if (written <= 2) {
            for (; written < 2; ++written)
                writeBdfInt8OrBlank(out, 0);
            out += "\r\n        ";
        }
        for (; written < 4; ++written)
            writeBdfInt8OrBlank(out, 0);
        for (unsigned i = 0; i < cornerCount; ++i)
            writeBdfReal8OrBlank(out, thickness[i]);
    }
    if (level >= 2)
        writeOrientation(out);
    if (level >= 3) {
        writeBdfReal8OrBlank(out, zoffs);
        if (tflag > 0) {
            // ZOFFS, field 15, ends the second line.
            out += "\r\n        ";
            writeBdfInt8OrBlank(out, tflag);
        }
    }
    out += "\r\n";
}
