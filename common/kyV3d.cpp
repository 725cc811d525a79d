/*
 * Holds the longer geometry of kyV3d: normalizing, angles, projection onto a plane, and the
 * quadrangle and triangle tests. The plane and ray methods build a normal from a cross product and
 * rely on normalize() leaving a zero vector as it is, so collinear points cause no division by
 * zero. The quadrangle tests end in helpers that decide what is inside.
 */
#include "common/kyV3d.h"

#include "common/kyFrame3d.h"
#include "common/kyGeometry.h"

float kyV3d::normalize()
{
    const float len2 = squaredLength();
    // Written as a negation so that a NaN length also returns here.
    if (!(len2 > 0.0f))
        return 0.0f;
    const float len = std::sqrt(len2);
    x /= len;
    y /= len;
    z /= len;
    return len;
}

float kyV3d::angleTo(const kyV3d& other) const
{
    const float lengths = length() * other.length();
    if (lengths == 0.0f)
        return std::acos(0.0f);
    return std::acos(dot(other) / lengths);
}

bool kyV3d::projectOntoPlane(const kyV3d& a, const kyV3d& b, const kyV3d& c,
                             kyV3d& projected, float& distance) const
{
    kyV3d n = (b - a).cross(c - a);
    n.normalize();
    // With a, b and c collinear n is zero: the distance is 0, the point projects onto itself and
    // the result is false.
    distance = n.dot(*this) - n.dot(a);
    projected = *this - n * distance;
    return distance > 0.0f;
}

bool kyV3d::isInQuad(const kyV3d& c0, const kyV3d& c1, const kyV3d& c2, const kyV3d& c3,
                     float tolerance) const
{
    const kyV3d* c[5] = {&c0, &c1, &c2, &c3, &c0};
    for (int k = 0; k < 4; ++k) {
        const kyV3d& a = *c[k];
        const kyV3d& b = *c[k + 1];
        // The detour over the point against the edge itself, not a perpendicular distance: 1
        // beside the middle of an edge 10 long it is 2 * sqrt(26) - 10, about 0.2.
        if ((*this - a).length() + (*this - b).length() - (b - a).length() < tolerance)
            return true;
    }
    return isPointInsideQuad(*this, c0, c1, c2, c3);
}

bool kyV3d::intersectRayTriangle(const kyV3d& d, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                                 kyV3d& hit, float& t, bool cull) const
{
    const kyV3d& o = *this;
    kyV3d n = (b - a).cross(c - b);
    n.normalize();
    if (cull && n.dot(d) > 0.0f)
        return false;
    const float den = n.dot(d);
    // Rejects a ray parallel to the plane and a triangle without area, whose n is zero. den grows
    // with the length of d, so the limit does too.
    if (std::fabs(den) < 1e-6f)
        return false;
    const float s = (a - o).dot(n) / den;
    if (s <= 0.0f)
        return false;
    const kyV3d h = o + d * s;
    // (b - a) x n points out of the triangle, so a positive product lies beyond this edge; a point
    // on the edge still hits.
    if ((h - a).dot((b - a).cross(n)) > 0.0f)
        return false;
    if ((h - b).dot((c - b).cross(n)) > 0.0f)
        return false;
    if ((h - c).dot((a - c).cross(n)) > 0.0f)
        return false;
    hit = h;
    t = s;
    return true;
}

bool kyV3d::projectsIntoQuad(const kyV3d corners[4]) const
{
    kyFrame3d frame;
    makeFrame3d(frame, corners[0], corners[1], corners[2]);
    // Coordinates along the two in-plane axes; the normal part is dropped.
    float quad[8];
    for (int k = 0; k < 4; ++k) {
        const kyV3d d = corners[k] - frame.o;
        quad[2 * k] = d.dot(frame.u);
        quad[2 * k + 1] = d.dot(frame.w);
    }
    const kyV3d d = *this - frame.o;
    const float p[2] = {d.dot(frame.u), d.dot(frame.w)};
    return isPointInQuad2d(p, quad, 0.0f);
}
