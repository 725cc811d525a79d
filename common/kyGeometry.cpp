#include "common/kyGeometry.h"

#include "common/kyFrame3d.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace {

struct Pt2 {
    float x;
    float y;
};

float cross2(float ux, float uy, float vx, float vy)
{
    return ux * vy - uy * vx;
}

// Sign of a value truncated toward zero: values above -1 count as non-negative.
bool truncatedNonNegative(float s)
{
    return std::trunc(s) >= 0.0f;
}

// Corner snap: the corner's (u, v) when p lies within 0.01 of its nearest corner.
bool quadCornerCoords(const Pt2 c[4], const Pt2& p, float& u, float& v)
{
    static const float cu[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float cv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int best = 0;
    float bestDist = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float dx = p.x - c[k].x;
        const float dy = p.y - c[k].y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (k == 0 || d < bestDist) {
            bestDist = d;
            best = k;
        }
    }
    if (!(bestDist <= 0.01f))
        return false;
    u = cu[best];
    v = cv[best];
    return true;
}

// Edge snap: (u, v) along the nearest edge when p lies within 0.002 of its line.
bool quadEdgeCoords(const Pt2 c[4], const Pt2& p, float& u, float& v)
{
    int best = -1;
    float bestDist = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const Pt2& a = c[k];
        const Pt2& b = c[(k + 1) % 4];
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float len = std::sqrt(ex * ex + ey * ey);
        if (len == 0.0f)
            return false;
        const float d = std::fabs(cross2(ex, ey, p.x - a.x, p.y - a.y)) / len;
        if (best < 0 || d < bestDist) {
            bestDist = d;
            best = k;
        }
    }
    if (!(bestDist <= 0.002f))
        return false;
    // Parameter of p along the segment from 'from' to 'to'.
    auto along = [&p](const Pt2& from, const Pt2& to) {
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        float t = std::fabs(dx) > std::fabs(dy) ? (p.x - from.x) / dx : (p.y - from.y) / dy;
        if (t < 0.0f) t = 0.0f;
        if (t > 1.0f) t = 1.0f;
        return t;
    };
    switch (best) {
    case 0: u = along(c[0], c[1]); v = 0.0f; break;
    case 1: u = 1.0f; v = along(c[1], c[2]); break;
    case 2: u = along(c[3], c[2]); v = 1.0f; break;
    default: u = 0.0f; v = along(c[0], c[3]); break;
    }
    return true;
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
    const kyV3d t = (quad[3] - quad[0]).unit();
    const kyV3d N = t.cross(quad[1] - quad[0]).unit();
    const kyV3d S = t.cross(N).unit();
    auto local = [&](const kyV3d& q) { return kyV3d(q.dot(S), q.dot(t), q.dot(N)); };
    const kyV3d lc[4] = {local(quad[0]), local(quad[1]), local(quad[2]), local(quad[3])};
    const kyV3d lp = local(p);
    const Pt2 c2[4] = {{lc[0].x, lc[0].y}, {lc[1].x, lc[1].y}, {lc[2].x, lc[2].y},
                       {lc[3].x, lc[3].y}};
    const Pt2 p2 = {lp.x, lp.y};

    if (quadCornerCoords(c2, p2, u, v))
        return true;
    if (quadEdgeCoords(c2, p2, u, v))
        return true;

    // Brackets from the distances of p to the lines of the edges c0 c1 and c0 c3.
    const kyV3d w = lc[1] - lc[0];
    const kyV3d e = w.cross(N).unit();
    const float s0 = (lp - lc[0]).dot(e) / w.length();
    float vLow = 0.0f, vHigh = 1.0f;
    if (s0 < 0.0f) vLow = 1.5f * s0;
    if (s0 > 1.0f) vHigh = 1.5f * s0;
    const kyV3d w2 = lc[3] - lc[0];
    const kyV3d e2 = w2.cross(N).unit();
    const float s1 = (lc[0] - lp).dot(e2) / w2.length();
    float uLow = 0.0f, uHigh = 1.0f;
    if (s1 < 0.0f) uLow = 1.5f * s1;
    if (s1 > 1.0f) uHigh = 1.5f * s1;

    // f(s) = cross(F - E, p - E) for E, F on the two opposite edges at s.
    auto lerp = [](const Pt2& a, const Pt2& b, float s) {
        return Pt2{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
    };
    auto sideValue = [&](const Pt2& E, const Pt2& F) {
        return cross2(F.x - E.x, F.y - E.y, p2.x - E.x, p2.y - E.y);
    };
    // Reads the parameter of p along E F; returns the residual in the other coordinate.
    auto alongEF = [&](const Pt2& E, const Pt2& F, float& s) {
        const float dx = F.x - E.x;
        const float dy = F.y - E.y;
        if (std::fabs(dx) > std::fabs(dy)) {
            s = (p2.x - E.x) / dx;
            return E.y + s * dy - p2.y;
        }
        s = (p2.y - E.y) / dy;
        return E.x + s * dx - p2.x;
    };

    bool stepped = false;
    float ru = s1, rv = s0;

    // Bisection on u: E on c0 c1, F on c3 c2.
    {
        float lo = uLow, hi = uHigh;
        const float fHigh0 = sideValue(lerp(c2[0], c2[1], hi), lerp(c2[3], c2[2], hi));
        const float fLow0 = sideValue(lerp(c2[0], c2[1], lo), lerp(c2[3], c2[2], lo));
        if (fLow0 * fHigh0 < 0.0f) {
            for (int i = 0; i < 32; ++i) {
                const float mid = 0.5f * (lo + hi);
                const Pt2 E = lerp(c2[0], c2[1], mid);
                const Pt2 F = lerp(c2[3], c2[2], mid);
                const float fMid = sideValue(E, F);
                const float fHigh = sideValue(lerp(c2[0], c2[1], hi), lerp(c2[3], c2[2], hi));
                if (fMid * fHigh < 0.0f)
                    lo = mid;
                else
                    hi = mid;
                float s = 0.0f;
                const float residual = alongEF(E, F, s);
                stepped = true;
                ru = mid;
                rv = s;
                if (std::fabs(residual) < 1e-5f) {
                    u = ru;
                    v = rv;
                    return u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f;
                }
            }
        }
    }
    // Bisection on v: E on c0 c3, F on c1 c2.
    {
        float lo = vLow, hi = vHigh;
        const float fHigh0 = sideValue(lerp(c2[0], c2[3], hi), lerp(c2[1], c2[2], hi));
        const float fLow0 = sideValue(lerp(c2[0], c2[3], lo), lerp(c2[1], c2[2], lo));
        if (fLow0 * fHigh0 < 0.0f) {
            for (int i = 0; i < 32; ++i) {
                const float mid = 0.5f * (lo + hi);
                const Pt2 E = lerp(c2[0], c2[3], mid);
                const Pt2 F = lerp(c2[1], c2[2], mid);
                const float fMid = sideValue(E, F);
                const float fHigh = sideValue(lerp(c2[0], c2[3], hi), lerp(c2[1], c2[2], hi));
                if (fMid * fHigh < 0.0f)
                    lo = mid;
                else
                    hi = mid;
                float s = 0.0f;
                const float residual = alongEF(E, F, s);
                stepped = true;
                rv = mid;
                ru = s;
                if (std::fabs(residual) < 1e-5f)
                    break;
            }
        }
    }
    if (!stepped) {
        ru = s1;
        rv = s0;
    }
    u = ru;
    v = rv;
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
