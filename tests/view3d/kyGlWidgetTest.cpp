// The view widget's input handling and the axis gizmo's geometry, without an
// OpenGL context: the widget is never shown, its camera works on its own
// viewport.

#include "view3d/kyGlAxisGizmo.h"
#include "view3d/kyGlCone.h"
#include "view3d/kyGlLine.h"
#include "view3d/kyGlPie.h"
#include "view3d/kyGlQuad2d.h"
#include "view3d/kyGlScene.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlWidget.h"

#include "assembly/kyNetScene.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V = kyV3dDouble;

// A view of 400 x 300 pixels looking at the origin, with a scene whose own
// mesh is a 10 x 10 grid of points in the plane z = 0.
struct View {
    kyGlWidget w;
    // Kept beside the widget so that a test can read the grid points and set scene flags after
    // setScene(); no test deletes it.
    kyNetScene* scene;
    View()
    {
        // Qt holds back the resize event of a widget that is not shown, so the same 400 x 300 is
        // also written into the camera by hand below; the two have to agree for pointer positions
        // to map to the intended world points.
        w.resize(400, 300);
        kyCamera& c = w.camera();
        c.viewportWidth = 400;
        c.viewportHeight = 300;
        c.windowHeight = 300;
        c.setActiveViewport(0, 0, 400, 300);
        // The eye is on +z with y up, so the camera's back vector is (0, 0, 1) and a ray through
        // the middle of the view runs along -z. Several tests rely on these directions.
        c.lookAt(V(0, 0, 10), V(0, 0, 0), V(0, 1, 0));
        c.extentWidth = 4;
        c.extentHeight = 3;
        scene = new kyNetScene(&w);
        kyGlGeoCounts counts;
        counts.vertices = 100;
        scene->allocate(counts);
        // The index runs along x first: i = 0 is (-1.8, -1.35), i = 9 is (1.8, -1.35) and i = 99
        // is (1.8, 1.35). The lasso test uses the selected indices to look points up in this
        // array.
        for (int i = 0; i < 100; ++i)
            scene->positions[i] = kyV3d(-1.8f + 0.4f * (i % 10), -1.35f + 0.3f * (i / 10), 0);
        w.setScene(scene);
    }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        // The button is given both as the cause and as the held state, as Qt reports a press.
        // sendEvent() delivers at once, so the handlers have run when press() returns and a test
        // can check the result on its next line.
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(x, y), w.mapToGlobal(QPoint(x, y)), b, b,
                      Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        // The held state is empty here because Qt reports the buttons that remain down after the
        // release.
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(x, y), w.mapToGlobal(QPoint(x, y)), b,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    bool wheel(int x, int y, QPoint delta)
    {
        const QPoint global = w.mapToGlobal(QPoint(x, y));
        QWheelEvent e(QPointF(x, y), QPointF(global), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        // An event is created as accepted. Clearing the flag first makes a true result mean that a
        // handler took the wheel, not merely that nobody touched the flag.
        e.ignore();
        QApplication::sendEvent(&w, &e);
        return e.isAccepted();
    }
};

} // namespace

TEST(GlWidget, WheelZoomCoefficients)
{
    struct Case { int v; double k; };
    // Both ends of the range 3 to 100 are covered, and the values just outside it, 2 and 101, give
    // 0.9 rather than the nearer end's value. 12 is a case of its own: the quadratic below would
    // give about 0.9034 there, while exactly 0.9 is expected.
    const Case cases[] = {{3, 0.97}, {100, 0.5}, {12, 0.9}, {0, 0.9}, {101, 0.9}, {2, 0.9}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(kyGlWidget::wheelZoomCoefficient(c.v), c.k) << c.v;
    // Between the ends the quadratic applies: 0.07271 - 0.39206 + 0.99326 is about 0.6739 for 50.
    EXPECT_NEAR(kyGlWidget::wheelZoomCoefficient(50), 0.674, 5e-4);
    // The quadratic meets its end points.
    EXPECT_NEAR(2.90852776270574e-5 * 9 - 0.00784114442032918 * 3 + 0.993261665762344, 0.97, 1e-9);
}

TEST(GlWidget, WheelZoomsAboutThePointer)
{
    View v;
    // The world point under the pointer is the fixed point of the zoom, so it is taken before the
    // notch and compared after it. An off-centre pixel is used because a zoom about the view's
    // centre would pass unnoticed in the middle.
    const V before = v.w.camera().screenToWorld(300, 80);
    ASSERT_TRUE(v.wheel(300, 80, QPoint(0, 120)));
    EXPECT_NEAR(v.w.camera().extentWidth, 4 * 0.9, 1e-9) << "away from the user enlarges the picture";
    const V after = v.w.camera().screenToWorld(300, 80);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
    // The opposite notch divides by the coefficient, 3.6 / 0.9 = 4, so one notch in and one out
    // cancel without drift.
    ASSERT_TRUE(v.wheel(300, 80, QPoint(0, -120)));
    EXPECT_NEAR(v.w.camera().extentWidth, 4, 1e-9);

    // The same +120 that shrank the extent to 3.6 now enlarges it to about 4.44.
    v.w.reverseWheel = true;
    ASSERT_TRUE(v.wheel(10, 10, QPoint(0, 120)));
    EXPECT_NEAR(v.w.camera().extentWidth, 4 / 0.9, 1e-9);

    EXPECT_FALSE(v.wheel(10, 10, QPoint(120, 0))) << "a horizontal wheel is not taken";
    v.w.setScene(nullptr);
    EXPECT_FALSE(v.wheel(10, 10, QPoint(0, 120))) << "no scene, no zoom";
}

TEST(GlWidget, LassoClosesAtManhattanDistanceThree)
{
    View v;
    v.w.setClickMode(kyCLICK_LASSO);
    QSignalSpy spy(&v.w, SIGNAL(selectNodes(QVector<int>)));
    // With two points a click 3 pixels from the first is appended.
    v.press(100, 100);
    v.press(300, 100);
    // The distance to the first point is 2 + 1 = 3, which would close a longer lasso. With only
    // two points there is no area yet, so the click counts as the third point.
    v.press(102, 101);
    EXPECT_EQ(v.w.lassoCount(), 3);
    EXPECT_EQ(spy.count(), 0);
    v.press(300, 200);
    v.press(100, 200);
    EXPECT_EQ(v.w.lassoCount(), 5);
    // 4 away does not close; exactly 3 (Manhattan) closes.
    v.press(104, 100);
    EXPECT_EQ(v.w.lassoCount(), 6);
    // The distance is 1 + 2 = 3 with six points set, so this click ends the lasso: one signal
    // carries the selection, and the point list is emptied for the next lasso.
    v.press(101, 102);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(v.w.lassoActive());
    EXPECT_EQ(v.w.lassoCount(), 0);
    const QVector<int> inside = spy.at(0).at(0).value<QVector<int>>();
    ASSERT_FALSE(inside.isEmpty());
    // Every selected grid point projects inside the polygon's box (100..300, 100..200).
    for (int i : inside) {
        double x, y;
        const kyV3d& p = v.scene->positions[i];
        ASSERT_TRUE(v.w.camera().projectPoint(V(p.x, p.y, p.z), x, y));
        EXPECT_GE(x, 100);
        EXPECT_LE(x, 300);
        EXPECT_GE(y, 100);
        EXPECT_LE(y, 200);
    }

    // The 32nd click of an open lasso is ignored.
    for (int i = 0; i < 40; ++i)
        v.press(10 + 9 * i, 250 - (i % 2) * 100);
    EXPECT_EQ(v.w.lassoCount(), kyGlWidget::maxLassoPoints);
}

TEST(GlWidget, ClickModes)
{
    View v;
    QSignalSpy node(&v.w, SIGNAL(selectNode(int)));
    QSignalSpy rect(&v.w, SIGNAL(selectRect(float, float, float, float)));
    QVector<kyV3d> rays;
    // Each emission adds two entries, the origin and then the direction, so the number of
    // emissions is half of rays.size().
    QObject::connect(&v.w, &kyGlWidget::clickGeo, [&rays](kyV3d& o, kyV3d& d) { rays << o << d; });
    // The constructor's mode 5 handles nothing.
    EXPECT_EQ(v.w.clickMode(), 5);
    v.press(50, 50);
    EXPECT_EQ(node.count() + rect.count() + rays.size(), 0);

    v.w.setClickMode(kyCLICK_RECT);
    v.press(10, 20);
    EXPECT_TRUE(v.w.rubberBandActive());
    // A move has no causing button, but the left one must be in the held state for this to be a
    // drag from (10, 20) to (60, 80). The signal's first argument is then the pressed x and its
    // fourth the released y.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 80), v.w.mapToGlobal(QPoint(60, 80)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v.w, &move);
    v.release(60, 80);
    ASSERT_EQ(rect.count(), 1);
    EXPECT_EQ(rect.at(0).at(0).toFloat(), 10.0f);
    EXPECT_EQ(rect.at(0).at(3).toFloat(), 80.0f);

    // Point explore: the ray under the pointer, and the info position.
    v.w.setClickMode(kyCLICK_RAY);
    // The edit mode belongs to the scene and the click mode to the view. With both set, one press
    // gives two rays, hence four entries below.
    v.scene->editMode = 5;
    v.press(200, 150);
    ASSERT_EQ(rays.size(), 4) << "edit mode 5 and click mode 13 both emit";
    EXPECT_EQ(v.scene->infoTextPosition[0], 200.0f);
    EXPECT_NEAR(rays[1].z, -1.0f, 1e-6f);
    EXPECT_NEAR(rays[0].x, 0.0f, 1e-5f) << "the middle pixel looks along the axis";
}

TEST(GlWidget, NothingNeedsAContext)
{
    // Drawing, grabbing and the light and colour settings go through without
    // an OpenGL context (batch runs, the offscreen platform).
    View v;
    v.w.setLightIntensity(2.0f);
    // A requested intensity of 2 leaves the value at 1.
    EXPECT_EQ(v.w.lightIntensity, 1.0f);
    v.w.setBackgroundColor(QColor(1, 2, 3));
    v.w.onActionLighting();
    v.w.onActionSolidWire(true);
    // The wire setting made on the widget has to arrive in the scene, where lines are then the
    // only thing left to draw.
    EXPECT_EQ(v.scene->drawFlags(), kyGlGeo::LINES);
    // The remaining calls have no expectations of their own; the test is that they return without
    // a context.
    v.w.zoomFit();
    v.scene->draw();
    const QImage image = v.w.grabImage();
    (void)image; // null without a context; a real image where one exists
}

TEST(GlWidget, PresetsAndFit)
{
    View v;
    kyCamera& c = v.w.camera();
    // The fit works from the camera's own box, so it is set here directly. Its side of 2 becomes
    // the new extent width in place of the initial 4.
    c.sceneBox = kyBox3dDouble(V(-1, -1, -1), V(1, 1, 1));
    const V eye = c.eye;
    v.w.setCameraOrientation(7);
    EXPECT_NEAR(c.back.z, 1.0, 1e-12) << "preset 7 only fits";
    EXPECT_NEAR(c.extentWidth, 2.0, 1e-12);
    (void)eye;
    // Preset 1 also turns the camera: it looks down from +y, with x pointing up in the picture.
    v.w.setCameraOrientation(1);
    EXPECT_NEAR(c.back.y, 1.0, 1e-12);
    EXPECT_NEAR(c.up.x, 1.0, 1e-12);
}

TEST(GlWidget, GizmoGeometryAndRingOrder)
{
    kyGlWidget w;
    w.resize(400, 300);
    kyGlAxisGizmo g(&w);
    // The expected values below are fixed shares of this size: an arrow tube ends at 0.4 of it, a
    // cone's apex is at 0.55 and the sphere's radius is a sixteenth. The arrows are indexed in the
    // order x, z, y.
    g.setSize(0.5f);
    kyV3d base, tip;
    g.tube(0)->axisEnds(base, tip);
    EXPECT_NEAR(tip.x, 0.2f, 1e-6f);
    g.tube(2)->axisEnds(base, tip);
    EXPECT_NEAR(tip.y, 0.2f, 1e-6f) << "arrow 2 along +y";
    EXPECT_NEAR(g.cone(1)->apex.z, 0.275f, 1e-6f);
    EXPECT_NEAR(g.sphere()->radius, 0.03125f, 1e-7f);
    EXPECT_NEAR(g.ring(0)->firstAxis.x, 0.0625f, 1e-7f);
    EXPECT_NEAR(g.ring(0)->firstAxis.z, -0.0625f, 1e-7f);
    EXPECT_NEAR(g.ring(0)->secondAxis.z, 0.1875f, 1e-7f);
    kyGlQuad2d* letter = g.letter(0);
    ASSERT_NE(letter, nullptr);
    EXPECT_TRUE(letter->texture.hasPixels());
    kyGlLine* tube = g.tube(0);
    // Setting the size again must keep the tube object, so that a pointer to it stays usable. The
    // letter is fetched anew and only has to exist.
    g.setSize(0.5f);
    EXPECT_EQ(g.tube(0), tube);
    EXPECT_NE(g.letter(0), nullptr);

    int order[3];
    w.camera().lookAt(V(0, 0, 5), V(0, 0, 0), V(0, 1, 0));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    g.mouseEvent(&move); // places the gizmo camera
    g.ringOrder(order);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order[2], 0);
    w.camera().lookAt(V(0, 0, -5), V(0, 0, 0), V(0, 1, 0));
    // The gizmo camera has to be placed again after the view's camera has moved. Seen from -z
    // instead of +z, ring 2, whose axis is z, goes from first place to last.
    g.mouseEvent(&move);
    g.ringOrder(order);
    EXPECT_EQ(order[0], 1);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(order[2], 2);
}

TEST(GlWidget, GizmoSphereClickFitsAndReachesTheView)
{
    View v;
    v.w.gizmoActive = true;
    v.w.gizmo()->setSize(0.5f);
    v.scene->partMeshes[0] = nullptr;
    // The very first event only initialises the edge flag: a press there is
    // no edge. Move first, then press on the gizmo's centre.
    const int cx = 400 - 75, cy = 75;
    // The gizmo fills a square of 150 pixels in the top right corner, so its centre is 75 pixels
    // from both edges, at (325, 75).
    QMouseEvent move(QEvent::MouseMove, QPointF(cx, cy), v.w.mapToGlobal(QPoint(cx, cy)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v.w, &move);
    EXPECT_TRUE(v.w.gizmo()->sphereHovered());
    v.w.setClickMode(kyCLICK_RAY);
    int rays = 0;
    QObject::connect(&v.w, &kyGlWidget::clickGeo, [&rays](kyV3d&, kyV3d&) { ++rays; });
    v.press(cx, cy);
    // The drag state is 0 for none, 1 for an arrow and 2 for a ring; a press on the sphere starts
    // no drag.
    EXPECT_EQ(v.w.gizmo()->dragState(), 0);
    EXPECT_EQ(rays, 1) << "the press also reaches the view's own handling";
    v.release(cx, cy);

    // A press on an arrow starts a drag that the view does not see.
    kyV3d base, tip;
    v.w.gizmo()->tube(0)->axisEnds(base, tip);
    double ax = 0, ay = 0;
    kyCamera& gc = v.w.gizmo()->gizmoCamera();
    // The point 0.15 along x lies on the first arrow, short of the tube's end at 0.2. Projecting
    // it gives the pixel to aim at, and needs the gizmo camera that the earlier move has placed.
    ASSERT_TRUE(gc.projectPoint(V(0.15, 0, 0), ax, ay));
    QMouseEvent over(QEvent::MouseMove, QPointF(ax, ay), v.w.mapToGlobal(QPoint(int(ax), int(ay))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v.w, &over);
    EXPECT_EQ(v.w.gizmo()->hoveredArrow(), 0);
    v.press(int(std::lround(ax)), int(std::lround(ay)));
    EXPECT_EQ(v.w.gizmo()->dragState(), 1);
    // The count stays at 1, which shows that the arrow's press was kept from the view's click
    // handling.
    EXPECT_EQ(rays, 1);
    const double x0 = v.w.camera().centre.x;
    QMouseEvent drag(QEvent::MouseMove, QPointF(ax + 40, ay), v.w.mapToGlobal(QPoint(int(ax) + 40, int(ay))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v.w, &drag);
    // Moving the camera's centre towards -x shifts the picture to the right, along with the
    // pointer. The y coordinate stays exactly 0 because the drag is bound to the arrow's axis.
    EXPECT_LT(v.w.camera().centre.x, x0) << "the scene follows the pointer along x";
    EXPECT_EQ(v.w.camera().centre.y, 0.0);
    v.release(int(ax) + 40, int(ay));
    EXPECT_EQ(v.w.gizmo()->dragState(), 0);
}

TEST(GlWidget, GizmoRingDragTurnsAboutTheRingAxis)
{
    // Ring 0 turns about y, ring 1 about x and ring 2 about z. A new view for each ring keeps one
    // turn from affecting the next.
    const kyV3d normals[3] = {kyV3d(0, 1, 0), kyV3d(1, 0, 0), kyV3d(0, 0, 1)};
    for (int ring = 0; ring < 3; ++ring) {
        View v;
        v.w.gizmoActive = true;
        kyCamera& c = v.w.camera();
        // The eye is off all three axes, so turning about any of them moves it, and the box
        // centred on the origin makes the origin the pivot.
        c.lookAt(V(6, 5, 7), V(0, 0, 0), V(0, 1, 0));
        c.sceneBox = kyBox3dDouble(V(-1, -1, -1), V(1, 1, 1));
        kyGlAxisGizmo* g = v.w.gizmo();
        g->setSize(0.5f);
        // A point inside the ring's sector, in the gizmo's corner.
        const kyV3d inside = g->ring(ring)->positions[6] * 0.6f + g->ring(ring)->positions[5] * 0.2f;
        QMouseEvent first(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        g->mouseEvent(&first); // places the gizmo camera, initialises the edge flag
        double px = 0, py = 0;
        // The weights 0.6 and 0.2 add up to 0.8, which pulls the point a fifth of the way from the
        // line between the two vertices towards the gizmo's origin.
        ASSERT_TRUE(g->gizmoCamera().projectPoint(V(inside.x, inside.y, inside.z), px, py)) << ring;
        const QPoint at(int(std::lround(px)), int(std::lround(py)));
        QMouseEvent over(QEvent::MouseMove, at, v.w.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&v.w, &over);
        // The press acts on what is hovered, so the test stops here if the move did not find the
        // ring.
        ASSERT_EQ(g->hoveredRing(), ring);
        v.press(at.x(), at.y());
        ASSERT_EQ(g->dragState(), 2);
        const V e0 = c.eye;
        const kyV3d n = normals[ring];
        const QPoint to = at + QPoint(15, 10);
        QMouseEvent drag(QEvent::MouseMove, to, v.w.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&v.w, &drag);
        const V e1 = c.eye;
        // The eye turned about the world axis of the ring through the box centre.
        EXPECT_GT(std::fabs(e1.x - e0.x) + std::fabs(e1.y - e0.y) + std::fabs(e1.z - e0.z), 1e-3) << ring;
        // A turn about an axis through the origin keeps both the eye's component along that axis
        // and its distance from the origin. For ring 0 the y of 5 stays, while x and z change with
        // x² + z² = 85.
        EXPECT_NEAR(e1.x * n.x + e1.y * n.y + e1.z * n.z, e0.x * n.x + e0.y * n.y + e0.z * n.z, 1e-9) << ring;
        EXPECT_NEAR(std::hypot(std::hypot(e1.x, e1.y), e1.z), std::hypot(std::hypot(e0.x, e0.y), e0.z), 1e-9);
        v.release(to.x(), to.y());
        EXPECT_EQ(g->dragState(), 0);
    }
}
