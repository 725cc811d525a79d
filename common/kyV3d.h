#pragma once
// Single-precision 3-D point or vector, copied by value.

#include <cmath>

class kyV3d
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    kyV3d() = default;
    kyV3d(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    kyV3d operator+(const kyV3d& o) const { return kyV3d(x + o.x, y + o.y, z + o.z); }
    kyV3d operator-(const kyV3d& o) const { return kyV3d(x - o.x, y - o.y, z - o.z); }
    kyV3d operator-() const { return kyV3d(-x, -y, -z); }
    kyV3d operator*(float s) const { return kyV3d(x * s, y * s, z * s); }
    kyV3d& operator+=(const kyV3d& o) { x += o.x; y += o.y; z += o.z; return *this; }
    kyV3d& operator-=(const kyV3d& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    kyV3d& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    bool operator==(const kyV3d& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const kyV3d& o) const { return !(*this == o); }

    float dot(const kyV3d& o) const { return x * o.x + y * o.y + z * o.z; }
    kyV3d cross(const kyV3d& o) const
    {
        return kyV3d(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float squaredLength() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(squaredLength()); }

    // Scales the vector to unit length when its squared length is positive,
    // otherwise leaves it. Returns the former length (0 for a zero vector).
    float normalize();

    // A unit copy (a zero vector stays zero).
    kyV3d unit() const
    {
        kyV3d v = *this;
        v.normalize();
        return v;
    }

    // Angle to the other vector in radians: acos(dot / (length product)),
    // pi/2 when either length is 0. The quotient is not clamped.
    float angleTo(const kyV3d& other) const;

    // Projects this point onto the plane through a, b and c. The signed
    // distance is measured along the unit normal (b - a) x (c - a); true when
    // the point lies on the positive side (distance > 0).
    bool projectOntoPlane(const kyV3d& a, const kyV3d& b, const kyV3d& c,
                          kyV3d& projected, float& distance) const;

    // True when this point lies within the tolerance of one of the four edges
    // of the quadrangle c0..c3 (|p - ck| + |p - ck+1| - |ck+1 - ck| below it)
    // or inside it by isPointInsideQuad.
    bool isInQuad(const kyV3d& c0, const kyV3d& c1, const kyV3d& c2, const kyV3d& c3,
                  float tolerance) const;

    // True when this point, projected along the normal of the plane of
    // corners 0, 1 and 2, falls into the quadrangle of the four corners
    // projected the same way (isPointInQuad2d with its default tolerance).
    bool projectsIntoQuad(const kyV3d corners[4]) const;

    // Ray from this origin along d against the triangle a, b, c. With cull set,
    // triangles facing away from the ray (normal . d > 0) are skipped. On a hit
    // writes the hit point and the ray parameter t (> 0) and returns true.
    bool intersectRayTriangle(const kyV3d& d, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                              kyV3d& hit, float& t, bool cull) const;
};

inline kyV3d operator*(float s, const kyV3d& v)
{
    return v * s;
}

// The force with its component along the normal made `along`, its
// components across the normal kept (a zero normal keeps the force).
inline kyV3d withForceAlong(const kyV3d& force, const kyV3d& normal, float along)
{
    const float length2 = normal.dot(normal);
    return length2 > 0.0f ? force + normal * ((along - normal.dot(force)) / length2) : force;
}
