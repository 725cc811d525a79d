// Hole markers in the shown view of the main window over a generated
// three-plate stack. A hole's marker on a layer stands at that layer's contact
// point: for the lowest plate on its upper face, for the upper plates on their
// lower faces (the generator puts the contact nodes there). With solid plates
// a marker is thus seen only where its layer's contact face is turned to the
// camera and nothing covers it; the pick tests cones only, so picks reach the
// markers through the plates either way.

#include "kyTestEnv.h"
#include "app/kyWinMain.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlWidget.h"

#include "kyGenTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

bool nearColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool grey(QRgb c)
{
    return std::abs(qRed(c) - qGreen(c)) <= 4 && std::abs(qGreen(c) - qBlue(c)) <= 4;
}

} // namespace

// Top and bottom views with chosen plates shown: at the projected centre of
// each hole's marker on the layer turned to the camera the marker's grey
// differs from the plate a few pixels beside it; through the plate above the
// contact face the plate's own colour is seen.
TEST(HoleMarkersGl, SeenWhereTheirContactFaceIsTurnedToTheCamera)
{
    QString dir;
    ASSERT_TRUE(kytest::generateProject(QStringLiteral("holemarkers"),
                                        {QStringLiteral("--grid=9x7"), QStringLiteral("--plates=3")}, dir));
    unattendedPrompts().clearAnswers();
    auto window = std::make_unique<kyWinMain>();
    window->setupWindow();
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kytest::eventWaitMs));
    window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = window->currentScene();
    ASSERT_NE(scene, nullptr);
    kyGlWidget* view = window->glWidget;
    ASSERT_TRUE(view->context() && view->context()->isValid());
    ASSERT_EQ(scene->holes.size(), 8);
    // Solid plates: while results colour a contact face, the plates that
    // show none are drawn see-through.
    window->onActionNoTexture();
    ASSERT_FALSE(scene->partSeeThrough(2));
    // Every hole shows its markers: the fasteners' kind is hidden.
    scene->termsVisible[kyTERM_FASTENER] = false;
    ASSERT_TRUE(scene->termsVisible[kyTERM_HOLE]);

    struct Row {
        const char* what;
        int preset;       // camera orientation: 1 from above, 2 from below
        bool shown[3];    // plates 0 (lowest) .. 2 (top)
        int layer;        // stack position whose marker is looked at
        bool seen;
    };
    const Row rows[] = {
        {"lowest plate's upper face from above", 1, {true, false, false}, 0, true},
        {"top plate's lower face from below", 2, {false, false, true}, 2, true},
        {"whole stack from above: the top plate covers every marker", 1, {true, true, true}, 2, false},
        {"whole stack from below: the lowest plate covers them", 2, {true, true, true}, 0, false},
    };
    const QString pictures = qEnvironmentVariable("KYLN_TEST_PICTURES");
    int rowIndex = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (int p = 0; p < 3; ++p)
            scene->partVisible[p] = row.shown[p];
        view->setCameraOrientation(row.preset);
        view->repaint();
        QApplication::processEvents();
        const QImage frame = view->grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            frame.save(pictures + QStringLiteral("/hole-markers-%1.png").arg(rowIndex));
        }
        ++rowIndex;
        const double sx = double(frame.width()) / view->width(), sy = double(frame.height()) / view->height();
        for (int h = 0; h < scene->holes.size(); ++h) {
            const kyHoleTerm& hole = *scene->holes[h];
            ASSERT_EQ(hole.partIndices.size(), 3);
            const int j = hole.partIndices.indexOf(row.layer);
            ASSERT_GE(j, 0);
            const float* m = hole.partTransforms[j].m;
            double x = -1, y = -1;
            ASSERT_TRUE(view->camera().projectPoint(kyV3dDouble(m[12], m[13], m[14]), x, y)) << h;
            const QPoint at(int(x * sx), int(y * sy));
            // The plate beside the marker, well outside its few pixels.
            const QPoint beside(at.x() + int(12 * sx), at.y());
            const QRgb centre = frame.pixel(at), plate = frame.pixel(beside);
            if (row.seen) {
                EXPECT_TRUE(grey(centre)) << "hole " << h << " pixel " << std::hex << centre;
                EXPECT_FALSE(nearColour(centre, plate, 12))
                    << "hole " << h << " marker " << std::hex << centre << " plate " << plate;
            } else {
                EXPECT_TRUE(nearColour(centre, plate, 6))
                    << "hole " << h << " centre " << std::hex << centre << " plate " << plate;
            }
        }
    }
}
