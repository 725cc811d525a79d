// The keys of the main window and the words of a few actions, on the real
// window under a display: a key held with Ctrl, Alt or Meta never does what
// the plain key does; Ctrl+S saves the project wherever the keyboard focus
// is, also when the window is not the active one (no window manager, the
// key handed to the window by the display); the S key writes the view into
// the project's folder and never into the current folder; Remove fastenings
// and a tool click beside every part say what happened; a failed open leaves
// no project action on and no word of the project it closed. Pictures go to
// KYLN_TEST_PICTURES when it is set.

#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyMainServices.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlStl.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>


using namespace kybatchtest;
using kytest::keepPicture;

namespace {

struct ShownProject : GeneratedWindow {
    explicit ShownProject(const QString& tag)
        : GeneratedWindow(tag, {QStringLiteral("--grid=5x4")})
    {
        window->show();
        exposed = QTest::qWaitForWindowExposed(window, kytest::eventWaitMs);
    }
    QString message() const { return window->statusBar()->currentMessage(); }
    QString folder() const { return QFileInfo(scene()->projectPath()).absolutePath(); }
    QByteArray stages() const
    {
        QFile f(dir + QStringLiteral("/proj_stages.bin"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A change of the project that a save writes: the fastenings go.
    void change()
    {
        window->toolBar->action(kyToolBar::RemoveFastenings)->trigger();
    }
    bool exposed = false;
};

// What a save says after such a change, with no Calculate since.
const QString savedWithoutResults = QStringLiteral(
    "Project saved to proj.kvr. The calculated displacements and clamp results were not written: the project has no "
    "results of its inputs as they stand. To have them written, Calculate and save again");

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &event);
}

int fixtureCount(const kyNetScene* scene)
{
    int n = 0;
    for (int i = 0; i < scene->stageTermCount(); ++i)
        n += scene->stageTermAt(i)->type != kyTERM_HOLE;
    return n;
}

// Another window of the program has the keyboard: the main window is not
// the active one, as after a box has gone without a window manager to give
// the keyboard back.
struct OtherWindowActive {
    OtherWindowActive()
    {
        other.setWindowTitle(QStringLiteral("Another window"));
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        active = QTest::qWaitForWindowActive(&other, kytest::eventWaitMs);
    }
    QWidget other;
    bool active = false;
};

} // namespace

// Each plain key of the window's table with Ctrl, Alt or Meta held reaches
// the window (as it does without its shortcut when the window is not the
// active one) and does nothing of the plain key; with Shift it is still the
// plain key. Ctrl+S there saves the project and writes no picture.
TEST(KeysAndWordsGl, HeldModifiersAreNeverThePlainKey)
{
    ShownProject w(QStringLiteral("keys-modifiers"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyGlWidget* view = w.window->glWidget;
    const QString here = QDir::currentPath();
    const QString shot = w.folder() + QStringLiteral("/shot.png");

    const struct {
        int key;
        const char* name;
    } plain[] = {{Qt::Key_S, "S"}, {Qt::Key_W, "W"}, {Qt::Key_PageUp, "Page Up"}, {Qt::Key_PageDown, "Page Down"},
                 {Qt::Key_Escape, "Escape"}};
    const Qt::KeyboardModifiers held[] = {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier,
                                          Qt::ControlModifier | Qt::ShiftModifier};
    // Page Down first, so that Page Up has room to change the light.
    sendKey(w.window, Qt::Key_PageDown);
    for (const auto& key : plain) {
        for (Qt::KeyboardModifiers mods : held) {
            SCOPED_TRACE(std::string(key.name) + " with modifiers " + std::to_string(int(mods)));
            const bool solid = view->solidFlag;
            const float light = view->lightIntensity;
            const QColor background = view->backgroundColor;
            w.window->statusBar()->clearMessage();
            sendKey(w.window, key.key, mods);
            EXPECT_EQ(view->solidFlag, solid);
            EXPECT_EQ(view->lightIntensity, light);
            EXPECT_EQ(view->backgroundColor, background);
            EXPECT_TRUE(w.window->isVisible());
            EXPECT_FALSE(QFileInfo::exists(shot));
            EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/shot.png")));
            EXPECT_FALSE(w.message().startsWith(QStringLiteral("View written"))) << qPrintable(w.message());
        }
    }
    // Shift is no such modifier: Shift+W is W.
    const bool solid = view->solidFlag;
    sendKey(w.window, Qt::Key_W, Qt::ShiftModifier);
    EXPECT_NE(view->solidFlag, solid);
    sendKey(w.window, Qt::Key_W);
    EXPECT_EQ(view->solidFlag, solid);

    // Ctrl+S reaching the window saves the changed project, and says so.
    ASSERT_GT(fixtureCount(w.scene()), 0);
    const QByteArray before = w.stages();
    w.change();
    ASSERT_TRUE(w.window->projectModified());
    sendKey(w.window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.window->projectModified());
    EXPECT_NE(w.stages(), before);
    EXPECT_EQ(w.message(), savedWithoutResults) << qPrintable(w.message());
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/shot.png")));
    keepPicture(w.window->grab().toImage(), QStringLiteral("keys-ctrl-s-saved"));

    // A key of an entry that is off says so, and is not the plain key:
    // Ctrl+S with no project open.
    w.window->toolBar->action(kyToolBar::CloseProject)->trigger();
    ASSERT_EQ(w.scene(), nullptr);
    sendKey(w.window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w.message(), QStringLiteral("Save project (Ctrl+S) is not available now")) << qPrintable(w.message());
}

// The wire frame, by the W key and by the menu's Solid/wire alike, draws the
// edges of every face of every part, the contact faces' as well as the
// body's: at the middle of each edge of each facet, seen from the fitted
// isometric camera, a pixel of the edge colour (black) is found within two
// pixels. The W key and the menu then give the solid parts back.
TEST(KeysAndWordsGl, WireFrameDrawsTheEdgesOfEveryFace)
{
    ShownProject w(QStringLiteral("keys-wireframe"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& scene = *w.scene();
    kyGlWidget* view = w.window->glWidget;
    // Only the parts: no fixture or marker draws over their edges.
    for (bool& shown : scene.termsVisible)
        shown = false;
    view->setCameraOrientation(0);
    QAction* menu = w.window->toolBar->action(kyToolBar::SolidWire);
    ASSERT_TRUE(view->solidFlag);
    ASSERT_TRUE(menu->isChecked());

    // The edges are black lines drawn smoothed: a pixel they cover at least
    // half is darker than 0.6 of the background in every channel.
    QRgb background = 0;
    auto edgeColour = [&background](QRgb c) {
        return qRed(c) <= 0.6 * qRed(background) && qGreen(c) <= 0.6 * qGreen(background)
               && qBlue(c) <= 0.6 * qBlue(background);
    };
    // The facets (of all parts) with an edge whose middle shows no edge
    // colour, and the number of facets looked at.
    auto facetsWithoutEdges = [&](const QString& picture, int& facets) {
        view->repaint();
        QApplication::processEvents();
        const QImage frame = view->grabFramebuffer();
        keepPicture(frame, picture);
        const double sx = double(frame.width()) / view->width(), sy = double(frame.height()) / view->height();
        // The corner below on the left shows the background.
        background = frame.pixel(2, frame.height() - 3);
        // An edge whose middle lies outside the picture counts as seen.
        auto seen = [&](const kyV3d& a, const kyV3d& b) {
            const kyV3d m = (a + b) * 0.5f;
            double x = -1, y = -1;
            const QRect inside = frame.rect().adjusted(2, 2, -3, -3);
            if (!view->camera().projectPoint(kyV3dDouble(m.x, m.y, m.z), x, y) || !inside.contains(int(x * sx), int(y * sy)))
                return true;
            const int cx = int(x * sx), cy = int(y * sy);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QPoint p(cx + dx, cy + dy);
                    if (frame.rect().contains(p) && edgeColour(frame.pixel(p)))
                        return true;
                }
            return false;
        };
        int missing = 0;
        facets = 0;
        for (int part = 0; part < kyGlScene::maxParts; ++part) {
            const kyGlStl* mesh = scene.partMeshes[part];
            if (!mesh || !scene.partVisible[part])
                continue;
            auto look = [&](const kyV3d* positions, const int* indices, int triangles) {
                for (int t = 0; t < triangles; ++t) {
                    const kyV3d p[3] = {mesh->transformPoint(positions[indices[3 * t]]),
                                        mesh->transformPoint(positions[indices[3 * t + 1]]),
                                        mesh->transformPoint(positions[indices[3 * t + 2]])};
                    ++facets;
                    const bool ok = seen(p[0], p[1]) && seen(p[1], p[2]) && seen(p[2], p[0]);
                    missing += ok ? 0 : 1;
                }
            };
            look(mesh->positions, mesh->triangleIndices, mesh->triangleCount);
            look(mesh->secondaryPositions, mesh->secondaryTriangleIndices, mesh->secondaryTriangleCount);
        }
        return missing;
    };

    int facets = 0;
    // Solid: the faces cover most edge middles (the check sees them).
    EXPECT_GT(facetsWithoutEdges(QStringLiteral("wireframe-solid"), facets), facets / 2);
    ASSERT_GT(facets, 100);

    sendKey(w.window, Qt::Key_W);
    ASSERT_FALSE(view->solidFlag);
    EXPECT_FALSE(menu->isChecked());
    EXPECT_EQ(facetsWithoutEdges(QStringLiteral("wireframe-w-key"), facets), 0) << "of " << facets;
    sendKey(w.window, Qt::Key_W);
    EXPECT_TRUE(view->solidFlag);
    EXPECT_TRUE(menu->isChecked());
    const int solidMissing = facetsWithoutEdges(QStringLiteral("wireframe-solid-again"), facets);
    EXPECT_GT(solidMissing, facets / 2);

    menu->trigger();
    ASSERT_FALSE(view->solidFlag);
    EXPECT_EQ(facetsWithoutEdges(QStringLiteral("wireframe-menu"), facets), 0) << "of " << facets;
    menu->trigger();
    EXPECT_TRUE(view->solidFlag);
    EXPECT_EQ(facetsWithoutEdges(QStringLiteral("wireframe-solid-menu"), facets), solidMissing);
}

// The S key writes the view's frame as shot.png into the project's folder
// (replacing the one written before) and says where; the current folder
// stays clean. Without a project it writes nothing and says why.
TEST(KeysAndWordsGl, TheViewsPictureGoesIntoTheProjectsFolder)
{
    ShownProject w(QStringLiteral("keys-picture"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    const QString here = QDir::currentPath();
    ASSERT_NE(QDir(here).canonicalPath(), QDir(w.folder()).canonicalPath());
    const QString shot = w.folder() + QStringLiteral("/shot.png");
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        QFile::remove(shot);
        sendKey(w.window, Qt::Key_S);
        const QImage picture(shot);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), w.window->glWidget->size() * w.window->glWidget->devicePixelRatioF());
        EXPECT_EQ(w.message(), QStringLiteral("View written to ") + shownPath(shot));
        EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/shot.png")));
        if (time == 0)
            keepPicture(picture, QStringLiteral("keys-s-shot"));
    }

    w.window->toolBar->action(kyToolBar::CloseProject)->trigger();
    ASSERT_EQ(w.scene(), nullptr);
    QFile::remove(shot);
    sendKey(w.window, Qt::Key_S);
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/shot.png")));
    EXPECT_TRUE(w.message().startsWith(QStringLiteral("No project is open"))) << qPrintable(w.message());
}

// Ctrl+S saves with the keyboard focus in the view: in the active window
// through the entry's shortcut, and in a window that is not the active one
// (as a box that has gone leaves it without a window manager) through the
// key the display hands the window.
TEST(KeysAndWordsGl, CtrlSSavesWithTheFocusInTheViewAlsoWithoutAWindowManager)
{
    ShownProject w(QStringLiteral("keys-ctrl-s"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyGlWidget* view = w.window->glWidget;
    const QString here = QDir::currentPath();
    const QString shot = w.folder() + QStringLiteral("/shot.png");

    // The active window, the focus in the view.
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window, kytest::eventWaitMs));
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }, kytest::eventWaitMs));
    w.change();
    ASSERT_TRUE(w.window->projectModified());
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.window->projectModified());
    EXPECT_FALSE(QFileInfo::exists(shot));

    // The window not the active one, the focus still in the view: the
    // key's shortcut is not taken (it belongs to the window, which is not
    // active) and the key goes to the view, which hands it to the window.
    w.window->toolBar->action(kyToolBar::CreateEmptyStage)->trigger();
    ASSERT_TRUE(w.window->projectModified());
    OtherWindowActive other;
    ASSERT_TRUE(other.active);
    ASSERT_FALSE(w.window->isActiveWindow());
    ASSERT_EQ(w.window->focusWidget(), view);
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.window->projectModified());
    EXPECT_FALSE(QFileInfo::exists(shot));
    EXPECT_FALSE(QFileInfo::exists(here + QStringLiteral("/shot.png")));
    EXPECT_EQ(w.message(), savedWithoutResults) << qPrintable(w.message());
    // The plain S handed the same way writes the picture.
    QTest::keyClick(view, Qt::Key_S);
    EXPECT_TRUE(QFileInfo::exists(shot));
    keepPicture(w.window->grab().toImage(), QStringLiteral("keys-inactive-window-saved"));
}

// Remove fastenings says how many went (and that a stage without any has
// none to remove, with no undo step); a tool click beside every part says
// that no part, hole or fixture is under the cursor, each time.
TEST(KeysAndWordsGl, RemoveFasteningsAndAClickBesideThePartsSayWhatHappened)
{
    ShownProject w(QStringLiteral("words-remove"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    const int count = fixtureCount(w.scene());
    ASSERT_GT(count, 1);
    QAction* remove = w.window->toolBar->action(kyToolBar::RemoveFastenings);
    remove->trigger();
    EXPECT_EQ(fixtureCount(w.scene()), 0);
    EXPECT_EQ(w.message(),
              QStringLiteral("Remove fastenings: %1 fastenings removed from the current stage").arg(count));
    const int steps = w.window->undoStack->count();
    remove->trigger();
    EXPECT_EQ(w.message(), QStringLiteral("Remove fastenings: the current stage holds no fastening"));
    EXPECT_EQ(w.window->undoStack->count(), steps);
    w.window->onActionUndo();
    EXPECT_EQ(fixtureCount(w.scene()), count);

    // The background of the view: the corner away from the parts and the
    // axes.
    kyGlWidget* view = w.window->glWidget;
    const QPoint beside(view->width() - 4, 4);
    const struct {
        kyToolBar::ActionId tool;
        int selection;
        const char* said;
    } clicks[] = {
        {kyToolBar::AddFastener, 0, "Add Fastener: no hole or fixture under the cursor; click on its marker"},
        {kyToolBar::AddRivet, 0, "Add Rivet: no hole or fixture under the cursor; click on its marker"},
        {kyToolBar::AddFastener, 1, "Add Fastener: no hole under the cursor; click on its marker"},
        {kyToolBar::AddRivet, 1, "Add Rivet: no hole under the cursor; click on its marker"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.said);
        w.window->toolBar->selectionModeBox()->setCurrentIndex(c.selection);
        QAction* tool = w.window->toolBar->action(c.tool);
        if (!tool->isChecked())
            tool->trigger();
        ASSERT_TRUE(tool->isChecked());
        const int before = fixtureCount(w.scene());
        for (int time = 0; time < 3; ++time) {
            w.window->statusBar()->clearMessage();
            QTest::mouseMove(view, beside);
            QTest::mouseClick(view, Qt::LeftButton, {}, beside);
            EXPECT_EQ(w.message(), QString::fromLatin1(c.said)) << "click " << time;
        }
        EXPECT_EQ(fixtureCount(w.scene()), before);
        tool->trigger();
    }
    w.window->toolBar->selectionModeBox()->setCurrentIndex(0);
    w.window->toolBar->action(kyToolBar::AddFastener)->trigger();
    QTest::mouseClick(view, Qt::LeftButton, {}, beside);
    keepPicture(w.window->grab().toImage(), QStringLiteral("words-click-beside-the-parts"));
}

// A failed open closes the project it replaced: every entry of the menus
// and toolbars that needs a project is off (the two that stayed on among
// them), and the status bar no longer says the old project was saved.
TEST(KeysAndWordsGl, AFailedOpenLeavesNoProjectEntryOnAndNoOldWord)
{
    ShownProject w(QStringLiteral("words-failed-open"));
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    w.change();
    w.window->toolBar->action(kyToolBar::SaveProject)->trigger();
    ASSERT_EQ(w.message(), savedWithoutResults);
    QFile bad(w.dir + QStringLiteral("/bad.kvr"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    ASSERT_GT(bad.write("NumberOfParts = 1\r\n"), 0);
    bad.close();
    w.window->onActionOpenProject(w.dir + QStringLiteral("/bad.kvr"));
    ASSERT_EQ(w.scene(), nullptr);
    EXPECT_TRUE(w.message().isEmpty()) << qPrintable(w.message());

    // What works without a project.
    const QStringList free = {"Open project", "Help", "Customize", "Solid/wire", "Separate junction area",
                              "Light on/off", "&Exit", "Workspace", "Status bar", "Range", "Help topics", "&About",
                              "Camera rotate", "Camera pan", "Camera save", "Camera load", "Camera isometric",
                              "Camera front", "Camera back", "Camera top", "Camera bottom", "Camera left",
                              "Camera right", "Perspective/Orthogonal projection", "Calculate "};
    QList<QAction*> entries;
    QList<QMenu*> menus;
    for (QAction* a : w.window->menuBar()->actions())
        if (a->menu())
            menus << a->menu();
    while (!menus.isEmpty()) {
        for (QAction* a : menus.takeFirst()->actions()) {
            if (a->menu())
                menus << a->menu();
            else
                entries << a;
        }
    }
    for (QToolBar* bar : w.window->findChildren<QToolBar*>())
        entries << bar->actions();
    const auto& recent = w.window->recentFileActions;
    for (QAction* a : entries) {
        if (a->isSeparator() || a->text().isEmpty() || free.contains(a->text())
            || std::find(std::begin(recent), std::end(recent), a) != std::end(recent))
            continue;
        EXPECT_FALSE(a->isEnabled()) << qPrintable(a->text());
    }
    for (kyToolBar::ActionId id : {kyToolBar::ReportMonitor, kyToolBar::LoadGrid})
        EXPECT_FALSE(w.window->toolBar->action(id)->isEnabled()) << qPrintable(w.window->toolBar->action(id)->text());
    keepPicture(w.window->grab().toImage(), QStringLiteral("words-after-failed-open"));
}
