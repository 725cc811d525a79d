#include "kyFemElementTri3.h"

#include "kyBdfCardWriter.h"

#include <cmath>

kyFemElementTri3::kyFemElementTri3() : kyFemElement2D(0, 3, 0, 5, 6, 9, 10) {}

void kyFemElementTri3::writeCard(QByteArray& out) const
{
    writeCardSmall(out, QStringLiteral("CTRIA3"));
    int level = 0;
    if (thickness[0] > 0)
        level = 4;
    else if (tflag > 0)
        level = 3;
    else if (std::fabs(zoffs) > 1e-6f)
        level = 2;
    else if (hasOrientation())
        level = 1;
    if (level >= 1)
        writeOrientation(out);
    if (level >= 2)
        writeBdfReal8OrBlank(out, zoffs);
    if (level >= 3) {
        out += "\r\n                ";
        writeBdfInt8OrBlank(out, tflag);
    }
    if (level >= 4) {
        for (unsigned i = 0; i < cornerCount; ++i)
            writeBdfReal8OrBlank(out, thickness[i]);
    }
    out += "\r\n";
}
