#include "common/kyBox3d.h"
#include "common/kyFrame3d.h"
#include "common/kyGeometry.h"
#include "common/kyV3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectNear(const kyV3d& a, const kyV3d& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

kyV3d bilinear(const kyV3d q[4], float u, float v)
{
    return q[0] * ((1 - u) * (1 - v)) + q[1] * (u * (1 - v)) + q[2] * (u * v) + q[3] * ((1 - u) * v);
}

} // namespace

TEST(Geometry, VectorBasics)
{
    kyV3d v(3, 0, 4);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    expectNear(v, kyV3d(0.6f, 0, 0.8f));
    kyV3d zero;
    EXPECT_EQ(zero.normalize(), 0.0f);
    EXPECT_EQ(zero, kyV3d());
    EXPECT_FLOAT_EQ(kyV3d(1, 0, 0).angleTo(kyV3d()), float(M_PI / 2));
    EXPECT_FLOAT_EQ(kyV3d(1, 0, 0).angleTo(kyV3d(0, 2, 0)), float(M_PI / 2));
    EXPECT_NEAR(kyV3d(1, 0, 0).angleTo(kyV3d(-3, 0, 0)), float(M_PI), 1e-6f);

    kyBox3d box;
    box.makeEmpty();
    EXPECT_FALSE(box.isValid());
    box.extend(kyV3d(1, -2, 3));
    box.extend(kyV3d(-1, 5, 3));
    EXPECT_EQ(box.min, kyV3d(-1, -2, 3));
    EXPECT_EQ(box.max, kyV3d(1, 5, 3));
}

TEST(Geometry, NanText)
{
    EXPECT_TRUE(isNanNumber(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(isNanNumber(-std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(isNanNumber(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(isNanNumber(-std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(isNanNumber(1.5f));
}

TEST(Geometry, SegmentAgainstRectangle)
{
    const float lo[2] = {0, 0};
    const float hi[2] = {2, 1};
    const struct {
        float a[2], b[2];
        bool hit;
    } cases[] = {
        {{1, 0.5f}, {10, 10}, true},   // one end inside
        {{-1, 0.5f}, {3, 0.5f}, true},  // crosses left to right
        {{1, -1}, {1, 2}, true},        // vertical through
        {{-1, -1}, {-1, 5}, false},     // left of it
        {{-1, 0.5f}, {-0.5f, 3}, false},
        {{-1, 0.5f}, {0.5f, 2}, false}, // no shared outcode bit, passes the corner
        {{-0.5f, 0.5f}, {1, 1.2f}, true}, // no shared outcode bit, cuts the corner
        {{3, 0.5f}, {5, 0.5f}, false},  // both right
        {{2, 1}, {5, 5}, true},         // end on the corner counts as inside
    };
    for (const auto& c : cases)
        EXPECT_EQ(segmentIntersectsRect(c.a, c.b, lo, hi), c.hit)
            << c.a[0] << "," << c.a[1] << " -> " << c.b[0] << "," << c.b[1];
}

TEST(Geometry, PointLineDistanceAndPlaneProjection)
{
    EXPECT_FLOAT_EQ(pointLineDistance2d(kyV3d(0, 3, 9), kyV3d(-1, 0, 0), kyV3d(5, 0, 7)), 3.0f);
    EXPECT_FLOAT_EQ(pointLineDistance2d(kyV3d(3, 4, 1), kyV3d(0, 0, 0), kyV3d(0, 0, 5)), 5.0f);

    kyV3d q;
    float s = 0;
    EXPECT_TRUE(kyV3d(1, 2, 3).projectOntoPlane(kyV3d(0, 0, 1), kyV3d(1, 0, 1), kyV3d(0, 1, 1), q, s));
    EXPECT_FLOAT_EQ(s, 2.0f);
    expectNear(q, kyV3d(1, 2, 1));
    EXPECT_FALSE(kyV3d(1, 2, -3).projectOntoPlane(kyV3d(0, 0, 1), kyV3d(1, 0, 1), kyV3d(0, 1, 1), q, s));
    EXPECT_FLOAT_EQ(s, -4.0f);
}

TEST(Geometry, PointInsideQuadTruncatesEdgeValues)
{
    // Edge values are negative inside for either corner order; near the edge
    // x = 0 the value is -10 x.
    const kyV3d c0(0, 0, 0), c1(0, 10, 0), c2(10, 10, 0), c3(10, 0, 0);
    EXPECT_TRUE(isPointInsideQuad(kyV3d(5, 5, 0), c0, c1, c2, c3));
    EXPECT_TRUE(isPointInsideQuad(kyV3d(5, 5, 0), c0, c3, c2, c1));
    EXPECT_FALSE(isPointInsideQuad(kyV3d(15, 5, 0), c0, c1, c2, c3));
    EXPECT_FALSE(isPointInsideQuad(kyV3d(-0.05f, 5, 0), c0, c1, c2, c3)); // +0.5
    // -0.5 truncates to 0 and counts as non-negative, against three negatives.
    EXPECT_FALSE(isPointInsideQuad(kyV3d(0.05f, 5, 0), c0, c1, c2, c3));
    EXPECT_TRUE(isPointInsideQuad(kyV3d(0.15f, 5, 0), c0, c1, c2, c3)); // -1.5
    // A degenerate first edge.
    EXPECT_FALSE(isPointInsideQuad(kyV3d(0, 0, 0), c0, kyV3d(0.001f, 0, 0), c2, c3));

    // isInQuad: within the tolerance of an edge, or inside.
    const kyV3d p(-0.5f, 5, 0);
    EXPECT_FALSE(p.isInQuad(c0, c1, c2, c3, 0.01f));
    EXPECT_TRUE(p.isInQuad(c0, c1, c2, c3, 0.1f));
    EXPECT_TRUE(kyV3d(5, 5, 0).isInQuad(c0, c1, c2, c3, 0.0f));
}

TEST(Geometry, PointOverTriangleOnItsBoundary)
{
    const kyV3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const struct {
        kyV3d p;
        double tol;
        bool over;
    } cases[] = {
        {{0.2f, 0.2f, 5}, 0.0, true},
        {{0.5f, 0.0f, -2}, 0.0, true},  // on an edge
        {{0.0f, 0.0f, 1}, 0.0, true},   // on a corner
        {{0.5f, 0.5f, 1}, 0.0, true},   // on the hypotenuse
        {{0.5f, -0.1f, 0}, 0.0, false},
        {{0.5f, -0.1f, 0}, 0.1, true},  // within the tolerance
        {{2.0f, 2.0f, 0}, 0.0, false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(isPointOverTriangle(t.p, a, b, c, t.tol), t.over) << t.p.x << "," << t.p.y;
}

TEST(Geometry, PointInQuad2dEitherOrientation)
{
    const float ccw[8] = {0, 0, 2, 0, 2, 1, 0, 1};
    const float cw[8] = {0, 0, 0, 1, 2, 1, 2, 0};
    const struct {
        float p[2];
        bool inside;
    } cases[] = {
        {{1, 0.5f}, true}, {{0, 0}, true}, {{2, 0.5f}, true}, {{1, 1}, true},
        {{2.1f, 0.5f}, false}, {{1, -0.01f}, false}, {{-5, -5}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPointInQuad2d(c.p, ccw, 0.0f), c.inside) << c.p[0] << "," << c.p[1];
        EXPECT_EQ(isPointInQuad2d(c.p, cw, 0.0f), c.inside) << c.p[0] << "," << c.p[1];
    }
    // A given tolerance widens the test.
    const float near[2] = {1, -0.01f};
    EXPECT_TRUE(isPointInQuad2d(near, ccw, 0.05f));
    // A quadrangle centred on the origin keeps a finite tolerance.
    const float centred[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    const float far[2] = {5, 0};
    EXPECT_FALSE(isPointInQuad2d(far, centred, 0.0f));
}

TEST(Geometry, RayTriangleOnBoundaries)
{
    const kyV3d a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    kyV3d hit;
    float t = 0;
    const struct {
        kyV3d o, d;
        bool cull, hit;
        float t;
    } cases[] = {
        {{0.2f, 0.2f, 1}, {0, 0, -1}, true, true, 1.0f},
        {{0.5f, 0.0f, 2}, {0, 0, -1}, true, true, 2.0f},     // on an edge
        {{0.0f, 0.0f, 1}, {0, 0, -2}, true, true, 0.5f},     // on a corner
        {{0.5f, 0.5f, 1}, {0, 0, -1}, true, true, 1.0f},     // on the hypotenuse
        {{0.5f, -0.001f, 1}, {0, 0, -1}, true, false, 0},    // just outside
        {{0.2f, 0.2f, -1}, {0, 0, 1}, true, false, 0},       // back face culled
        {{0.2f, 0.2f, -1}, {0, 0, 1}, false, true, 1.0f},    // back face kept
        {{0.2f, 0.2f, 1}, {0, 0, 1}, false, false, 0},       // hit behind the origin
        {{0.2f, 0.2f, 0}, {0, 0, 1}, false, false, 0},       // t = 0
        {{0.2f, 0.2f, 1}, {1, 0, 0}, false, false, 0},       // parallel
        {{0.2f, 0.2f, 1}, {1, 0, -5e-7f}, false, false, 0},  // |n . d| < 1e-6
    };
    for (const auto& k : cases) {
        t = -1;
        EXPECT_EQ(k.o.intersectRayTriangle(k.d, a, b, c, hit, t, k.cull), k.hit)
            << k.o.x << "," << k.o.y << "," << k.o.z;
        if (k.hit) {
            EXPECT_FLOAT_EQ(t, k.t);
            expectNear(hit, k.o + k.d * k.t);
        }
    }
}

TEST(Geometry, QuadLocalCoordinatesSnapsAndInverse)
{
    const kyV3d sq[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    float u = -1, v = -1;
    EXPECT_TRUE(quadLocalCoords(sq, kyV3d(0, 0, 0), u, v));
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(quadLocalCoords(sq, kyV3d(2.005f, 1.995f, 0), u, v));
    EXPECT_EQ(u, 1.0f);
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(quadLocalCoords(sq, kyV3d(1, 2, 0), u, v)); // halfway along c2 c3
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_TRUE(quadLocalCoords(sq, kyV3d(0, 0.5f, 0), u, v)); // on c3 c0
    EXPECT_FLOAT_EQ(u, 0.0f);
    EXPECT_FLOAT_EQ(v, 0.25f);

    // A skewed, tilted quadrangle: interior points map back to their (u, v).
    const kyV3d q[4] = {{1, 1, 0}, {4, 1.5f, 0.5f}, {4.5f, 4, 1}, {0.5f, 3.5f, 0.2f}};
    for (float uu : {0.1f, 0.37f, 0.5f, 0.81f})
        for (float vv : {0.15f, 0.5f, 0.66f, 0.9f}) {
            // Project onto the plane of c0, c1, c3 used by the local frame.
            const kyV3d p = bilinear(q, uu, vv);
            const kyV3d t = (q[3] - q[0]).unit();
            const kyV3d n = t.cross(q[1] - q[0]).unit();
            const kyV3d onPlane = p - n * (p - q[0]).dot(n);
            kyV3d qp[4];
            for (int k = 0; k < 4; ++k)
                qp[k] = q[k] - n * (q[k] - q[0]).dot(n);
            EXPECT_TRUE(quadLocalCoords(qp, onPlane, u, v)) << uu << "," << vv;
            EXPECT_NEAR(u, uu, 2e-4f);
            EXPECT_NEAR(v, vv, 2e-4f);
        }
    // Outside: false, and the outputs are still written.
    u = v = 99;
    EXPECT_FALSE(quadLocalCoords(sq, kyV3d(3, 1, 0), u, v));
    EXPECT_NEAR(u, 1.5f, 1e-3f);
    EXPECT_NEAR(v, 0.5f, 1e-3f);
}

// Points around a rectangle, a skewed quadrangle in a tilted plane and a
// warped quadrangle, inside, beside an edge and beyond a corner: each is the
// surface point at a known (u, v), moved along the normal of c0 c1 and c0 c3
// (the direction the local coordinates project along), so that (u, v) is the
// exact inverse of the bilinear map, and "inside" holds exactly when both lie
// in [0, 1].
TEST(Geometry, QuadLocalCoordinatesAreTheBilinearInverseAroundTheQuadrangle)
{
    // A plane quadrangle that is no parallelogram, in a tilted plane.
    const kyV3d o(100, -20, 30), e1(0.8f, 0, 0.6f), e2(-0.36f, 0.8f, 0.48f);
    auto tilted = [&](float x, float y) { return o + e1 * x + e2 * y; };
    struct Quad {
        const char* name;
        kyV3d c[4];
    };
    const Quad quads[] = {
        {"rectangle", {{0, 45, 0}, {60, 45, 0}, {60, 90, 0}, {0, 90, 0}}},
        {"skewed", {tilted(0, 0), tilted(50, 4), tilted(58, 41), tilted(-6, 33)}},
        {"warped", {{0, 0, 0}, {40, 3, 2}, {46, 38, -6}, {-4, 35, 3}}},
    };
    struct Region {
        const char* name;
        float uv[6][2];
    };
    const Region regions[] = {
        {"inside", {{0.5f, 0.5f}, {0.13f, 0.87f}, {0.91f, 0.08f}, {0.37f, 0.62f}, {0.02f, 0.5f}, {0.6f, 0.985f}}},
        {"beside an edge", {{-0.2f, 0.4f}, {1.15f, 0.7f}, {0.6f, -0.1f}, {0.3f, 1.25f}, {-0.03f, 0.9f}, {0.5f, 1.01f}}},
        // Two of them on the line of an edge, beyond its end.
        {"beyond a corner", {{-0.022f, -0.054f}, {1.3f, 1.2f}, {-0.25f, 1.1f}, {1.05f, -0.4f}, {-0.2f, 0}, {1.2f, 1}}},
    };
    for (const Quad& q : quads) {
        const kyV3d n = (q.c[3] - q.c[0]).cross(q.c[1] - q.c[0]).unit();
        for (const Region& r : regions)
            for (const auto& uv : r.uv)
                for (float h : {0.0f, 0.864f, -2.5f}) {
                    const kyV3d p = bilinear(q.c, uv[0], uv[1]) + n * h;
                    const bool inside = uv[0] >= 0 && uv[0] <= 1 && uv[1] >= 0 && uv[1] <= 1;
                    float u = 99, v = 99;
                    EXPECT_EQ(quadLocalCoords(q.c, p, u, v), inside)
                        << q.name << ", " << r.name << ": " << uv[0] << ", " << uv[1] << " at " << h;
                    EXPECT_NEAR(u, uv[0], 2e-5f) << q.name << ", " << r.name << ": " << uv[0] << ", " << uv[1];
                    EXPECT_NEAR(v, uv[1], 2e-5f) << q.name << ", " << r.name << ": " << uv[0] << ", " << uv[1];
                }
        // Far away, beyond where the map folds: still numbers, and outside.
        for (const kyV3d& far : {kyV3d(1e4f, -3e3f, 50), kyV3d(-2e3f, 5e3f, -7), kyV3d(30, 1e5f, 0)}) {
            float u = 0, v = 0;
            EXPECT_FALSE(quadLocalCoords(q.c, far, u, v)) << q.name;
            EXPECT_TRUE(std::isfinite(u) && std::isfinite(v)) << q.name;
        }
    }
    // A point just beyond a corner of a rectangle, off its plane.
    float u = 0, v = 0;
    EXPECT_FALSE(quadLocalCoords(quads[0].c, kyV3d(-1.3223f, 42.5717f, -0.8640f), u, v));
    EXPECT_NEAR(u, -1.3223f / 60, 1e-6f);
    EXPECT_NEAR(v, (42.5717f - 45) / 45, 1e-6f);
}

TEST(Geometry, BilinearInterpolationInXY)
{
    const kyV3d c0(0, 0, 9), c1(2, 0, 9), c2(2, 1, 9), c3(0, 1, 9);
    // f = 1 + 2x - y + 0.5xy reproduced exactly.
    auto f = [](float x, float y) { return 1 + 2 * x - y + 0.5f * x * y; };
    const float w[4] = {f(0, 0), f(2, 0), f(2, 1), f(0, 1)};
    float value = 0;
    ASSERT_TRUE(interpolateInQuadXY(kyV3d(1.5f, 0.25f, -3), c0, c1, c2, c3, w, value));
    EXPECT_FLOAT_EQ(value, f(1.5f, 0.25f));
    // Collinear corners: no solution, value untouched.
    value = 42;
    EXPECT_FALSE(interpolateInQuadXY(kyV3d(1, 0, 0), c0, c1, kyV3d(3, 0, 0), kyV3d(4, 0, 0), w, value));
    EXPECT_EQ(value, 42.0f);
}

TEST(Geometry, FramesOfTrianglesAndPoints)
{
    float f[9];
    triangleFrame(kyV3d(1, 1, 1), kyV3d(3, 1, 1), kyV3d(1, 5, 1), f);
    // Columns m, n, u: u = x, n = z, m = n x u = y.
    const float expected[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(f[i], expected[i]) << i;
    kyV3d p;
    pointFromSpherical(p, kyV3d(1, 1, 1), kyV3d(3, 1, 1), kyV3d(1, 5, 1), 2.0f, 0.0f, 0.0f);
    expectNear(p, kyV3d(3, 1, 1));
    pointFromSpherical(p, kyV3d(1, 1, 1), kyV3d(3, 1, 1), kyV3d(1, 5, 1), 2.0f, 90.0f, 90.0f);
    expectNear(p, kyV3d(1, 1, 3));

    kyFrame3d fr;
    makeFrame3d(fr, kyV3d(1, 0, 0), kyV3d(3, 0, 0), kyV3d(1, 4, 0));
    expectNear(fr.o, kyV3d(1, 0, 0));
    expectNear(fr.u, kyV3d(1, 0, 0));
    expectNear(fr.n, kyV3d(0, 0, -1));
    expectNear(fr.w, kyV3d(0, 1, 0));
    makeFrame3d(fr, kyV3d(0, 0, 0), kyV3d(0, 0, 0), kyV3d(1, 0, 0));
    expectNear(fr.u, kyV3d());
    expectNear(fr.n, kyV3d());
}
