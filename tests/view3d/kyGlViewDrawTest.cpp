// The view drawing a scene built by hand, in a real OpenGL context (suite Gl,
// run under a display server): two plates whose contact areas are coloured by
// a gap field, a fastener glyph, the gizmo, and the screenshot of it all.

#include "view3d/kyFixtureShapes.h"
#include "view3d/kyGlAxisGizmo.h"
#include "view3d/kyGlQuad2d.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyResultColouring.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "view3d/kyGlCone.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"

#include "common/kyColorScale.h"

#include "kyTestEnv.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QOpenGLContext>
#include <QPolygonF>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plate 1 thick below the model plane z = h, x in [0, 100], y in [0, 60], as
// a binary STL of a 10 x 6 grid of squares: the top face carries attribute 1
// (the contact area), the bottom face at h - 1 attribute 0.
QString writePlate(const QString& dir, const QString& name, float h, bool contactBelow = false)
{
    const QString path = dir + "/" + name + ".stl";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header(80, ' ');
    header.replace(0, 4, "STL ");
    f.write(header);
    QDataStream out(&f);
    out.setByteOrder(QDataStream::LittleEndian);
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << quint32(10 * 6 * 4 + (contactBelow ? 4 * 2 : 0));
    auto facet = [&out](float nz, const float (&p)[9], quint16 attribute) {
        out << 0.0f << 0.0f << nz;
        for (float v : p)
            out << v;
        out << attribute;
    };
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x0 = 10.0f * i, x1 = x0 + 10, y0 = 10.0f * j, y1 = y0 + 10;
            if (!contactBelow) {
                facet(1, {x0, y0, h, x1, y0, h, x1, y1, h}, 1);
                facet(1, {x0, y0, h, x1, y1, h, x0, y1, h}, 1);
                const float b = h - 1;
                facet(-1, {x0, y0, b, x1, y1, b, x1, y0, b}, 0);
                facet(-1, {x0, y0, b, x0, y1, b, x1, y1, b}, 0);
            } else {
                // A plate lying on the plane z = h with its contact area
                // below, split along the other diagonal.
                facet(-1, {x0, y0, h, x0, y1, h, x1, y0, h}, 1);
                facet(-1, {x1, y0, h, x0, y1, h, x1, y1, h}, 1);
                const float t = h + 1;
                facet(1, {x0, y0, t, x1, y0, t, x0, y1, t}, 0);
                facet(1, {x1, y0, t, x1, y1, t, x0, y1, t}, 0);
            }
        }
    if (contactBelow) {
        // Its four sides.
        const float t = h + 1;
        const float c[4][2] = {{0, 0}, {100, 0}, {100, 60}, {0, 60}};
        for (int k = 0; k < 4; ++k) {
            const float* a = c[k];
            const float* b = c[(k + 1) % 4];
            facet(0, {a[0], a[1], h, b[0], b[1], h, b[0], b[1], t}, 0);
            facet(0, {a[0], a[1], h, b[0], b[1], t, a[0], a[1], t}, 0);
        }
    }
    return path;
}

struct DrawnView {
    kyGlWidget w;
    kyNetScene* scene = nullptr;

    bool make()
    {
        w.resize(480, 360);
        w.setBackgroundColor(QColor(173, 216, 230));
        w.show();
        if (!QTest::qWaitForWindowExposed(&w, kytest::eventWaitMs) || !w.context() || !w.context()->isValid())
            return false;
        scene = new kyNetScene(&w);
        const QString dir = kytest::freshDir("plates");
        for (int p = 0; p < 2; ++p) {
            auto* mesh = new kyGlStl;
            if (!mesh->load(writePlate(dir, QString("plate%1").arg(p), p == 0 ? 0.0f : -3.0f)))
                return false;
            mesh->setVertexColors(QColor::fromRgba(scene->partColours[p]));
            mesh->setSecondaryColors(QColor::fromRgba(scene->partColours[p]));
            scene->partMeshes[p] = mesh;
        }
        scene->project.partCount = 2;
        // The upper plate's contact area coloured by a gap growing along x.
        kyResultColouring colouring;
        colouring.textureMode = 1;
        colouring.setRange(0.0f, 1.0f);
        colouring.paintSecondary(*scene->partMeshes[0], [](int, const kyV3d& model, float& v) {
            v = model.x / 100.0f;
            return true;
        });
        kyBox3d box;
        scene->updateBoundingBox(box);
        scene->sceneBox = box;
        w.setScene(scene);
        w.setCameraOrientation(0);
        w.zoomFit();
        return true;
    }
};

QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgb(image.pixel(x, y));
}

bool near(const QColor& a, const QColor& b, int tol = 12)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol
           && std::abs(a.blue() - b.blue()) <= tol;
}

} // namespace

TEST(GlViewDrawGl, PlatesGlyphGizmoAndScreenshot)
{
    DrawnView v;
    if (!v.make())
        GTEST_SKIP() << "no OpenGL context on this platform";
    // A fastener through the middle of both plates (model z from 0 down to -3).
    v.w.makeCurrent();
    const kyBox3d& box = v.scene->sceneBox;
    const float diagonal = (box.max - box.min).length();
    // Glyph scale 3, as for hole definitions without a fastener scale.
    v.scene->fixtureShapes.drawScale = 1.8f;
    v.scene->fixtureShapes.pickScale = 0.6f;
    ASSERT_TRUE(buildFixtureShapes(v.scene->fixtureShapes, diagonal * 0.01f * v.scene->holeScale));
    v.w.doneCurrent();
    auto* stage = new kyStage;
    auto* fastener = new kyFastenerTerm;
    fastener->color = 0xffdc1414u;
    fastener->partIndices = {0, 1};
    fastener->startPositions = {kyV3d(80, 30, 0.5f), kyV3d(80, 30, -3)};
    fastener->endPositions = {kyV3d(80, 30, 0), kyV3d(80, 30, -3.5f)};
    stage->addTerm(fastener);
    v.scene->appendStage(stage);
    v.scene->currentStage = 0;
    v.scene->fixtureModelsLoaded = true;
    v.w.gizmoShown = true;

    // A repaint draws the new state at once or, when Qt throttles the
    // window's compositions, at the next pass of the event loop, without
    // further input.
    QCoreApplication::sendPostedEvents();
    const int frames = v.w.framesDrawn();
    v.w.repaintNow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.w.framesDrawn() > frames; }, kytest::eventWaitMs))
        << "the repaint was never drawn";

    const QImage image = v.w.grabImage();
    ASSERT_FALSE(image.isNull());
    const int W = image.width(), H = image.height();
    EXPECT_TRUE(near(pixel(image, 3, H - 3), QColor(173, 216, 230), 2)) << "background at a corner";
    // The upper plate's contact area faces the eye and shows the gap colours,
    // blue at small x, red at large x.
    bool sawBlueish = false, sawReddish = false;
    for (int y = 0; y < H; y += 4)
        for (int x = 0; x < W - 150; x += 4) {
            const QColor c = pixel(image, x, y);
            sawBlueish = sawBlueish || (c.blue() > 150 && c.red() < 60 && c.green() < 200);
            sawReddish = sawReddish || (c.red() > 150 && c.green() < 120 && c.blue() < 60);
        }
    EXPECT_TRUE(sawBlueish && sawReddish) << "the gap scale runs across the plate";
    // The gizmo's corner holds more than background.
    int drawn = 0;
    for (int y = 0; y < 150; y += 3)
        for (int x = W - 150; x < W; x += 3)
            drawn += near(pixel(image, x, y), QColor(173, 216, 230), 2) ? 0 : 1;
    EXPECT_GT(drawn, 20) << "gizmo drawn in the top-right square";

    const QString out = kytest::freshDir("shots") + "/scene.png";
    ASSERT_TRUE(image.save(out, "PNG"));
    if (qEnvironmentVariableIsSet("KYLN_KEEP_SHOT"))
    {
        image.save(qEnvironmentVariable("KYLN_KEEP_SHOT"), "PNG");
        image.copy(110, 165, 60, 45).scaled(480, 360).save(qEnvironmentVariable("KYLN_KEEP_SHOT") + ".crop.png");
    }

    // The texture of a quad made before the context existed reached OpenGL.
    EXPECT_FALSE(v.w.gizmo()->letter(0)->texture.uploadPending());
}

// Qt composes a window that holds an OpenGL widget at most once per refresh
// interval (1000/refresh ms): a repaint asked for within it is posted to the
// event loop instead of painted at once. Repaints in a row always land in the
// interval of the one before, as on a fast machine every repaint after a
// little work does; each is still drawn, at the latest by the next pass of the
// loop, and the last state asked for is the one drawn.
TEST(GlViewDrawGl, RepaintsInARowAreDrawnByTheNextPassOfTheEventLoop)
{
    DrawnView v;
    if (!v.make())
        GTEST_SKIP() << "no OpenGL context on this platform";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QColor colours[] = {QColor(255, 255, 0), QColor(0, 160, 0), QColor(90, 0, 90)};
    int deferred = 0;
    for (const QColor& colour : colours) {
        SCOPED_TRACE(colour.name().toStdString());
        v.w.repaintNow();
        const int afterFirst = v.w.framesDrawn();
        v.w.setBackgroundColor(colour);
        v.w.repaintNow();
        deferred += v.w.framesDrawn() == afterFirst ? 1 : 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return v.w.framesDrawn() > afterFirst; }, kytest::eventWaitMs))
            << "the second repaint was never drawn";
        const QImage image = v.w.grabImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(near(pixel(image, 3, image.height() - 3), colour, 2)) << "the last state asked for is drawn";
    }
    // How many second repaints Qt held back (machine-dependent, for the record).
    ::testing::Test::RecordProperty("deferredRepaints", deferred);
}

TEST(GlViewDrawGl, HiddenPartsAndHoleConesFollowTheirFlags)
{
    DrawnView v;
    if (!v.make())
        GTEST_SKIP() << "no OpenGL context on this platform";
    auto differs = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); y += 2)
            for (int x = 0; x < a.width() - 150; x += 2)
                n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        return n;
    };
    const QImage plain = v.w.grabImage();

    // A hole in the upper plate with one cone standing on it.
    auto* hole = new kyHoleTerm;
    hole->type = kyTERM_HOLE;
    hole->partIndices = {0};
    hole->startPositions = {kyV3d(50, 30, 0)};
    hole->endPositions = {kyV3d(50, 30, -4)};
    hole->normal = kyV3d(0, 1, 0);
    auto* cone = new kyGlCone;
    buildConeMesh(*cone, kyV3d(30, 0, 50), kyV3d(30, 12, 50), 6.0f);
    cone->setColor(QColor(255, 0, 255));
    hole->partCones.append(cone);
    hole->partTransforms.append(cone->modelMatrix);
    v.scene->holes.append(hole);
    const QImage withHole = v.w.grabImage();
    EXPECT_GT(differs(plain, withHole), 20) << "the hole's cone is drawn";

    // A fastener of a visible kind stands in the hole: no cone.
    kyFastenerTerm fastener;
    fastener.type = kyTERM_FASTENER;
    hole->installedFixture = &fastener;
    EXPECT_EQ(differs(plain, v.w.grabImage()), 0);
    // Hiding the fastener kind shows the cone again; hiding holes hides it.
    v.scene->termsVisible[kyTERM_FASTENER] = false;
    EXPECT_EQ(differs(withHole, v.w.grabImage()), 0);
    v.scene->termsVisible[kyTERM_HOLE] = false;
    EXPECT_EQ(differs(plain, v.w.grabImage()), 0);
    v.scene->termsVisible[kyTERM_HOLE] = true;

    // A hidden part is not drawn, nor are the cones standing on it.
    v.scene->partVisible[0] = false;
    const QImage hidden = v.w.grabImage();
    int coloured = 0;
    for (int y = 0; y < hidden.height(); y += 3)
        for (int x = 0; x < hidden.width() - 150; x += 3) {
            const QColor c = QColor::fromRgb(hidden.pixel(x, y));
            coloured += (c.saturation() > 120) ? 1 : 0;
        }
    EXPECT_EQ(coloured, 0) << "only the grey lower plate and the background remain";
    hole->installedFixture = nullptr;
}

// The plate that shows no result is drawn see-through over the one that
// does. Their contact areas lie in one plane, as those of plates touching in
// a project do: the see-through plate's face there must neither fight the
// coloured face for the pixels (triangles and stripes of two shades where
// there is one flat colour) nor leave the frame's alpha below opaque (a
// grabbed picture or screenshot then shows garbage colours, magenta on the
// plates).
TEST(GlViewDrawGl, SeeThroughPlateOverTouchingColouredPlateIsClean)
{
    kyGlWidget w;
    w.resize(480, 360);
    w.setBackgroundColor(QColor(173, 216, 230));
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, kytest::eventWaitMs) || !w.context() || !w.context()->isValid())
        GTEST_SKIP() << "no OpenGL context on this platform";
    auto* scene = new kyNetScene(&w);
    const QString dir = kytest::freshDir("touching");
    // Part 0 below the plane z = 0 with its contact area on top, part 1 on
    // it with its contact area below.
    for (int p = 0; p < 2; ++p) {
        auto* mesh = new kyGlStl;
        ASSERT_TRUE(mesh->load(writePlate(dir, QString("plate%1").arg(p), 0.0f, p == 1)));
        mesh->setVertexColors(QColor::fromRgba(scene->partColours[p]));
        mesh->setSecondaryColors(QColor::fromRgba(scene->partColours[p]));
        scene->partMeshes[p] = mesh;
    }
    scene->project.partCount = 2;
    // Part 0 shows one flat result colour against part 1, so part 1 is
    // see-through.
    kyResultColouring colouring;
    colouring.textureMode = 1;
    colouring.setRange(0.0f, 1.0f);
    colouring.paintSecondary(*scene->partMeshes[0], [](int, const kyV3d&, float& v) {
        v = 1.0f;
        return true;
    });
    scene->textureMode = kyTEXTURE_RAINBOW;
    scene->addPartDisplayItem(0, 1);
    ASSERT_TRUE(scene->partSeeThrough(1));
    ASSERT_FALSE(scene->partSeeThrough(0));
    kyBox3d box;
    scene->updateBoundingBox(box);
    scene->sceneBox = box;
    w.setScene(scene);
    w.gizmoShown = true;

    // From above at a slant (where depth fights are worst) and straight
    // from above.
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        w.setCameraOrientation(orientation);
        w.zoomFit();
        const QImage frame = w.grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        if (qEnvironmentVariableIsSet("KYLN_KEEP_SHOT"))
            frame.save(qEnvironmentVariable("KYLN_KEEP_SHOT") + QString(".touching%1.png").arg(orientation), "PNG");

        // Every pixel opaque: the grab's own bytes are read, since pixel()
        // of an RGB32 image reports every pixel opaque.
        ASSERT_TRUE(frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32
                    || frame.format() == QImage::Format_ARGB32_Premultiplied);
        int translucent = 0;
        for (int y = 0; y < frame.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                translucent += qAlpha(line[x]) != 255 ? 1 : 0;
        }
        EXPECT_EQ(translucent, 0) << "pixels left with an alpha below opaque";

        // The pixels of the coloured face (red, seen through the grey
        // plate) away from its edges, where the plate's sides are seen:
        // lighting changes their shade smoothly, so neighbours differ by a
        // few steps at most; a fight between the two faces changes it by a
        // layer of the see-through colour at once.
        const QImage image = frame.convertToFormat(QImage::Format_RGB32);
        QPolygonF inner;
        for (const QPointF& corner : {QPointF(10, 10), QPointF(90, 10), QPointF(90, 50), QPointF(10, 50)}) {
            double px = 0, py = 0;
            // A model point (x, y, 0) is shown at (y, 0, x).
            ASSERT_TRUE(w.camera().projectPoint(kyV3dDouble(corner.y(), 0, corner.x()), px, py));
            inner << QPointF(px, py);
        }
        auto onFace = [&image](int x, int y) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            return c.red() > c.green() + 40 && c.red() > c.blue() + 40;
        };
        int face = 0, jumps = 0;
        for (int y = 1; y + 1 < image.height(); ++y)
            for (int x = 1; x + 1 < image.width(); ++x) {
                if (!inner.containsPoint(QPointF(x, y), Qt::OddEvenFill) || !onFace(x, y))
                    continue;
                ++face;
                const QColor c = QColor::fromRgb(image.pixel(x, y));
                for (const QColor& n : {QColor::fromRgb(image.pixel(x + 1, y)), QColor::fromRgb(image.pixel(x, y + 1))})
                    if (std::abs(c.red() - n.red()) + std::abs(c.green() - n.green()) + std::abs(c.blue() - n.blue()) > 12) {
                        ++jumps;
                        break;
                    }
            }
        EXPECT_GT(face, image.width() * image.height() / 20) << "the coloured face is seen through the plate";
        EXPECT_EQ(jumps, 0) << "of " << face << " pixels of the face";
    }
}
