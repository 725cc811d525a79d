/*
 * Turns result values into colours and writes them into a mesh's secondary colour array. Painting
 * asks the caller's callback for a value at each corner, passes it through colourOf and stores the
 * three channels as floats from 0 to 1. The range set beforehand steers both the clamping and the
 * rainbow position.
 */
#include "kyResultColouring.h"

#include "common/kyColorScale.h"
#include "common/kyV3d.h"

#include "kyGlGeo.h"

#include <QColor>

void kyResultColouring::setRange(float lo, float hi)
{
    minimum = lo;
    maximum = hi;
    // A reversed range is caught here too: lo 3 and hi 1 give 3 to 3.0001. The rainbow mode
    // divides by this width.
    if (maximum - minimum <= 1e-4f)
        maximum = minimum + 1e-4f;
}

uint32_t kyResultColouring::colourOf(float v) const
{
    if (v < minimum)
        v = minimum;
    if (v > maximum)
        v = maximum;
    switch (textureMode) {
    case 0:
        return partColour | 0xff000000u;
    case 1:
        return colorScaleArgb((v - minimum) / (maximum - minimum));
    case 2:
        // The value compared is the clamped one: with range 0 to 1 and threshold 2, every number
        // counts as below.
        return v < threshold ? 0xffff00ffu : 0xffffb54au;
    default:
        return 0xffff0000u;
    }
}

int kyResultColouring::paintSecondary(kyGlGeo& mesh, const ValueAt& valueAt) const
{
    if (!mesh.secondaryColors || !mesh.secondaryPositions)
        return 0;
    if (textureMode == 0) {
        mesh.setSecondaryColors(QColor::fromRgba(partColour | 0xff000000u));
        return mesh.secondaryTriangleCount;
    }
    int painted = 0;
    // Corner k of triangle t is secondary vertex 3t + k; triangles beyond the
    // vertex array are not touched.
    const qint64 triangles = qMin<qint64>(mesh.secondaryTriangleCount, mesh.secondaryVertexCount / 3);
    for (qint64 t = 0; t < triangles; ++t) {
        // Collected here first, so that a triangle whose second or third corner has no value is
        // not left half painted.
        float rgb[9];
        bool all = true;
        for (int k = 0; k < 3 && all; ++k) {
            const int vertex = int(3 * t + k);
            const kyV3d& p = mesh.secondaryPositions[vertex];
            // Undoes the view's axis order: a vertex at view (2, 3, 1) is model point (1, 2, 3).
            const kyV3d model(p.z, p.x, p.y); // the view shows model (x, y, z) at (y, z, x)
            float value = 0.0f;
            if (!valueAt(vertex, model, value)) {
                all = false;
                break;
            }
            const uint32_t c = colourOf(value);
            rgb[3 * k] = ((c >> 16) & 0xff) / 255.0f;
            rgb[3 * k + 1] = ((c >> 8) & 0xff) / 255.0f;
            rgb[3 * k + 2] = (c & 0xff) / 255.0f;
        }
        if (!all)
            continue;
        // Nine floats per triangle, three corners of three channels: triangle 2 starts at float
        // 18.
        for (int i = 0; i < 9; ++i)
            mesh.secondaryColors[9 * t + i] = rgb[i];
        ++painted;
    }
    return painted;
}
