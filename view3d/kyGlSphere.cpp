/*
 * Builds a sphere as rings of vertices from the bottom pole to the top; build makes the indices
 * and unit normals once and leaves the positions to setRadius, which can later be called alone to
 * resize the sphere.
 */
#include "kyGlSphere.h"

#include <cmath>

kyGlSphere::kyGlSphere()
    : kyGlGeoM(TRIANGLES)
{
    setObjectName("kyGlSphere");
}

bool kyGlSphere::build(float r, int sl)
{
    // For example 16 slices give 8 stacks, 144 vertices and 256 triangles; 3 slices would give 1
    // stack and are raised to 4 slices by 2 stacks.
    int st = sl / 2;
    if (st < 2) {
        st = 2;
        sl = 4;
    }
    kyGlGeoCounts counts;
    counts.vertices = sl * (st + 1);
    counts.triangles = 2 * st * sl;
    if (!allocate(counts))
        return false;
    slices = sl;
    stacks = st;
    for (int i = 0; i <= st; ++i) {
        const double p = M_PI - i * M_PI / st;
        for (int j = 0; j < sl; ++j) {
            const double t = j * 2.0 * M_PI / sl;
            kyV3d n(float(std::sin(p) * std::sin(t)), float(std::cos(p)),
                    float(std::sin(p) * std::cos(t)));
            n.normalize();
            normals[i * sl + j] = n;
        }
    }
    int* t = triangleIndices;
    for (int i = 0; i < st; ++i) {
        for (int j = 0; j < sl; ++j) {
            const int f = i * sl + j;
            // The last slice joins back to the ring's first vertex, so no second column of
            // vertices is stored at the seam.
            const int n = (j + 1 < sl) ? f + 1 : i * sl;
            *t++ = f; *t++ = n; *t++ = n + sl;
            *t++ = n + sl; *t++ = f + sl; *t++ = f;
        }
    }
    return setRadius(r);
}

bool kyGlSphere::setRadius(float r)
{
    if (!positions || slices <= 0 || vertexCount < slices * (stacks + 1))
        return false;
    radius = r;
    for (int i = 0; i <= stacks; ++i) {
        const double p = M_PI - i * M_PI / stacks;
        for (int j = 0; j < slices; ++j) {
            const double t = j * 2.0 * M_PI / slices;
            positions[i * slices + j] =
                kyV3d(float(r * std::sin(p) * std::sin(t)), float(r * std::cos(p)),
                      float(r * std::sin(p) * std::cos(t)));
        }
    }
    return true;
}
