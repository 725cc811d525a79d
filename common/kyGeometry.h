#pragma once
// Geometric tests on points, triangles and quadrangles, in single precision.
// Pure computations: no allocation, no global state. A quadrangle is four
// corners c0..c3 in order around its boundary.

#include "common/kyV3d.h"

class kyFrame3d;

// True when the value printed with 'g' and six digits reads "nan" (any case).
bool isNanNumber(float value);

// 2-D segment a-b (x, y) against the rectangle [rectMin, rectMax]. The crossing
// tests use the infinite line through a and b once neither end is inside.
bool segmentIntersectsRect(const float a[2], const float b[2],
                           const float rectMin[2], const float rectMax[2]);

// Distance in the x-y plane (z ignored) of p from the line through a and b;
// the distance from a when a and b coincide there.
float pointLineDistance2d(const kyV3d& p, const kyV3d& a, const kyV3d& b);

// Inside test by the signs of the four edge values (truncated toward zero, so
// a value above -1 counts as non-negative). False when |c1 - c0|^2 < 1e-5.
bool isPointInsideQuad(const kyV3d& p, const kyV3d& c0, const kyV3d& c1,
                       const kyV3d& c2, const kyV3d& c3);

// Projects p onto the triangle's plane and tests the three edge functions of
// the projected point against -tolerance.
bool isPointOverTriangle(const kyV3d& p, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                         double tolerance);

// 2-D point against a 2-D quadrangle (x, y of each corner, in either
// orientation). A tolerance <= 0 is replaced by one relative to the size and
// position of the quadrangle.
bool isPointInQuad2d(const float p[2], const float quad[8], float tolerance);

// Local coordinates (u from c0 towards c1, v from c0 towards c3) of p in the
// quadrangle: the exact inverse of the bilinear map c0 (1 - u)(1 - v) +
// c1 u (1 - v) + c2 u v + c3 (1 - u) v, taken after projecting corners and
// point along the normal of c0 c1 and c0 c3 (so a point off a warped or
// tilted surface gets the (u, v) of the surface point straight below it in
// that direction), on the sheet of the map that holds the quadrangle. Points
// within 0.01 of a corner, or within 0.002 of an edge and within its span,
// snap to it. u and v are always written (0, 0 for a quadrangle whose corners
// lie on one line); true when both lie in [0, 1].
bool quadLocalCoords(const kyV3d quad[4], const kyV3d& p, float& u, float& v);

// Bilinear interpolation in x and y of the corner values at p. False (value
// untouched) when the system's determinant is below 1e-5 in magnitude.
bool interpolateInQuadXY(const kyV3d& p, const kyV3d& c0, const kyV3d& c1, const kyV3d& c2,
                         const kyV3d& c3, const float values[4], float& value);

// Row-major 3 x 3 frame of a triangle whose columns are m, n and u:
// u = unit(b - a), n = unit(u x (c - a)), m = n x u.
void triangleFrame(const kyV3d& a, const kyV3d& b, const kyV3d& c, float frame[9]);

// a + r (m sin(theta) cos(phi) + n sin(theta) sin(phi) + u cos(theta)) with
// the triangle's frame; theta and phi in degrees. Writes and returns the point.
kyV3d& pointFromSpherical(kyV3d& point, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                          float r, float theta, float phi);

// Frame at o: u = unit(a - o), n = unit((b - o) x u), w = u x n.
void makeFrame3d(kyFrame3d& frame, const kyV3d& o, const kyV3d& a, const kyV3d& b);
