#include "common/kyGeometry.h"

#include "common/kyFrame3d.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

float cross2(float ux, float uy, float vx, float vy)
{
    return ux * vy - uy * vx;
}

// Sign of a value truncated toward zero: values above -1 count as non-negative.
bool truncatedNonNegative(float s)
{
    return std::trunc(s) >= 0.0f;
}

// A vector in double precision, for the frame of a quadrangle.
struct Vec3 {
    double x;
    double y;
    double z;

    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};

// q - o in double precision.
Vec3 relative(const kyV3d& q, const kyV3d& o)
{
    return {double(q.x) - double(o.x), double(q.y) - double(o.y), double(q.z) - double(o.z)};
}

// A point of the plane of a quadrangle, in the quadrangle's own frame.
struct Pt2 {
    double x;
    double y;
};

double cross2d(double ux, double uy, double vx, double vy)
{
    return ux * vy - uy * vx;
}

// Corner snap: the corner's (u, v) when p lies within 0.01 of its nearest corner.
bool quadCornerCoords(const Pt2 c[4], const Pt2& p, float& u, float& v)
{
    static const float cu[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float cv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int best = 0;
    double bestDist = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double dx = p.x - c[k].x, dy = p.y - c[k].y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (k == 0 || d < bestDist) {
            bestDist = d;
            best = k;
        }
    }
    if (!(bestDist <= 0.01))
        return false;
    u = cu[best];
    v = cv[best];
    return true;
}

// Edge snap: (u, v) along the nearest edge when p lies within 0.002 of it.
// Only an edge whose span holds p counts: a point on the line of an edge but
// beyond its ends lies outside the quadrangle.
bool quadEdgeCoords(const Pt2 c[4], const Pt2& p, float& u, float& v)
{
    // Parameter of p along the segment from 'from' to 'to', read from the
    // coordinate in which the segment is longer.
    auto along = [&p](const Pt2& from, const Pt2& to) {
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        return std::fabs(dx) > std::fabs(dy) ? (p.x - from.x) / dx : (p.y - from.y) / dy;
    };
    // Each edge from the corner its parameter is measured from.
    static const int from[4] = {0, 1, 3, 0};
    static const int to[4] = {1, 2, 2, 3};
    int best = -1;
    double bestDist = 0.0;
    double bestT = 0.0;
    for (int k = 0; k < 4; ++k) {
        const Pt2& a = c[k];
        const Pt2& b = c[(k + 1) % 4];
        const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
        if (len == 0.0)
            return false;
        const double t = along(c[from[k]], c[to[k]]);
        if (!(t >= 0.0 && t <= 1.0))
            continue;
        const double d = std::fabs(cross2d(b.x - a.x, b.y - a.y, p.x - a.x, p.y - a.y)) / len;
        if (best < 0 || d < bestDist) {
            bestDist = d;
            best = k;
            bestT = t;
        }
    }
    if (best < 0 || !(bestDist <= 0.002))
        return false;
    const float t = float(bestT);
    switch (best) {
    case 0: u = t; v = 0.0f; break;
    case 1: u = 1.0f; v = t; break;
    case 2: u = t; v = 1.0f; break;
    default: u = 0.0f; v = t; break;
    }
    return true;
}

// The root r of a2 r^2 + a1 r + a0 = 0 at which 2 a2 r + a1 has the sign
// sigma, each of the two forms taken where it does not cancel. A negative
// discriminant (a point beyond the fold of the map) counts as 0.
double principalRoot(double a2, double a1, double a0, double sigma)
{
    const double root = std::sqrt(std::max(0.0, a1 * a1 - 4.0 * a2 * a0));
    if (a1 * sigma > 0.0)
        return 2.0 * a0 / (-a1 - sigma * root);
    if (a2 != 0.0)
        return (-a1 + sigma * root) / (2.0 * a2);
    // A linear equation whose one root lies across the fold.
    return a1 != 0.0 ? -a0 / a1 : 0.0;
}

// The exact inverse of the bilinear map P(u, v) = c0 + u e + v f + u v g of a
// plane quadrangle (e = c1 - c0, f = c3 - c0, g = c0 - c1 + c2 - c3). v solves
// (e + g v) x (q - v f) = 0 and u solves (f + g u) x (q - u e) = 0, with
// q = p - c0; of the two roots of each, the one on the sheet of the map that
// holds the quadrangle, where the Jacobian (e + g v) x (f + g u) has the sign
// it has at the centre. The two equations share their discriminant.
void bilinearInverse(const Pt2 c[4], const Pt2& p, double& u, double& v)
{
    const double ex = c[1].x - c[0].x, ey = c[1].y - c[0].y;
    const double fx = c[3].x - c[0].x, fy = c[3].y - c[0].y;
    const double gx = c[0].x - c[1].x + c[2].x - c[3].x;
    const double gy = c[0].y - c[1].y + c[2].y - c[3].y;
    const double qx = p.x - c[0].x, qy = p.y - c[0].y;
    const double ef = cross2d(ex, ey, fx, fy);
    const double gq = cross2d(gx, gy, qx, qy);
    const double s = cross2d(ex + 0.5 * gx, ey + 0.5 * gy, fx + 0.5 * gx, fy + 0.5 * gy) < 0.0 ? -1.0 : 1.0;
    v = principalRoot(-cross2d(gx, gy, fx, fy), gq - ef, cross2d(ex, ey, qx, qy), -s);
    u = principalRoot(-cross2d(gx, gy, ex, ey), gq + ef, cross2d(fx, fy, qx, qy), s);
}

} // namespace

bool isNanNumber(float value)
{
    return QString::number(value, 'g', 6).contains(QLatin1String("nan"), Qt::CaseInsensitive);
}

bool segmentIntersectsRect(const float a[2], const float b[2],
                           const float rectMin[2], const float rectMax[2])
{
    const float x0 = rectMin[0], y0 = rectMin[1], x1 = rectMax[0], y1 = rectMax[1];
    auto outcode = [&](const float* q) {
        int code = 0;
        if (q[0] < x0) code |= 1;
        if (q[0] > x1) code |= 2;
        if (q[1] < y0) code |= 4;
        if (q[1] > y1) code |= 8;
        return code;
    };
    const int ca = outcode(a);
    const int cb = outcode(b);
    if (ca == 0 || cb == 0)
        return true;
    if (ca & cb)
        return false;
    const float h = b[1] - a[1];
    const float g = b[0] - a[0];
    if (std::fabs(h) > 1e-7f) {
        const float xt = a[0] + (y1 - a[1]) * g / h;
        if (xt >= x0 && xt <= x1)
            return true;
        const float xb = a[0] + (y0 - a[1]) * g / h;
        if (xb >= x0 && xb <= x1)
            return true;
    }
    if (!(std::fabs(g) > 1e-7f))
        return false;
    const float yr = a[1] + (x1 - a[0]) * h / g;
    if (yr >= y0 && yr <= y1)
        return true;
    const float yl = a[1] + (x0 - a[0]) * h / g;
    return yl >= y0 && yl <= y1;
}

float pointLineDistance2d(const kyV3d& p, const kyV3d& a, const kyV3d& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float px = p.x - a.x;
    const float py = p.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0.0f)
        return std::sqrt(px * px + py * py);
    return std::fabs(cross2(dx, dy, px, py)) / len;
}

bool isPointInsideQuad(const kyV3d& p, const kyV3d& c0, const kyV3d& c1,
                       const kyV3d& c2, const kyV3d& c3)
{
    const kyV3d e = c1 - c0;
    if (e.squaredLength() < 1e-5f)
        return false;
    const kyV3d n = e.unit().cross(c2 - c1).unit();
    const bool s0 = truncatedNonNegative((p - c0).dot((c1 - c0).cross(n)));
    const bool s1 = truncatedNonNegative((p - c1).dot((c2 - c1).cross(n)));
    const bool s2 = truncatedNonNegative((p - c2).dot((c3 - c2).cross(n)));
    const bool s3 = truncatedNonNegative((p - c3).dot((c0 - c3).cross(n)));
    return s0 == s1 && s1 == s2 && s2 == s3;
}

bool isPointOverTriangle(const kyV3d& p, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                         double tolerance)
{
    kyV3d q;
    float dist = 0.0f;
    p.projectOntoPlane(a, b, c, q, dist);
    const kyV3d A = a - q;
    const kyV3d B = b - q;
    const kyV3d C = c - q;
    const kyV3d X = A.cross(B);
    const kyV3d Y = B.cross(C);
    const kyV3d Z = C.cross(A);
    if (double(Y.dot(X)) < -tolerance)
        return false;
    if (double(Z.dot(Y)) < -tolerance)
        return false;
    if (double(Z.dot(X)) < -tolerance)
        return false;
    return true;
}

bool isPointInQuad2d(const float p[2], const float quad[8], float tolerance)
{
    if (tolerance <= 0.0f) {
        const float d02 = std::hypot(quad[0] - quad[4], quad[1] - quad[5]);
        const float d13 = std::hypot(quad[2] - quad[6], quad[3] - quad[7]);
        const float mx = 0.25f * (quad[0] + quad[2] + quad[4] + quad[6]);
        const float my = 0.25f * (quad[1] + quad[3] + quad[5] + quad[7]);
        float m = std::sqrt(mx * mx + my * my);
        // A quadrangle centred on the origin would get an infinite tolerance
        // and accept every point: measure it against its own size there.
        if (!(m > 0.0f))
            m = 1.0f;
        tolerance = std::min(d02, d13) / m * 1e-5f;
    }
    float s[4];
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        const float ux = quad[2 * k] - quad[2 * j];
        const float uy = quad[2 * k + 1] - quad[2 * j + 1];
        s[k] = cross2(ux, uy, p[0] - quad[2 * j], p[1] - quad[2 * j + 1]);
    }
    const bool allPos = s[0] >= -tolerance && s[1] >= -tolerance && s[2] >= -tolerance &&
                        s[3] >= -tolerance;
    const bool allNeg = s[0] <= tolerance && s[1] <= tolerance && s[2] <= tolerance &&
                        s[3] <= tolerance;
    return allPos || allNeg;
}

bool quadLocalCoords(const kyV3d quad[4], const kyV3d& p, float& u, float& v)
{
    // The frame of the corner c0: N normal to c0 c3 and c0 c1, t along c0 c3
    // and S = t x N. Corners and point are taken relative to c0 and projected
    // along N onto the plane (S, t).
    const Vec3 a = relative(quad[3], quad[0]);
    const Vec3 b = relative(quad[1], quad[0]);
    Vec3 n = a.cross(b);
    // Where c0 c1 and c0 c3 are (nearly) parallel, the normal of the diagonals.
    if (!(n.length() > 1e-6 * a.length() * b.length()))
        n = relative(quad[3], quad[1]).cross(relative(quad[2], quad[0]));
    const double nLength = n.length();
    if (!(nLength > 0.0)) {
        // All four corners on one line: no (u, v) to give.
        u = 0.0f;
        v = 0.0f;
        return false;
    }
    n = n * (1.0 / nLength);
    Vec3 t = a - n * n.dot(a);
    if (!(t.length() > 0.0))
        t = b - n * n.dot(b);
    t = t * (1.0 / t.length());
    const Vec3 S = t.cross(n);
    auto local = [&](const kyV3d& q) {
        const Vec3 d = relative(q, quad[0]);
        return Pt2{d.dot(S), d.dot(t)};
    };
    const Pt2 c2[4] = {{0.0, 0.0}, local(quad[1]), local(quad[2]), local(quad[3])};
    const Pt2 p2 = local(p);

    if (quadCornerCoords(c2, p2, u, v))
        return true;
    if (quadEdgeCoords(c2, p2, u, v))
        return true;
    double du = 0.0, dv = 0.0;
    bilinearInverse(c2, p2, du, dv);
    u = float(du);
    v = float(dv);
    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
}

bool interpolateInQuadXY(const kyV3d& p, const kyV3d& c0, const kyV3d& c1, const kyV3d& c2,
                         const kyV3d& c3, const float values[4], float& value)
{
    const kyV3d* c[3] = {&c1, &c2, &c3};
    float a[3][3];
    float r[3];
    for (int k = 0; k < 3; ++k) {
        const float X = c[k]->x - c0.x;
        const float Y = c[k]->y - c0.y;
        a[k][0] = X;
        a[k][1] = Y;
        a[k][2] = X * Y;
        r[k] = values[k + 1] - values[0];
    }
    auto det3 = [](const float m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const float det = det3(a);
    if (!(std::fabs(det) >= 1e-5f))
        return false;
    float coef[3];
    for (int col = 0; col < 3; ++col) {
        float m[3][3];
        for (int row = 0; row < 3; ++row)
            for (int j = 0; j < 3; ++j)
                m[row][j] = (j == col) ? r[row] : a[row][j];
        coef[col] = det3(m) / det;
    }
    const float X = p.x - c0.x;
    const float Y = p.y - c0.y;
    value = values[0] + coef[0] * X + coef[1] * Y + coef[2] * X * Y;
    return true;
}

void triangleFrame(const kyV3d& a, const kyV3d& b, const kyV3d& c, float frame[9])
{
    const kyV3d u = (b - a).unit();
    const kyV3d n = u.cross(c - a).unit();
    const kyV3d m = n.cross(u);
    const kyV3d* cols[3] = {&m, &n, &u};
    for (int col = 0; col < 3; ++col) {
        frame[0 * 3 + col] = cols[col]->x;
        frame[1 * 3 + col] = cols[col]->y;
        frame[2 * 3 + col] = cols[col]->z;
    }
}

kyV3d& pointFromSpherical(kyV3d& point, const kyV3d& a, const kyV3d& b, const kyV3d& c,
                          float r, float theta, float phi)
{
    const float pi = 3.1415927f;
    const float th = theta * pi / 180.0f;
    const float ph = phi * pi / 180.0f;
    float f[9];
    triangleFrame(a, b, c, f);
    const kyV3d m(f[0], f[3], f[6]);
    const kyV3d n(f[1], f[4], f[7]);
    const kyV3d u(f[2], f[5], f[8]);
    const float st = std::sin(th);
    point = a + m * (r * st * std::cos(ph)) + n * (r * st * std::sin(ph)) + u * (r * std::cos(th));
    return point;
}

void makeFrame3d(kyFrame3d& frame, const kyV3d& o, const kyV3d& a, const kyV3d& b)
{
    frame.o = o;
    frame.u = a - o;
    frame.u.normalize();
    frame.n = (b - o).cross(frame.u);
    frame.n.normalize();
    frame.w = frame.u.cross(frame.n);
}
