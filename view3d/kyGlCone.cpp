/*
 * Builds the cone in a local frame with the base circle around the origin, then sets a model
 * matrix that carries it to base and turns it towards apex.
 */
#include "kyGlCone.h"

#include "kyGlLine.h"

#include <cmath>

kyGlCone::kyGlCone()
    : kyGlGeoM(TRIANGLES)
{
    setObjectName("kyGlCone");
}

bool buildConeMesh(kyGlCone& cone, const kyV3d& base, const kyV3d& apex, float r)
{
    constexpr int s = 16;
    kyGlGeoCounts counts;
    counts.vertices = s + 1;
    // 16 side triangles and a fan of 14 over the base.
    counts.triangles = 2 * s - 2;
    if (!cone.allocate(counts))
        return false;
    cone.base = base;
    cone.apex = apex;
    cone.segments = s;
    cone.baseRadius = r;
    const float L = (apex - base).length();
    for (int i = 0; i < s; ++i) {
        // The angle runs backwards so that the sides, whose apex lies at -z, wind
        // counter-clockwise seen from outside; the base fan orders its indices to do the same.
        const double a = -i * 2.0 * M_PI / s;
        const float c = float(std::cos(a));
        const float sn = float(std::sin(a));
        cone.positions[i] = kyV3d(r * c, r * sn, 0.0f);
        cone.normals[i] = kyV3d(c, sn, 0.0f);
    }
    cone.positions[s] = kyV3d(0.0f, 0.0f, -L);
    cone.normals[s] = kyV3d(0.0f, 0.0f, -1.0f);
    int* t = cone.triangleIndices;
    for (int j = 0; j < s; ++j) {
        *t++ = j;
        *t++ = (j + 1 < s) ? j + 1 : 0;
        *t++ = s;
    }
    for (int j = 1; j <= s - 2; ++j) {
        *t++ = 0;
        *t++ = j + 1;
        *t++ = j;
    }
    frameMatrixAlong(base, apex - base, cone.modelMatrix);
    return true;
}
