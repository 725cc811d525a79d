/*
 * Turns two end points into a shaft and two head lines, then draws them at the arrow's width.
 * Ends, colour and head size are baked in by build(), so changing them shows only after another
 * build().
 */
#include "kyGlArrow.h"

#include "kyGlFunctions.h"

#include <QOpenGLFunctions_1_1>

#include <cmath>

bool kyGlArrow::build()
{
    if (!positions || !vertexColors || !lineIndices || vertexCount < 4 || lineCount < 3)
        return false;
    const float dx = endX - startX;
    const float dy = endY - startY;
    // (px, py) is square to the shaft; dividing only by a component above 0.001 avoids a division
    // by zero.
    float px, py;
    if (std::fabs(dy) > 0.001f) {
        px = 1.0f;
        py = -dx / dy;
    } else if (std::fabs(dx) > 0.001f) {
        px = -dy / dx;
        py = 1.0f;
    } else {
        px = 1.0f;
        py = -1.0f;
    }
    const float plen = std::sqrt(px * px + py * py);
    if (plen >= 1e-5f) {
        px /= plen;
        py /= plen;
    }
    // The head's half-width is its length over root 3, so each head line makes 30 degrees with the
    // shaft. From (0, 0) to (100, 0) with width 1 the head starts at x = 90 and spreads 5.77 to
    // each side.
    const float k = 0.1f * width;
    const float dlen = std::sqrt(dx * dx + dy * dy);
    const float half = dlen / std::sqrt(3.0f) * k;
    const float bx = endX - k * dx;
    const float by = endY - k * dy;
    positions[0] = kyV3d(startX, startY, 1.0f);
    positions[1] = kyV3d(endX, endY, 1.0f);
    positions[2] = kyV3d(bx + half * px, by + half * py, 1.0f);
    positions[3] = kyV3d(bx - half * px, by - half * py, 1.0f);
    for (int i = 0; i < 4; ++i) {
        vertexColors[3 * i] = float(colour.redF());
        vertexColors[3 * i + 1] = float(colour.greenF());
        vertexColors[3 * i + 2] = float(colour.blueF());
    }
    const int lines[6] = {0, 1, 1, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        lineIndices[i] = lines[i];
    return true;
}

void kyGlArrow::draw()
{
    if (QOpenGLFunctions_1_1* f = kyGlFunctions())
        f->glLineWidth(width);
    kyGlGeo::draw();
}
