// The camera: extents, projection, pixel conversions, navigation, fit and the
// camera file. All of it runs without an OpenGL context; the pixel operations
// use the camera's own active viewport.

#include "view3d/kyCamera.h"

#include "common/kyMatrixTransforms.h"
#include "common/kyV3d.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V = kyV3dDouble;

// The offset from centre to eye is (2.5, 2.25, 9), so the view is oblique and no camera axis lines
// up with a world axis. Extents of 4 by 3 have the aspect of the 800x600 viewport used below, so
// nothing is widened there and one pixel spans 4 / 800 = 0.005 units.
kyCamera placedCamera(bool perspective)
{
    kyCamera c;
    c.perspective = perspective;
    c.lookAt(V(3, 2, 10), V(0.5, -0.25, 1), V(0, 1, 0));
    c.extentWidth = 4;
    c.extentHeight = 3;
    c.sceneBox = kyBox3dDouble(V(-2, -2, -2), V(2, 2, 2));
    return c;
}

// Compares with exact equality, not a tolerance, because callers use it where state must be left
// alone or restored bit for bit. A NaN in a compared field fails, since NaN is unequal to itself.
void expectSameState(const kyCamera& a, const kyCamera& b)
{
    EXPECT_EQ(a.eye.x, b.eye.x);
    EXPECT_EQ(a.eye.y, b.eye.y);
    EXPECT_EQ(a.eye.z, b.eye.z);
    EXPECT_EQ(a.centre.x, b.centre.x);
    EXPECT_EQ(a.centre.z, b.centre.z);
    EXPECT_EQ(a.up.y, b.up.y);
    EXPECT_EQ(a.extentWidth, b.extentWidth);
    EXPECT_EQ(a.extentHeight, b.extentHeight);
    EXPECT_EQ(a.focalLength, b.focalLength);
    EXPECT_EQ(a.perspective, b.perspective);
}

} // namespace

TEST(Camera, FreshCameraAndFirstLookAt)
{
    kyCamera c;
    kyMatrix4x4Double m;
    c.viewMatrix(m);
    // Indices 0, 5, 10 and 15 are the diagonal, so a fresh camera must give the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0 : 0.0);
    EXPECT_FALSE(c.matricesDirty());
    // Eye minus centre is (0, 0, 4), which gives back (0, 0, 1) and distance 4. The up vector has
    // length 2 on purpose: lookAt must normalise it.
    c.lookAt(V(0, 0, 5), V(0, 0, 1), V(0, 2, 0));
    EXPECT_TRUE(c.matricesDirty());
    EXPECT_DOUBLE_EQ(c.back.z, 1.0);
    EXPECT_DOUBLE_EQ(c.eyeDistance, 4.0);
    EXPECT_DOUBLE_EQ(c.up.y, 1.0);
    EXPECT_DOUBLE_EQ(c.side.x, 1.0);
    c.viewMatrix(m);
    // The centre is at z = 1, so the translation is -1; a matrix that took the eye to the origin
    // would hold -5.
    EXPECT_DOUBLE_EQ(m.m[14], -1.0) << "the view matrix takes the centre to the origin";
}

TEST(Camera, ExtentsWidenToTheViewportAspect)
{
    struct Case { int vw, vh; double w, h, wantW, wantH; };
    // Only the extent that is too small for the viewport's aspect grows. In the last row 8 wide at
    // 800x600 needs 8 * 600 / 800 = 6 in height, while the width stays 8.
    const Case cases[] = {
        {800, 600, 1, 1, 4.0 / 3.0, 1.0},
        {600, 800, 1, 1, 1.0, 4.0 / 3.0},
        {0, 600, 1, 1, 1.0, 1200.0}, // width 0 counts as 0.5
        {800, 600, 8, 1, 8.0, 6.0},
    };
    for (const Case& k : cases) {
        kyCamera c;
        c.viewportWidth = k.vw;
        c.viewportHeight = k.vh;
        c.extentWidth = k.w;
        c.extentHeight = k.h;
        EXPECT_DOUBLE_EQ(c.viewWidth(), k.wantW) << k.vw << "x" << k.vh;
        EXPECT_DOUBLE_EQ(c.viewHeight(), k.wantH) << k.vw << "x" << k.vh;
        EXPECT_TRUE(std::isfinite(c.perspectiveDistance()));
    }
    kyCamera c;
    c.viewportWidth = c.viewportHeight = 500;
    c.extentWidth = 3;
    // The root is the diagonal of the widened 4 by 4 view, sqrt(16 + 16); the extents as set, 3 by
    // 4, would give 5 instead.
    c.extentHeight = 4;
    // Square viewport: W' = H' = 4.
    EXPECT_DOUBLE_EQ(c.perspectiveDistance(), std::sqrt(32.0) * 50.0 / 42.0);
}

TEST(Camera, NavigationWithoutEffect)
{
    for (bool persp : {false, true}) {
        kyCamera c = placedCamera(persp);
        kyMatrix4x4Double m;
        // lookAt left the matrices dirty; building them clears the flag, so the checks below can
        // tell whether a call touched the camera.
        c.viewMatrix(m); // clean
        const kyCamera before = c;
        c.zoom(0);
        c.zoom(-1);
        // NaN needs its own case because a plain test for factor <= 0 is false for it and would
        // let it through.
        c.zoom(std::nan(""));
        EXPECT_FALSE(c.matricesDirty());
        c.rotate(0, 0);
        EXPECT_FALSE(c.matricesDirty());
        expectSameState(c, before);
    }
    kyCamera c = placedCamera(false);
    // The factor divides both extents: 4 / 2 = 2 and 3 / 2 = 1.5.
    c.zoom(2);
    EXPECT_DOUBLE_EQ(c.extentWidth, 2.0);
    EXPECT_DOUBLE_EQ(c.extentHeight, 1.5);
}

TEST(Camera, RotateKeepsAnOrthonormalFrameAndTheCentre)
{
    kyCamera c = placedCamera(false);
    const V centre = c.centre;
    c.rotate(0.3, -1.1);
    EXPECT_TRUE(c.matricesDirty());
    EXPECT_NEAR(c.side.x * c.up.x + c.side.y * c.up.y + c.side.z * c.up.z, 0, 1e-12);
    // side x up = back
    const V sxu(c.side.y * c.up.z - c.side.z * c.up.y, c.side.z * c.up.x - c.side.x * c.up.z,
                c.side.x * c.up.y - c.side.y * c.up.x);
    EXPECT_NEAR(sxu.x, c.back.x, 1e-12);
    EXPECT_NEAR(sxu.y, c.back.y, 1e-12);
    EXPECT_NEAR(sxu.z, c.back.z, 1e-12);
    EXPECT_EQ(c.centre.x, centre.x);
    // Rotation must keep the eye's distance, still the length of the starting offset (2.5, 2.25,
    // 9), about 9.608.
    EXPECT_NEAR(c.eyeDistance, std::sqrt(2.5 * 2.5 + 2.25 * 2.25 + 81), 1e-9);
}

TEST(Camera, ProjectUnprojectAndPixelConversions)
{
    for (bool persp : {false, true}) {
        kyCamera c = placedCamera(persp);
        c.setActiveViewport(0, 0, 800, 600);
        double x = 0, y = 0;
        ASSERT_TRUE(c.projectPoint(c.centre, x, y));
        EXPECT_NEAR(x, 400, 1e-6);
        EXPECT_NEAR(y, 300, 1e-6);

        // A point of the centre plane projects and comes back along its ray.
        const V p(c.centre.x + 0.7 * c.side.x + 0.4 * c.up.x, c.centre.y + 0.7 * c.side.y + 0.4 * c.up.y,
                  c.centre.z + 0.7 * c.side.z + 0.4 * c.up.z);
        ASSERT_TRUE(c.projectPoint(p, x, y));
        // Rounding to whole pixels moves the point by up to half a pixel per axis, hence the loose
        // 0.02 below. The ray test uses the unrounded x and y and can demand 1e-6.
        const V w = c.screenToWorld(int(std::lround(x)), int(std::lround(y)));
        EXPECT_NEAR(w.x, p.x, 0.02) << "perspective " << persp;
        EXPECT_NEAR(w.y, p.y, 0.02);
        EXPECT_NEAR(w.z, p.z, 0.02);
        V o, d;
        c.unprojectRay(x, y, o, d);
        // Distance of p from the ray.
        const V r(p.x - o.x, p.y - o.y, p.z - o.z);
        // This is the length of r along the ray, which holds only if unprojectRay returns a unit
        // direction.
        const double t = r.x * d.x + r.y * d.y + r.z * d.z;
        const V off(r.x - t * d.x, r.y - t * d.y, r.z - t * d.z);
        EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 1e-6);

        float in[2] = {123.0f, 456.0f}, ndc[2], back[2];
        c.screenToNdc(in, ndc);
        c.ndcToScreen(ndc, back);
        EXPECT_NEAR(back[0], 123.0f, 1e-3f);
        EXPECT_NEAR(back[1], 456.0f, 1e-3f);
    }
    // A point exactly on the right edge of an orthographic view is outside.
    kyCamera c;
    c.lookAt(V(0, 0, 1), V(0, 0, 0), V(0, 1, 0));
    c.viewportWidth = c.viewportHeight = 100;
    c.setActiveViewport(0, 0, 100, 100);
    c.windowHeight = 100;
    // The -7 values are markers: a refused projection must leave its outputs as they were.
    double x = -7, y = -7;
    EXPECT_FALSE(c.projectPoint(V(0.5, 0, 0), x, y));
    EXPECT_EQ(x, -7);
    EXPECT_TRUE(c.projectPoint(V(0.49, 0, 0), x, y));
    // The many-point form gives NDC without clipping.
    const kyV3d pts[2] = {kyV3d(0.5f, 0, 0), kyV3d(2, -1, 0)};
    // Two floats per point, x then y. The view is 1 unit wide and high, so NDC is the coordinate
    // over 0.5: 2 gives 4 and -1 gives -2.
    float out[4];
    c.projectPoints(pts, 2, out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[2], 4.0f);
    EXPECT_FLOAT_EQ(out[3], -2.0f);
}

TEST(Camera, FitTwiceChangesNothingTheSecondTime)
{
    for (bool persp : {false, true}) {
        kyCamera c = placedCamera(persp);
        c.fitToBox(V(-1, -2, -3), V(4, 5, 6));
        EXPECT_TRUE(c.matricesDirty());
        kyMatrix4x4Double m;
        // Clears the dirty flag set by the first fit, so a flag found set later can only come from
        // the second.
        c.viewMatrix(m);
        const kyCamera once = c;
        c.fitToBox(V(-1, -2, -3), V(4, 5, 6));
        EXPECT_FALSE(c.matricesDirty()) << "perspective " << persp;
        expectSameState(c, once);
        // Every corner of the box is visible after the fit.
        c.viewportWidth = 800;
        c.viewportHeight = 600;
        c.setActiveViewport(0, 0, 800, 600);
        c.sceneBox = kyBox3dDouble(V(-1, -2, -3), V(4, 5, 6));
        for (int i = 0; i < 8; ++i) {
            // Bits 0, 1 and 2 of i choose the x, y and z side; i = 5 gives (4, -2, 6).
            const V p(i & 1 ? 4 : -1, i & 2 ? 5 : -2, i & 4 ? 6 : -3);
            kyMatrix4x4Double P, Vm;
            c.projectionMatrix(P);
            c.viewMatrix(Vm);
            // The view matrix stands on the right so that it acts on the point first, then the
            // projection.
            multiplyMatrix4x4Double(P, P, Vm);
            V q = p;
            P.transformPoint(q);
            EXPECT_LE(std::fabs(q.x), 1.0 + 1e-9) << "corner " << i;
            EXPECT_LE(std::fabs(q.y), 1.0 + 1e-9) << "corner " << i;
        }
    }
}

TEST(Camera, WheelStyleZoomAboutAPointKeepsThatPoint)
{
    // Pan to the point, zoom, pan back: the point stays under the same pixel.
    kyCamera c = placedCamera(false);
    c.setActiveViewport(0, 0, 800, 600);
    const V before = c.screenToWorld(600, 150);
    const V shift(before.x - c.centre.x, before.y - c.centre.y, before.z - c.centre.z);
    // pan is given camera axes, so the world shift is resolved along side and up by dot products.
    // The third component is 0 because the shift lies in the centre plane.
    const V local(shift.x * c.side.x + shift.y * c.side.y + shift.z * c.side.z,
                  shift.x * c.up.x + shift.y * c.up.y + shift.z * c.up.z, 0);
    c.pan(local);
    c.zoom(1 / 0.9);
    // Zooming by 1 / 0.9 shrinks the extents to 0.9 of their size, so the way back shrinks too.
    // Pixel 600 starts 1 unit right of centre in a width of 4; afterwards it is 0.9 in 3.6, the
    // same quarter of the view.
    c.pan(V(-local.x * 0.9, -local.y * 0.9, 0));
    const V after = c.screenToWorld(600, 150);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    EXPECT_NEAR(after.z, before.z, 1e-9);
}

TEST(Camera, FileRoundTripsAndShortFilesAreRefused)
{
    kyCamera c = placedCamera(true);
    c.focalLength = 35.5;
    QByteArray bytes;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(c.save(buf));
    }
    ASSERT_EQ(bytes.size(), kyCamera::fileSize);
    EXPECT_EQ(bytes.at(72), 1);

    kyCamera d;
    {
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        ASSERT_TRUE(d.load(buf));
    }
    expectSameState(d, c);
    // Loading must mark the matrices dirty, or ones built for the earlier placement would still be
    // used.
    EXPECT_TRUE(d.matricesDirty());
    QByteArray again;
    {
        QBuffer buf(&again);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(d.save(buf));
    }
    // Saving the loaded camera again checks everything the file stores, beyond the fields
    // expectSameState compares.
    EXPECT_EQ(again, bytes) << "byte for byte";

    // A file cut anywhere short of 97 bytes changes nothing.
    for (int cut : {0, 1, 72, 73, 96}) {
        kyCamera e;
        const kyCamera before = e;
        QByteArray part = bytes.left(cut);
        QBuffer buf(&part);
        buf.open(QIODevice::ReadOnly);
        // load may therefore not assign fields as it reads them: at cut 96 nearly all the data has
        // arrived, yet the camera must stay untouched and clean.
        EXPECT_FALSE(e.load(buf)) << cut;
        expectSameState(e, before);
        EXPECT_FALSE(e.matricesDirty());
    }
    // A device that takes no bytes reports the failed save.
    QByteArray ro;
    QBuffer closed(&ro);
    // The buffer is open, but for reading only, so QIODevice::write returns -1 and save has to
    // pass that on as false.
    closed.open(QIODevice::ReadOnly);
    EXPECT_FALSE(c.save(closed));
}
