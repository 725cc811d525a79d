/*
 * Fills a two-vertex line mesh that the inherited draw renders in its vertex colours. Call
 * allocate first, and build again after changing the ends or the colour.
 */
#include "kyGlLine2d.h"

kyGlLine2d::kyGlLine2d()
    : kyGlGeo(LINES)
{
}

bool kyGlLine2d::build()
{
    if (!positions || !vertexColors || !lineIndices || vertexCount < 2 || lineCount < 1)
        return false;
    positions[0] = kyV3d(startX, startY, 1.0f);
    positions[1] = kyV3d(endX, endY, 1.0f);
    for (int i = 0; i < 2; ++i) {
        vertexColors[3 * i] = float(colour.redF());
        vertexColors[3 * i + 1] = float(colour.greenF());
        vertexColors[3 * i + 2] = float(colour.blueF());
    }
    lineIndices[0] = 0;
    lineIndices[1] = 1;
    return true;
}
