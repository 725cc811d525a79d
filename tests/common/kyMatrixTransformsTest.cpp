/*
 * Checks the matrix helpers against values worked out by hand, products that must give the
 * identity, and direct enumeration. Matrices are stored by columns, so m[12] to m[14] hold the
 * translation and m[3], m[7], m[11] and m[15] the bottom row; the expected arrays are written in
 * that order. Operations that can fail return false and must leave their output as it was, which
 * the tests show by planting a marker value beforehand. The last test needs an OpenGL context and
 * is skipped where none can be made.
 */
#include "common/kyBox3dDouble.h"
#include "common/kyMatrix4x4.h"
#include "common/kyMatrix4x4Double.h"
#include "common/kyMatrixTransforms.h"
#include "common/kyV3d.h"
#include "common/kyV3dDouble.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Serves the float and the double matrix alike; the tolerance is given per call because their
// rounding differs by many orders of magnitude.
template <typename M>
void expectMatrixNear(const M& a, const double expected[16], double tol)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], expected[i], tol) << "element " << i;
}

// An invertible matrix without symmetry. Its bottom row is 0.5, 0, 1, 1, so it is not affine, and
// the box test has to reset that row before using it.
kyMatrix4x4Double sample()
{
    kyMatrix4x4Double a;
    const double v[16] = {2, 1, 0, 0.5, -1, 3, 1, 0, 0.25, 0, 4, 1, 5, -2, 1, 1};
    for (int i = 0; i < 16; ++i)
        a.m[i] = v[i];
    return a;
}

} // namespace

TEST(MatrixTransforms, ProductsInColumnMajorLayout)
{
    kyMatrix4x4 a, b, out;
    for (int i = 0; i < 16; ++i) {
        a.m[i] = float(i + 1);
        b.m[i] = float(16 - i);
    }
    multiplyMatrix4x4(out, a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.at(r, k) * b.at(k, c);
            // All entries are small whole numbers, which float holds exactly, so the sums must
            // match exactly. Element (0, 0) is 1*16 + 5*15 + 9*14 + 13*13 = 386.
            EXPECT_EQ(out.at(r, c), sum);
        }
    kyMatrix4x4 self = a;
    // The result is self * b, with b on the right, so it must equal the a * b computed above.
    self.multiply(b); // aliasing the output with an input
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(self.m[i], out.m[i]);
    kyMatrix4x4 copy;
    copyMatrix4x4(copy, out);
    EXPECT_EQ(copy.m[7], out.m[7]);
}

TEST(MatrixTransforms, InversesAndSingularMatrices)
{
    const kyMatrix4x4Double a = sample();
    kyMatrix4x4Double inv;
    ASSERT_TRUE(invertMatrix4x4Double(inv, a));
    kyMatrix4x4Double prod = a;
    prod.multiply(inv);
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(prod, id, 1e-13);

    kyMatrix4x4 af, invf;
    for (int i = 0; i < 16; ++i)
        af.m[i] = float(a.m[i]);
    EXPECT_NEAR(af.determinant(), a.determinant(), 1e-4);
    ASSERT_TRUE(invertMatrix4x4(invf, af));
    af.multiply(invf);
    expectMatrixNear(af, id, 1e-5);

    // A singular matrix (two equal columns) leaves the output as it was.
    kyMatrix4x4 s;
    // The columns become 0..3, 4..7, 0..3, 4..7, so the determinant is exactly 0.
    for (int i = 0; i < 16; ++i)
        s.m[i] = float(i % 8);
    kyMatrix4x4 untouched;
    untouched.m[3] = 7;
    EXPECT_EQ(s.determinant(), 0.0f);
    EXPECT_FALSE(invertMatrix4x4(untouched, s));
    EXPECT_EQ(untouched.m[3], 7.0f);
    // A new matrix is the identity, so m[0] still being 1 shows that the refused inversion wrote
    // nothing here either.
    EXPECT_EQ(untouched.m[0], 1.0f);

    kyMatrix4x4Double tiny, out;
    out.m[1] = 9;
    // The rest of tiny is the identity, so its determinant equals m[0]. 1e-41 is refused and 1e-39
    // is accepted; the limit for a singular matrix lies between them.
    tiny.m[0] = 1e-41;
    EXPECT_FALSE(invertMatrix4x4Double(out, tiny));
    EXPECT_EQ(out.m[1], 9.0);
    tiny.m[0] = 1e-39;
    EXPECT_TRUE(invertMatrix4x4Double(out, tiny));
    EXPECT_DOUBLE_EQ(out.m[0], 1e39);
}

TEST(MatrixTransforms, RotationsNormaliseTheAxis)
{
    kyMatrix4x4 r1, r2;
    // The angle is in radians. The axis has length 2 here and 1 in the next call, and both must
    // give identical elements.
    ASSERT_TRUE(rotationMatrix4x4(r1, float(M_PI / 2), 0, 0, 2));
    ASSERT_TRUE(rotationMatrix4x4(r2, float(M_PI / 2), 0, 0, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r1.m[i], r2.m[i]) << i;
    // x goes to y: column 0 is (0, 1, 0, 0).
    const double expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The float nearest to pi / 2 has a cosine of about -4e-8 and not 0, hence a tolerance instead
    // of equality.
    expectMatrixNear(r1, expected, 1e-7);

    kyMatrix4x4 keep;
    keep.m[12] = 3;
    // An axis of length 5e-5 is too short to give a direction, so the call fails and keep stays
    // unchanged.
    EXPECT_FALSE(rotationMatrix4x4(keep, 1.0f, 0, 5e-5f, 0));
    EXPECT_EQ(keep.m[12], 3.0f);

    kyMatrix4x4Double rd;
    ASSERT_TRUE(rotationMatrix4x4Double(rd, M_PI / 2, 0, 0, 3));
    expectMatrixNear(rd, expected, 1e-15);
    // The double form is tried with its own, far shorter axis of 5e-11.
    EXPECT_FALSE(rotationMatrix4x4Double(rd, 1.0, 0, 0, 5e-11));
}

TEST(MatrixTransforms, LookAtAgainstHandComputed)
{
    kyMatrix4x4 m;
    lookAtMatrix4x4(m, kyV3d(0, 0, 5), kyV3d(0, 0, 0), kyV3d(0, 1, 0));
    // The eye on +z looking at the origin has its axes along the world's, so only the shift by -5
    // in z remains.
    const double front[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    expectMatrixNear(m, front, 1e-7);

    // Looking down -x from (3, 0, 0) with z up: rows s = (0,1,0), v = (0,0,1), f = (1,0,0).
    lookAtMatrix4x4(m, kyV3d(3, 0, 0), kyV3d(0, 0, 0), kyV3d(0, 0, 1));
    const double side[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -3, 1};
    expectMatrixNear(m, side, 1e-7);

    // A general case: the eye maps to the origin and the target onto -z.
    lookAtMatrix4x4(m, kyV3d(1, 2, 3), kyV3d(4, -1, 7), kyV3d(0, 1, 0));
    // Leaves out the division by w, since a look-at matrix has the bottom row 0, 0, 0, 1.
    auto apply = [&m](const kyV3d& p) {
        return kyV3d(m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12],
                     m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
                     m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]);
    };
    const kyV3d e = apply(kyV3d(1, 2, 3));
    const kyV3d t = apply(kyV3d(4, -1, 7));
    EXPECT_NEAR(e.length(), 0.0f, 1e-5f);
    EXPECT_NEAR(t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
    // The target minus the eye is (3, -3, 4), of length sqrt(9 + 9 + 16) = sqrt(34), and the view
    // looks down -z.
    EXPECT_NEAR(t.z, -std::sqrt(34.0f), 1e-5f);
}

TEST(MatrixTransforms, FrameFromDirection)
{
    kyMatrix4x4 f;
    // Along y the up vector becomes x: local x -> (0,0,-1), y -> (1,0,0), z -> -d.
    ASSERT_TRUE(frameMatrixFromDirection(f, kyV3d(1, 2, 3), kyV3d(0, 5, 0)));
    // The columns are the local axes in world coordinates, followed by the origin (1, 2, 3), which
    // is not negated as in a look-at matrix. The direction of length 5 comes out normalised. With
    // y as up vector it would be parallel to up and leave no sideways axis.
    const double alongY[16] = {0, 0, -1, 0, 1, 0, 0, 0, 0, -1, 0, 0, 1, 2, 3, 1};
    expectMatrixNear(f, alongY, 1e-6);

    // Along -z: s = (1,0,0)... local z goes to -d = (0,0,1).
    ASSERT_TRUE(frameMatrixFromDirection(f, kyV3d(0, 0, 0), kyV3d(0, 0, -2)));
    const double alongMinusZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(f, alongMinusZ, 1e-6);
}

TEST(MatrixTransforms, ViewportMatricesAreInverse)
{
    // The viewport is x, y, width, height, with y counted from the bottom of a window 600 high.
    const int vp[4] = {10, 20, 640, 480};
    const int h = 600;
    kyMatrix4x4Double v, iv;
    viewportMatrix(v, vp, h);
    inverseViewportMatrix(iv, vp, h);
    kyMatrix4x4Double prod = v;
    prod.multiply(iv);
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(prod, id, 1e-12);
    // The product is checked in both orders, so each matrix undoes the other.
    prod = iv;
    prod.multiply(v);
    expectMatrixNear(prod, id, 1e-12);

    const struct {
        double x, y, X, Y;
    } cases[] = {{-1, -1, 10, 580}, {1, 1, 650, 100}, {0, 0, 330, 340}};
    for (const auto& c : cases) {
        double X = 0, Y = 0;
        ndcToWindow(c.x, c.y, X, Y, vp, h);
        EXPECT_DOUBLE_EQ(X, c.X);
        EXPECT_DOUBLE_EQ(Y, c.Y);
        kyV3dDouble p(c.x, c.y, 0);
        // transformPoint() changes p in place and returns w, which is 1 for an affine matrix. p
        // then holds window coordinates, which the inverse below takes back.
        EXPECT_EQ(v.transformPoint(p), 1.0);
        EXPECT_DOUBLE_EQ(p.x, c.X);
        EXPECT_DOUBLE_EQ(p.y, c.Y);
        iv.transformPoint(p);
        EXPECT_NEAR(p.x, c.x, 1e-15);
        EXPECT_NEAR(p.y, c.y, 1e-15);
    }
}

TEST(MatrixTransforms, TransformPointDividesByW)
{
    kyMatrix4x4Double persp;
    // With the rest the identity, these two elements make w = -z. The point (2, 4, -2) has w = 2,
    // which is returned, and is divided to (1, 2, -1).
    persp.m[11] = -1;
    persp.m[15] = 0;
    kyV3dDouble p(2, 4, -2);
    EXPECT_EQ(persp.transformPoint(p), 2.0);
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(p.z, -1.0);
}

TEST(MatrixTransforms, BoxTransformBoundsTheCorners)
{
    // A quarter turn about z of a flat box: no offset for the zero z extent.
    kyMatrix4x4Double rot;
    ASSERT_TRUE(rotationMatrix4x4Double(rot, M_PI / 2, 0, 0, 1));
    kyBox3dDouble flat(kyV3dDouble(0, 0, 1), kyV3dDouble(1, 2, 1));
    // The turn takes (x, y) to (-y, x), so y of 0..2 becomes x of -2..0 and x of 0..1 becomes y of
    // 0..1.
    flat.transform(rot);
    EXPECT_NEAR(flat.min.x, -2, 1e-15);
    EXPECT_NEAR(flat.max.x, 0, 1e-15);
    EXPECT_NEAR(flat.min.y, 0, 1e-15);
    EXPECT_NEAR(flat.max.y, 1, 1e-15);
    EXPECT_EQ(flat.min.z, 1.0);
    EXPECT_EQ(flat.max.z, 1.0);

    // A general affine matrix: the bounding box of the eight transformed corners.
    kyMatrix4x4Double a = sample();
    // Makes the bottom row 0, 0, 0, 1, so that w is 1 for each corner and no division bends the
    // box.
    a.m[3] = a.m[7] = a.m[11] = 0;
    a.m[15] = 1;
    kyBox3dDouble box(kyV3dDouble(-1, 0.5, 2), kyV3dDouble(3, 1.5, 2.25));
    // Starts inside out, so the first corner sets both the minimum and the maximum.
    kyBox3dDouble expected(kyV3dDouble(1e300, 1e300, 1e300), kyV3dDouble(-1e300, -1e300, -1e300));
    for (int k = 0; k < 8; ++k) {
        // The bits of k choose the side on each axis: k = 5 takes max.x, min.y and max.z.
        kyV3dDouble c((k & 1) ? box.max.x : box.min.x, (k & 2) ? box.max.y : box.min.y,
                      (k & 4) ? box.max.z : box.min.z);
        a.transformPoint(c);
        expected.min.x = std::min(expected.min.x, c.x);
        expected.min.y = std::min(expected.min.y, c.y);
        expected.min.z = std::min(expected.min.z, c.z);
        expected.max.x = std::max(expected.max.x, c.x);
        expected.max.y = std::max(expected.max.y, c.y);
        expected.max.z = std::max(expected.max.z, c.z);
    }
    // Has to come after the loop, which still reads the original corners of box. In x, 2x - y +
    // 0.25z + 5 runs from 2 to 11.0625.
    box.transform(a);
    EXPECT_NEAR(box.min.x, expected.min.x, 1e-12);
    EXPECT_NEAR(box.min.y, expected.min.y, 1e-12);
    EXPECT_NEAR(box.min.z, expected.min.z, 1e-12);
    EXPECT_NEAR(box.max.x, expected.max.x, 1e-12);
    EXPECT_NEAR(box.max.y, expected.max.y, 1e-12);
    EXPECT_NEAR(box.max.z, expected.max.z, 1e-12);

    // An invalid box is left alone.
    kyBox3dDouble invalid(kyV3dDouble(1, 0, 0), kyV3dDouble(0, 1, 1));
    invalid.transform(a);
    // min.x = 1 lies above max.x = 0, which makes the box invalid; neither the transform nor the
    // offset may turn it into one that looks valid.
    invalid.extendByOffset(kyV3dDouble(5, 5, 5));
    EXPECT_EQ(invalid.min.x, 1.0);
    EXPECT_EQ(invalid.max.z, 1.0);
}

// The forms that read the current OpenGL viewport agree with the explicit ones.
TEST(MatrixTransformsGl, CurrentViewportIsRead)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        GTEST_SKIP() << "no OpenGL context on this display";
    // The overloads without vp read this viewport from the current context, so the context has to
    // stay current until the last of them has run.
    context.functions()->glViewport(5, 7, 300, 200);
    const int vp[4] = {5, 7, 300, 200};
    kyMatrix4x4Double a, b;
    viewportMatrix(a, 400);
    viewportMatrix(b, vp, 400);
    // Both forms start from the same whole numbers, so equality is asked for without a tolerance.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], b.m[i]);
    inverseViewportMatrix(a, 400);
    inverseViewportMatrix(b, vp, 400);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.m[i], b.m[i]);
    double X1, Y1, X2, Y2;
    ndcToWindow(0.25, -0.5, X1, Y1, 400);
    ndcToWindow(0.25, -0.5, X2, Y2, vp, 400);
    EXPECT_EQ(X1, X2);
    EXPECT_EQ(Y1, Y2);
    context.doneCurrent();
}
