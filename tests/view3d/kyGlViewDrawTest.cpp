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

#include <QDataStream>
#include <QFile>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plate 1 thick below the model plane z = h, x in [0, 100], y in [0, 60], as
// a binary STL of a 10 x 6 grid of squares: the top face carries attribute 1
// (the contact area), the bottom face at h - 1 attribute 0.
QString writePlate(const QString& dir, const QString& name, float h)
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
    out << quint32(10 * 6 * 4);
    auto facet = [&out](float nz, const float (&p)[9], quint16 attribute) {
        out << 0.0f << 0.0f << nz;
        for (float v : p)
            out << v;
        out << attribute;
    };
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 6; ++j) {
            const float x0 = 10.0f * i, x1 = x0 + 10, y0 = 10.0f * j, y1 = y0 + 10;
            facet(1, {x0, y0, h, x1, y0, h, x1, y1, h}, 1);
            facet(1, {x0, y0, h, x1, y1, h, x0, y1, h}, 1);
            const float b = h - 1;
            facet(-1, {x0, y0, b, x1, y1, b, x1, y0, b}, 0);
            facet(-1, {x0, y0, b, x0, y1, b, x1, y1, b}, 0);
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

    // A repaint draws at once, without an event loop.
    const int frames = v.w.framesDrawn();
    v.w.repaintNow();
    EXPECT_EQ(v.w.framesDrawn(), frames + 1);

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
