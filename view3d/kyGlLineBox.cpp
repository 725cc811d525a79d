/*
 * Builds a wireframe box around a segment and draws it through the model matrix. Vertices are
 * stored relative to the box centre and the matrix holds that centre, so the box can be moved by
 * its translation alone.
 */
#include "kyGlLineBox.h"

#include "kyGlFunctions.h"

#include <QOpenGLFunctions_1_1>

#include <cmath>

kyGlLineBox::kyGlLineBox()
    : kyGlGeoM(LINES)
{
    setObjectName("kyGlLineBox");
}

bool kyGlLineBox::buildBox(const kyV3d& pa, const kyV3d& pb, float h)
{
    kyV3d a = pa - pb;
    a.normalize();
    // The helper axis must not be nearly parallel to a, or the cross product would shrink towards
    // zero; steep directions therefore use z instead of y.
    kyV3d p = (std::fabs(a.y) < 0.9f) ? kyV3d(0, 1, 0).cross(a) : kyV3d(0, 0, 1).cross(a);
    p.normalize();
    const kyV3d q = a.cross(p);
    const kyV3d hp = p * h;
    const kyV3d hq = q * h;
    const kyV3d corners[8] = {pa - hp - hq, pa + hp - hq, pb + hp - hq, pb - hp - hq,
                              pa - hp + hq, pa + hp + hq, pb + hp + hq, pb - hp + hq};
    kyGlGeoCounts counts;
    counts.vertices = 8;
    counts.lines = 12;
    if (!allocate(counts))
        return false;
    // The corner average is the segment's midpoint. For pa = (0, 0, 2), pb = (0, 0, 0) and h = 0.5
    // it is (0, 0, 1), and corner 0 is stored as (-0.5, -0.5, 1).
    kyV3d c;
    for (const kyV3d& k : corners)
        c += k;
    c *= 0.125f;
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
    for (int i = 0; i < 8; ++i)
        positions[i] = corners[i] - c;
    static const int lines[24] = {0, 1, 1, 5, 5, 4, 4, 0, 1, 2, 5, 6,
                                  4, 7, 0, 3, 3, 2, 2, 6, 6, 7, 7, 3};
    for (int i = 0; i < 24; ++i)
        lineIndices[i] = lines[i];
    modelMatrix.setIdentity();
    setTranslation(c);
    return true;
}

void kyGlLineBox::draw()
{
    QOpenGLFunctions_1_1* f = kyGlFunctions();
    if (!f)
        return;
    // Line width is context state and is still 5 on return.
    f->glLineWidth(5.0f);
    kyGlGeoM::draw();
}
