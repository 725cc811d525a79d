/*
 * Builds a tube as two rings of vertices in a local frame and lets the model matrix carry it to
 * its place. Ray tests use the axis and startRadius rather than the triangles, so they need
 * buildTube to have run but no pick records.
 */
#include "kyGlLine.h"

#include "common/kyMatrixTransforms.h"

#include <cmath>

void frameMatrixAlong(const kyV3d& point, const kyV3d& direction, kyMatrix4x4& out)
{
    if (direction.squaredLength() > 0.0f && frameMatrixFromDirection(out, point, direction))
        return;
    out.setIdentity();
    out.m[12] = point.x;
    out.m[13] = point.y;
    out.m[14] = point.z;
}

kyGlLine::kyGlLine()
    : kyGlGeoM(TRIANGLES)
{
    setObjectName("kyGlLine");
}

bool kyGlLine::buildTube(const kyV3d& start, const kyV3d& end, float r0, float r1)
{
    const int s = segments;
    if (s <= 0 || !positions || !normals || !triangleIndices || vertexCount < 2 * s
        || triangleCount < 2 * s)
        return false;
    length = (end - start).length();
    startRadius = r0;
    endRadius = r1;
    const double step = 2.0 * M_PI / s;
    for (int i = 0; i < s; ++i) {
        // Angles run backwards so that the triangles below wind counter-clockwise seen from
        // outside.
        const double a = -i * step;
        const float c = float(std::cos(a));
        const float sn = float(std::sin(a));
        normals[i] = kyV3d(c, sn, 0.0f);
        positions[i] = kyV3d(r0 * c, r0 * sn, 0.0f);
        normals[s + i] = kyV3d(c, sn, 0.0f);
        positions[s + i] = kyV3d(r1 * c, r1 * sn, -length);
    }
    for (int j = 0; j < s; ++j) {
        // The last segment joins up with vertex 0: with 4 segments, j = 3 gives triangles (3, 0,
        // 4) and (4, 7, 3).
        const int n = (j + 1 < s) ? j + 1 : 0;
        int* t = triangleIndices + 6 * j;
        t[0] = j; t[1] = n; t[2] = s + n;
        t[3] = s + n; t[4] = s + j; t[5] = j;
    }
    frameMatrixAlong(start, end - start, modelMatrix);
    return true;
}

void kyGlLine::axisEnds(kyV3d& base, kyV3d& tip) const
{
    base = transformPoint(kyV3d(0.0f, 0.0f, 0.0f));
    tip = transformPoint(kyV3d(0.0f, 0.0f, -length));
}

bool kyGlLine::hitByRay(const kyV3d& O, const kyV3d& D) const
{
    kyV3d B, T;
    axisEnds(B, T);
    // n is the normal of the plane through the ray origin and the axis; Dp is the ray direction
    // laid into that plane, where it can meet the axis line.
    kyV3d n = (B - O).cross(T - O);
    n.normalize();
    kyV3d Dp = D - n * D.dot(n);
    Dp.normalize();
    // e: perpendicular from O to the axis line.
    kyV3d axis = T - B;
    const float axisLen2 = axis.squaredLength();
    if (!(axisLen2 > 0.0f))
        return false;
    const kyV3d foot = B + axis * ((O - B).dot(axis) / axisLen2);
    const kyV3d e = foot - O;
    const float denom = e.dot(Dp);
    if (std::fabs(denom) < 1e-20f)
        return false;
    // This t puts H on the axis line. For O = (5, 0, -1), D = (-1, 0, 0) and an axis from (0, 0,
    // 0) to (0, 0, -2), e is (-5, 0, 0), t is 25 / 5 = 5 and H is (0, 0, -1).
    const float t = e.squaredLength() / denom;
    const kyV3d H = O + Dp * t;
    if ((H - B).dot(T - B) < 0.0f)
        return false;
    if (!((H - B).length() < (T - B).length()))
        return false;
    const kyV3d w = H - O;
    // The perpendicular from H to the ray; the formula needs D to have unit length.
    const kyV3d off = D * w.dot(D) - w;
    return off.length() <= startRadius;
}
