// The desktop program: the window's set-up (menus, toolbars, dock, status
// bar, intro), the enable rules of every action, the mouse modes and the
// selection mode, the view slots and the keyboard, the colour legend, camera
// files, the force histogram, help, the tool launchers, closing, and kyln
// without arguments. Suites named ...Gl show the window under a display with
// a real OpenGL context.

#include "kyBatchTestSupport.h"
#include "common/kyMainServices.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"
#include "kyTestPictures.h"
#include "kyWorkspaceRows.h"

#include "app/kyLegendTicks.h"
#include "app/kyWinMain.h"
#include "dialogs/kyWinDialogPlot.h"
#include "assembly/kyClampTerm.h"
#include "commands/kyCommandAddFFE.h"
#include "assembly/kyFixtureLibrary.h"
#include "assembly/kyDrillTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "gaps/kyStencil.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "view3d/kyCamera.h"
#include "view3d/kyGlScene.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeGeometry.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#ifdef KYLN_HAVE_X11
#include "kyX11Windows.h"
#endif

using namespace kybatchtest;

namespace {

// Repaints the view and waits for the frame: Qt paints it at once, or holds
// it back to the next pass of the event loop when the window was composed
// less than a refresh interval ago.
void waitForFrame(kyGlWidget* view)
{
    const int frames = view->framesDrawn();
    view->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->framesDrawn() > frames; }, kytest::eventWaitMs))
        << "the repaint was never drawn";
}

// A set-up main window; shown() runs the intro and waits until it shows the
// window (needs a display).
struct Desktop {
    Desktop()
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        window = new kyWinMain;
        window->setupWindow();
    }
    ~Desktop() { delete window; }
    kyWinMain* operator->() const { return window; }
    bool shown()
    {
        window->startIntro();
        return QTest::qWaitFor([this] { return window->isVisible(); }, kytest::eventWaitMs)
               && QTest::qWaitForWindowExposed(window, kytest::eventWaitMs);
    }
    QString transcript() const { return unattendedPrompts().transcript().join('\n'); }
    // The window shown, with the project at path opened in it; null when
    // either failed.
    kyNetScene* showWithProject(const QString& path)
    {
        if (path.isEmpty() || !shown())
            return nullptr;
        window->onActionOpenProject(path);
        return window->currentScene();
    }
    kyWinMain* window;
};

// A scene of n holes and a current stage holding two fasteners, a clamp and
// a drill (positions 0 to 3), put into the window's view.
kyNetScene* selectionScene(kyWinMain* w, int holes)
{
    auto* scene = new kyNetScene(w->glWidget);
    for (int i = 0; i < holes; ++i)
        scene->holes.append(new kyHoleTerm);
    kyStage* stage = scene->createStage(QStringLiteral("s"));
    stage->addTerm(new kyFastenerTerm);
    stage->addTerm(new kyFastenerTerm);
    stage->addTerm(new kyClampTerm);
    stage->addTerm(new kyDrillTerm);
    w->glWidget->setScene(scene);
    return scene;
}

void sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(w, &event);
}

using kytest::keepPicture;

QString generated(const QString& tag, const QStringList& args = {QStringLiteral("--grid=5x4")})
{
    QString dir;
    auto gen = generate(tag, args, dir);
    return gen ? dir + QStringLiteral("/proj.kvr") : QString();
}

QByteArray cameraBytes(const kyCamera& camera)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    camera.save(buffer);
    return buffer.data();
}

QStringList menuEntries(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << "-";
        else if (a->menu())
            out << a->text() + ">";
        else if (!a->text().isEmpty())
            out << a->text();
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The window.

// The intro shows the window with its menus, toolbars, dock and status bar;
// a second intro does nothing. A closed window stores its geometry, which
// the next intro restores.
TEST(DesktopGl, IntroShowsTheWindowWithEveryMenuToolbarAndDock)
{
    // No recent projects: the tests before this one in the program may
    // have opened some through the File menu.
    appSettings()->remove(QStringLiteral("pxt_recentFileList5"));
    {
        Desktop d;
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->windowTitle(), QStringLiteral("KYLN Simulator"));
        EXPECT_EQ(d->size(), d->defaultSize());
        EXPECT_EQ(d->height(), 720);
        EXPECT_GE(d->width(), 1024);
        ASSERT_TRUE(d.shown());
        EXPECT_EQ(d->splash, nullptr);
        d->onSignalTimerIntro();
        EXPECT_TRUE(d->isVisible());

        QStringList titles;
        for (QAction* a : d->mainMenu->actions())
            titles << a->text();
        EXPECT_EQ(titles, QStringList({"&File", "&View", "&Gap", "&Fastening", "&Tools", "&Help"}));
        const QList<QAction*> menus = d->mainMenu->actions();
        EXPECT_EQ(menuEntries(menus[0]->menu()),
                  QStringList({"Open project", "Close project", "Save project", "Save project as...", "-",
                               "Export net", "Export contact zone", "Export model for cluster version", "-",
                               "Report monitor results",
                               "-", "-", "&Exit"}));
        EXPECT_EQ(menuEntries(menus[1]->menu()),
                  QStringList({"Workspace", "Status bar", "Range", "View point>", "Control type>", "-",
                               "Solid/wire", "Separate junction area", "Light on/off", "-", "Camera save",
                               "Camera load", "-", "Reset hole normals", "Invert monitor points",
                               "Hide all test views"}));
        EXPECT_EQ(menuEntries(menus[2]->menu()),
                  QStringList({"Load Init gap from bin file", "Load Init gap from txt file", "-",
                               "Save Init gap to bin file", "Save Init gap to txt file", "-",
                               "Save current gap to txt file", "Save cloud of current gaps", "-", "Compare Init gaps",
                               "-", "Reset stg template", "Save stg template", "Load Init gaps based on stg points",
                               "-", "Load Best Fit pattern", "Import Best Fit measurements",
                               "Reset Init gap with Best Fit gap", "-", "Load statistics", "-", "Export Init gaps for cluster version", "-",
                               "Load tangential gap in holes", "Generate tangential gap in holes"}));
        EXPECT_EQ(menuEntries(menus[3]->menu()),
                  QStringList({"Fastening library", "Default fasteners", "Remove fastenings", "Load fastenings",
                               "Load fastenings for order", "Run fastening command", "-", "Save current fastenings", "Save SLV file",
                               "Export fast data in Excel", "-", "Load force results", "Change forces in fasteners",
                               "Load force by diameters"}));
        EXPECT_EQ(menuEntries(menus[4]->menu()),
                  QStringList({"Save screenshot", "Save list of screenshots", "Plot statistics", "Customize", "-",
                               "Load gravity", "Load coordinate grid", "-", "Export node indices for holes", "-",
                               "Add contact MPC to bdf file", "Add contact forces to bdf file", "-",
                               "Load CFEM points", "Run CFEM", "-", "FFE order mode"}));
        EXPECT_EQ(menuEntries(menus[5]->menu()), QStringList({"Help topics", "&About"}));
        QMenu* viewPoint = menus[1]->menu()->actions().at(3)->menu();
        EXPECT_EQ(menuEntries(viewPoint), QStringList({"Camera isometric", "Camera front", "Camera back", "Camera top",
                                                       "Camera bottom", "Camera left", "Camera right"}));
        EXPECT_FALSE(d->recentSeparator->isVisible());
        EXPECT_TRUE(d->actionWorkspace->isChecked());
        EXPECT_TRUE(d->actionStatusBar->isChecked());
        EXPECT_FALSE(d->actionRange->isChecked());
        EXPECT_EQ(d->mainMenu->contextMenuPolicy(), Qt::NoContextMenu);

        EXPECT_EQ(d->toolBarArea(d->toolBar), Qt::TopToolBarArea);
        EXPECT_EQ(d->toolBarArea(d->leftToolBar), Qt::LeftToolBarArea);
        EXPECT_EQ(d->dockWidgetArea(d->workPanel), Qt::LeftDockWidgetArea);
        EXPECT_TRUE(d->workPanel->isVisible());
        EXPECT_FALSE(d->workPanel->treesReady);
        EXPECT_EQ(d->workPanel->features(), QDockWidget::NoDockWidgetFeatures);
        EXPECT_EQ(d->centralWidget(), d->glWidget);
        EXPECT_EQ(d->glWidget->clickMode(), 12);
        EXPECT_EQ(d->glWidget->backgroundColor, QColor(200, 200, 255));
        ASSERT_NE(d->glWidget->context(), nullptr);
        EXPECT_TRUE(d->glWidget->context()->isValid());

        // Status bar: lower bound, colour bar, upper bound, "Bound", threshold.
        EXPECT_EQ(d->minEdit->text(), QStringLiteral("0"));
        EXPECT_EQ(d->maxEdit->text(), QStringLiteral("1"));
        EXPECT_EQ(d->boundEdit->text(), QLocale().toString(0.5)) << "the locale's form";
        EXPECT_EQ(d->boundLabel->text(), QStringLiteral("Bound"));
        EXPECT_EQ(d->colorBarLabel->pixmap(Qt::ReturnByValue).size(), QSize(108, 16));
        EXPECT_LT(d->minEdit->x(), d->colorBarLabel->x());
        EXPECT_LT(d->colorBarLabel->x(), d->maxEdit->x());
        EXPECT_LT(d->maxEdit->x(), d->boundLabel->x());
        EXPECT_LT(d->boundLabel->x(), d->boundEdit->x());

        // The View menu's switches.
        d->actionWorkspace->setChecked(false);
        EXPECT_FALSE(d->workPanel->isVisible());
        d->actionWorkspace->setChecked(true);
        d->actionStatusBar->setChecked(false);
        EXPECT_FALSE(d->statusBar()->isVisible());
        d->actionStatusBar->setChecked(true);
        EXPECT_TRUE(d->statusBar()->isVisible());

        keepPicture(d->grab().toImage(), QStringLiteral("desktop-empty"));
        d->resize(900, 500);
        QTest::qWait(50);
        EXPECT_TRUE(d->close());
        EXPECT_FALSE(d.transcript().contains(QLatin1String("SIMULATOR"))) << "no project: no question";
    }
    QSettings* settings = appSettings();
    EXPECT_FALSE(settings->value(QStringLiteral("pxt_geo_winMain5")).toByteArray().isEmpty());
    EXPECT_FALSE(settings->value(QStringLiteral("pxt_lay_winMain5")).toByteArray().isEmpty());
    Desktop again;
    ASSERT_TRUE(again.shown());
    EXPECT_EQ(again->size(), QSize(900, 500));
    settings->remove(QStringLiteral("pxt_geo_winMain5"));
    settings->remove(QStringLiteral("pxt_lay_winMain5"));
}

// At the window's default size every entry of the main and the view toolbars
// is in sight, Calculate and the result boxes at the main toolbar's end and
// the gap-cloud tools at the view toolbar's among them (no overflow button),
// with a project open; the workspace dock widens and narrows by a drag of
// its edge.
TEST(DesktopGl, DefaultSizeShowsTheWholeToolbarAndTheDockWidens)
{
    appSettings()->remove(QStringLiteral("pxt_geo_winMain5"));
    appSettings()->remove(QStringLiteral("pxt_lay_winMain5"));
    Desktop d;
    ASSERT_NE(d.showWithProject(generated(QStringLiteral("toolbar-room"))), nullptr);
    QApplication::processEvents();
    kyToolBar* bar = d->toolBar;
    EXPECT_EQ(d->toolBarArea(bar), Qt::TopToolBarArea);
    int shownEntries = 0;
    for (QToolBar* row : {static_cast<QToolBar*>(bar), bar->analysisBar(), bar->resultBar(),
                          static_cast<QToolBar*>(d->leftToolBar), d->leftToolBar->displayBar()})
        for (QAction* a : row->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            QWidget* w = row->widgetForAction(a);
            ASSERT_NE(w, nullptr) << a->text().toStdString();
            EXPECT_TRUE(w->isVisible()) << a->text().toStdString();
            EXPECT_LE(w->geometry().right(), row->contentsRect().right()) << a->text().toStdString();
            EXPECT_LE(w->geometry().bottom(), row->contentsRect().bottom()) << a->text().toStdString();
            ++shownEntries;
        }
    EXPECT_GT(shownEntries, 25);
    for (QWidget* w : std::initializer_list<QWidget*>{bar->calculateButton(), bar->resultTypeBox(),
                                                      bar->selectionModeBox(), bar->visualizationModeBox()})
        EXPECT_TRUE(w->isVisible());
    for (QToolBar* row : {static_cast<QToolBar*>(bar), bar->analysisBar(), bar->resultBar(),
                          static_cast<QToolBar*>(d->leftToolBar), d->leftToolBar->displayBar()})
        for (QToolButton* more : row->findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(more->isVisible());
    keepPicture(d->grab().toImage(), QStringLiteral("desktop-default-size"));
    // The result row is hidden and shown with the main toolbar, the display
    // tools with the view toolbar.
    bar->hide();
    EXPECT_FALSE(bar->analysisBar()->isVisible());
    EXPECT_FALSE(bar->resultBar()->isVisible());
    bar->show();
    EXPECT_TRUE(bar->analysisBar()->isVisible());
    EXPECT_TRUE(bar->resultBar()->isVisible());
    d->leftToolBar->hide();
    EXPECT_FALSE(d->leftToolBar->displayBar()->isVisible());
    d->leftToolBar->show();
    EXPECT_TRUE(d->leftToolBar->displayBar()->isVisible());

    // A drag of the dock's right edge, 150 pixels to the right and back.
    QWidget* dock = d->workPanel;
    const int before = dock->width();
    const int extent = d->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, d.window);
    auto drag = [&](int dx) {
        const QPoint from(dock->geometry().right() + 1 + extent / 2, dock->geometry().center().y());
        const QPoint to = from + QPoint(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, d->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(d.window, &press);
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + QPoint(dx * step / 5, 0);
            QMouseEvent move(QEvent::MouseMove, at, d->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(d.window, &move);
            // The window moves its separator on a timer.
            QTest::qWait(20);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, d->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(d.window, &release);
        QApplication::processEvents();
    };
    drag(150);
    EXPECT_GE(dock->width(), before + 140);
    keepPicture(d->grab().toImage(), QStringLiteral("desktop-dock-widened"));
    drag(-150);
    EXPECT_LE(dock->width(), before + 10);
}

// Every action of both toolbars and the combo boxes: enabled before a project
// is open, after the open, and after the close (Undo and Redo follow the undo
// stack). Every receiver slot exists on the window.
TEST(DesktopGl, ActionStatesBeforeOpenAfterOpenAfterClose)
{
    const QString path = generated(QStringLiteral("enable"));
    ASSERT_FALSE(path.isEmpty());
    Desktop d;
    ASSERT_TRUE(d.shown());
    EXPECT_TRUE(d->toolBar->unconnectedSlots().isEmpty()) << qPrintable(d->toolBar->unconnectedSlots().join(' '));

    // Text, then the state before open (B), after open (O), after close (C).
    struct Row {
        const char* text;
        const char* states; // three of '+' on, '-' off
    };
    const Row mainRows[kyToolBar::ActionCount] = {
        {"Open project", "+++"}, {"Close project", "-+-"}, {"Save project", "-+-"},
        {"Save project as...", "-+-"}, {"Load coordinate grid", "-+-"}, {"Load fastenings", "-+-"},
        {"Run fastening command", "-+-"}, {"Export fast data in Excel", "-+-"}, {"Export net", "-+-"},
        {"Export contact zone", "-+-"}, {"Export model for cluster version", "-+-"}, {"Undo", "---"},
        {"Redo", "---"}, {"Help", "+++"}, {"Add Fastener", "-+-"}, {"Add Rivet", "-+-"}, {"Add Drill", "-+-"},
        {"Add Clamp", "-+-"}, {"Add Probe", "-+-"}, {"Select All", "-+-"}, {"Unselect All", "-+-"},
        {"Select identical", "-+-"}, {"Unselect identical", "-+-"}, {"Select single", "-+-"},
        {"Unselect single", "-+-"}, {"Select quad", "-+-"}, {"Unselect quad", "-+-"}, {"Finish group", "-+-"},
        {"Point explore", "-+-"}, {"Arrange by number", "-+-"}, {"Arrange by gap", "-+-"},
        {"Arrange by probability", "-+-"}, {"Random gap generator", "-+-"}, {"Random force generator", "-+-"},
        {"Calculate forces", "-+-"}, {"Calculate forces in nodes", "-+-"}, {"Calculate pressure", "-+-"},
        {"Create empty stage", "-+-"}, {"Customize", "+++"}, {"Report monitor results", "-+-"},
        {"Load Init gap from bin file", "-+-"}, {"Save Init gap to bin file", "-+-"}, {"Load statistics", "-+-"},
        {"Load Init gap from txt file", "-+-"}, {"Load Init gaps based on stg points", "-+-"},
        {"Compare Init gaps", "-+-"}, {"Reset stg template", "-+-"}, {"Save stg template", "-+-"},
        {"Save Init gap to txt file", "-+-"}, {"Save current gap to txt file", "-+-"},
        {"Save cloud of current gaps", "-+-"}, {"Export Init gaps for cluster version", "-+-"},
        {"Load tangential gap in holes", "-+-"}, {"Generate tangential gap in holes", "-+-"},
        {"Solid/wire", "+++"}, {"Separate junction area", "+++"}, {"Light on/off", "+++"},
        {"Fastening library", "-+-"}, {"Default fasteners", "-+-"}, {"Remove fastenings", "-+-"},
        {"Load force results", "-+-"}, {"Change forces in fasteners", "-+-"}, {"Load force by diameters", "-+-"},
        {"Save current fastenings", "-+-"}, {"Save SLV file", "-+-"}, {"Save screenshot", "-+-"},
        {"Save list of screenshots", "-+-"}, {"Plot statistics", "-+-"}, {"Export node indices for holes", "-+-"},
        {"Add contact MPC to bdf file", "-+-"}, {"Add contact forces to bdf file", "-+-"}, {"Load gravity", "-+-"},
    };
    // The view toolbar: off until the first open; after the close the
    // camera tools and the projection stay on, the tools that need a
    // project go off.
    const char* const viewTexts[kyLeftToolBar::ActionCount] = {
        "Camera rotate", "Camera pan", "Camera save", "Camera load", "Camera isometric", "Camera front",
        "Camera back", "Camera top", "Camera bottom", "Camera left", "Camera right",
        "Perspective/Orthogonal projection", "Camera Zoom to fit model", "No texture", "Texture rainbow",
        "Texture binary", "Rainbow balls", "Vectors on/off", "Global scale range", "Local scale range",
        "User scale range", "Display info", "Monitor points", "Interpolate initial gap",
        "Verify arrangement for gap cloud", "Calculate forces for gap cloud"};

    auto check = [&](int phase, const char* name) {
        SCOPED_TRACE(name);
        // A hidden action reads as disabled: the selection tools are shown
        // while their states are read.
        const bool selectionShown = d->toolBar->selectionGroup()->isVisible();
        d->toolBar->selectionGroup()->setVisible(true);
        for (int id = 0; id < kyToolBar::ActionCount; ++id) {
            QAction* a = d->toolBar->action(kyToolBar::ActionId(id));
            ASSERT_EQ(a->text(), QString::fromLatin1(mainRows[id].text));
            EXPECT_EQ(a->isEnabled(), mainRows[id].states[phase] == '+') << mainRows[id].text;
        }
        d->toolBar->selectionGroup()->setVisible(selectionShown);
        const bool projectOpen = phase == 1;
        EXPECT_EQ(d->toolBar->resultTypeBox()->isEnabled(), projectOpen);
        EXPECT_EQ(d->toolBar->selectionModeBox()->isEnabled(), projectOpen);
        EXPECT_EQ(d->toolBar->visualizationModeBox()->isEnabled(), projectOpen);
        EXPECT_EQ(d->toolBar->calculateAction()->isEnabled(), phase != 0);
        for (int id = 0; id < kyLeftToolBar::ActionCount; ++id) {
            QAction* a = d->leftToolBar->action(kyLeftToolBar::ActionId(id));
            ASSERT_EQ(a->text(), QString::fromLatin1(viewTexts[id]));
            const bool camera = id <= kyLeftToolBar::Projection;
            EXPECT_EQ(a->isEnabled(), phase == 1 || (phase == 2 && camera)) << viewTexts[id];
        }
    };
    check(0, "before open");
    EXPECT_EQ(d->toolBar->calcState(), kyToolBar::NoProject);

    d->onActionOpenProject(path);
    ASSERT_NE(d->currentScene(), nullptr);
    check(1, "after open");
    EXPECT_EQ(d->toolBar->calcState(), 0);
    EXPECT_TRUE(d->leftToolBar->action(kyLeftToolBar::UserScale)->isChecked());
    EXPECT_FALSE(d->leftToolBar->action(kyLeftToolBar::DisplayInfo)->isChecked());
    EXPECT_EQ(d->toolBar->resultTypeBox()->currentIndex(), int(d->currentScene()->displayedField));

    // Undo and Redo follow the stack.
    class Step : public QUndoCommand
    {
    public:
        void redo() override {}
        void undo() override {}
    };
    d->undoStack->push(new Step);
    EXPECT_TRUE(d->toolBar->action(kyToolBar::Undo)->isEnabled());
    d->toolBar->action(kyToolBar::Undo)->trigger();
    EXPECT_TRUE(d->toolBar->action(kyToolBar::Redo)->isEnabled());
    EXPECT_FALSE(d->toolBar->action(kyToolBar::Undo)->isEnabled());
    d->toolBar->action(kyToolBar::Redo)->trigger();
    d->undoStack->clear();

    unattendedPrompts().queueAnswer(int(kyPromptService::Close));
    d->toolBar->action(kyToolBar::CloseProject)->trigger();
    ASSERT_EQ(d->currentScene(), nullptr);
    check(2, "after close");
}

// The tools of the main toolbar: each switches the scene's mouse mode, the
// check marks, the view's cursor and click mode; a second click switches a
// tool off; Select All and Unselect All act at once in the group modes; the
// selection mode decides which tools are shown.
TEST(DesktopGl, MouseModesAndSelectionMode)
{
    Desktop d;
    ASSERT_TRUE(d.shown());
    struct Pushed {
        QVector<int> indices;
        int mode;
        bool select;
    };
    QVector<Pushed> pushed;
    d->toolBar->selectSetHandler = [&](const QVector<int>& indices, int mode, bool select) {
        pushed.append({indices, mode, select});
    };
    kyToolBar* bar = d->toolBar;
    auto trigger = [bar](int code) { bar->modeAction(code)->trigger(); };

    // Without a project nothing changes.
    bar->onActionAddFastener();
    EXPECT_EQ(bar->checkedModeIndex(), -1);

    kyNetScene* scene = selectionScene(d.window, 12);
    bar->onNewScene();
    d->glWidget->setCursor(Qt::ArrowCursor);
    auto cursorIs = [&](int type) {
        const QCursor c = d->glWidget->cursor();
        if (type < 0)
            return c.shape() == Qt::ArrowCursor;
        return c.shape() == Qt::BitmapCursor && c.pixmap().toImage() == d->cursors[type]->pixmap().toImage();
    };

    // Each tool on its own: the cursor and click mode it sets.
    const struct {
        int code;
        int cursor;
        int click;
    } tools[] = {{0, 0, 12}, {1, 1, 12}, {2, 2, 12}, {3, 3, 13}, {4, 4, 13}, {5, 5, 12}, {8, 6, 12},
                 {9, 7, 12}, {10, 6, 12}, {11, 7, 12}, {12, 6, 1}, {13, 7, 1}};
    for (const auto& t : tools) {
        SCOPED_TRACE(t.code);
        trigger(t.code);
        EXPECT_EQ(scene->editMode, t.code);
        EXPECT_EQ(bar->checkedModeIndex(), t.code);
        EXPECT_TRUE(cursorIs(t.cursor));
        EXPECT_EQ(d->glWidget->clickMode(), t.click);
        // The same tool again switches it off.
        trigger(t.code);
        EXPECT_EQ(scene->editMode, -1);
        EXPECT_EQ(bar->checkedModeIndex(), -1);
        EXPECT_TRUE(cursorIs(-1));
        EXPECT_EQ(d->glWidget->clickMode(), 12);
    }
    // Fastener then rivet: only the rivet stays checked.
    trigger(0);
    trigger(1);
    EXPECT_EQ(scene->editMode, 1);
    EXPECT_EQ(bar->checkedModeIndex(), 1);
    EXPECT_FALSE(bar->modeAction(0)->isChecked());

    // Select All: nothing pushed in mode 0; all 12 holes in mode 1; the
    // fasteners and the drill (0, 1, 3) in mode 2; the clamp in mode 4.
    trigger(6);
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(scene->editMode, 6);
    EXPECT_EQ(bar->checkedModeIndex(), -1);
    bar->selectionModeBox()->setCurrentIndex(1);
    EXPECT_EQ(scene->selectionMode, 1);
    trigger(6);
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(pushed[0].indices, QVector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(pushed[0].mode, 1);
    EXPECT_TRUE(pushed[0].select);
    EXPECT_EQ(bar->checkedModeIndex(), -1);
    bar->onActionSelectionMode(2);
    EXPECT_EQ(bar->selectionModeBox()->currentIndex(), 2);
    trigger(7);
    ASSERT_EQ(pushed.size(), 2);
    EXPECT_EQ(pushed[1].indices, QVector<int>({0, 1, 3}));
    EXPECT_FALSE(pushed[1].select);
    bar->onActionSelectionMode(4);
    trigger(6);
    ASSERT_EQ(pushed.size(), 3);
    EXPECT_EQ(pushed[2].indices, QVector<int>({2}));
    bar->onActionSelectionMode(3); // no probe: nothing to push
    trigger(6);
    EXPECT_EQ(pushed.size(), 3);

    // The groups shown per selection mode.
    const struct {
        int mode;
        bool fixtures, clampProbe, selection;
    } shown[] = {{0, true, true, false}, {1, true, false, true}, {2, false, false, true},
                 {3, false, false, true}, {4, false, false, true}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.mode);
        bar->onActionSelectionMode(s.mode);
        EXPECT_EQ(bar->fixtureGroup()->isVisible(), s.fixtures);
        EXPECT_EQ(bar->clampProbeGroup()->isVisible(), s.clampProbe);
        EXPECT_EQ(bar->selectionGroup()->isVisible(), s.selection);
    }

    // From group mode 1 to 2: the quad tool survives, the identical tool does not.
    bar->onActionSelectionMode(1);
    trigger(12);
    bar->onActionSelectionMode(2);
    EXPECT_EQ(scene->editMode, 12);
    EXPECT_EQ(bar->checkedModeIndex(), 12);
    EXPECT_EQ(d->glWidget->clickMode(), 1);
    bar->onActionSelectionMode(1);
    trigger(8);
    bar->onActionSelectionMode(2);
    EXPECT_EQ(scene->editMode, -1);
    EXPECT_EQ(bar->checkedModeIndex(), -1);

    // Finish group: mode 14 with nothing checked; again: -1.
    trigger(14);
    EXPECT_EQ(scene->editMode, 14);
    EXPECT_EQ(bar->checkedModeIndex(), -1);
    trigger(14);
    EXPECT_EQ(scene->editMode, -1);

    // Point explore hides the explore label whenever the tool changes.
    scene->valueLabel->show();
    trigger(5);
    EXPECT_FALSE(scene->valueLabel->isVisible());
}

// The keys that no menu carries, each with its effect.
TEST(DesktopGl, KeyboardTable)
{
    Desktop d;
    kyNetScene* scene = d.showWithProject(generated(QStringLiteral("keys")));
    ASSERT_NE(scene, nullptr);
    QTest::qWait(50);

    // S, also with Shift: the view's frame as "shot.png" in the project's
    // folder.
    const QString shotPath = QFileInfo(scene->projectPath()).absolutePath() + QStringLiteral("/shot.png");
    sendKey(d.window, Qt::Key_S, Qt::ShiftModifier);
    const QImage shot(shotPath);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), d->glWidget->size() * d->glWidget->devicePixelRatioF());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("shot.png")));

    // W: solid off and on, as the menu's solid or wire frame: the wire
    // frame draws the lines instead of the triangles.
    const int flags = scene->drawFlags();
    sendKey(d.window, Qt::Key_W);
    EXPECT_FALSE(d->glWidget->solidFlag);
    EXPECT_EQ(scene->drawFlags() & kyGlGeo::TRIANGLES, 0);
    EXPECT_NE(scene->drawFlags() & kyGlGeo::LINES, 0);
    sendKey(d.window, Qt::Key_W);
    EXPECT_TRUE(d->glWidget->solidFlag);
    EXPECT_EQ(scene->drawFlags(), flags);

    // Page Up at full light and full blue changes nothing; Page Down lowers
    // both, Page Up raises them again.
    EXPECT_FLOAT_EQ(d->glWidget->lightIntensity, 1.0f);
    sendKey(d.window, Qt::Key_PageUp);
    EXPECT_FLOAT_EQ(d->glWidget->lightIntensity, 1.0f);
    EXPECT_EQ(d->glWidget->backgroundColor.blue(), 255);
    sendKey(d.window, Qt::Key_PageDown);
    EXPECT_NEAR(d->glWidget->lightIntensity, 0.9f, 1e-6);
    EXPECT_EQ(d->glWidget->backgroundColor.blue(), 230);
    for (int i = 0; i < 12; ++i)
        sendKey(d.window, Qt::Key_PageDown);
    EXPECT_FLOAT_EQ(d->glWidget->lightIntensity, 0.0f);
    EXPECT_EQ(d->glWidget->backgroundColor.blue(), 0);
    sendKey(d.window, Qt::Key_PageUp);
    EXPECT_NEAR(d->glWidget->lightIntensity, 0.1f, 1e-6);
    EXPECT_EQ(d->glWidget->backgroundColor.blue(), 25);
    EXPECT_EQ(d->glWidget->backgroundColor.red(), 200);

    // Ctrl+5 and Ctrl+6 (or Alt): the colour chooser's colour is stored; a
    // cancelled chooser changes nothing.
    unattendedPrompts().queueAnswer(QColor(1, 2, 3));
    sendKey(d.window, Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(scene->trialNodeColor, QColor(1, 2, 3));
    unattendedPrompts().queueAnswer(QVariant());
    sendKey(d.window, Qt::Key_5, Qt::AltModifier);
    EXPECT_EQ(scene->trialNodeColor, QColor(1, 2, 3));
    unattendedPrompts().queueAnswer(QColor(4, 5, 6));
    sendKey(d.window, Qt::Key_6, Qt::AltModifier);
    EXPECT_EQ(scene->measurementPointColor, QColor(4, 5, 6));
    unattendedPrompts().queueAnswer(QVariant());
    sendKey(d.window, Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(scene->measurementPointColor, QColor(4, 5, 6));
    EXPECT_TRUE(d.transcript().contains(QLatin1String(" trial Nodes color")));
    EXPECT_TRUE(d.transcript().contains(QLatin1String(" measurement points color")));

    // Ctrl or Alt+M opens the Scale dialog and Ctrl+K the rigid-motion
    // dialog (answered at once by the unattended prompts); the test-view
    // keys draw without a word; without the modifier the digits do nothing.
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* tool; // null: nothing happens
    } later[] = {{Qt::Key_M, Qt::ControlModifier, "Scale: answered 0"},
                 {Qt::Key_M, Qt::AltModifier, "Scale: answered 0"},
                 {Qt::Key_M, Qt::NoModifier, nullptr},
                 {Qt::Key_H, Qt::ControlModifier, nullptr},
                 {Qt::Key_J, Qt::ControlModifier, nullptr},
                 {Qt::Key_H, Qt::AltModifier, nullptr},
                 {Qt::Key_K, Qt::ControlModifier, "Rigid Motion: answered 0"},
                 {Qt::Key_1, Qt::ControlModifier, nullptr},
                 {Qt::Key_8, Qt::AltModifier, nullptr},
                 {Qt::Key_0, Qt::AltModifier, nullptr},
                 {Qt::Key_7, Qt::ControlModifier, nullptr},
                 {Qt::Key_7, Qt::NoModifier, nullptr},
                 {Qt::Key_I, Qt::ControlModifier, nullptr},
                 {Qt::Key_Q, Qt::NoModifier, nullptr}};
    for (const auto& row : later) {
        SCOPED_TRACE(row.key);
        unattendedPrompts().clearTranscript();
        sendKey(d.window, row.key, row.mods);
        if (row.tool)
            EXPECT_TRUE(d.transcript().contains(QString::fromLatin1(row.tool))) << qPrintable(d.transcript());
        else
            EXPECT_TRUE(d.transcript().isEmpty()) << qPrintable(d.transcript());
    }

    // The platform's Redo keys and Alt+Backspace for Undo act on the undo
    // stack like the toolbar buttons, also while the toolbar is hidden; Ctrl+Z stays the zoom to fit
    // of the view toolbar and undoes nothing.
    class Counted : public QUndoCommand
    {
    public:
        explicit Counted(int& count)
            : m_count(count)
        {
        }
        void redo() override { ++m_count; }
        void undo() override { --m_count; }

    private:
        int& m_count;
    };
    int applied = 0;
    d->undoStack->push(new Counted(applied));
    ASSERT_EQ(applied, 1);
    d->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.window, kytest::eventWaitMs));
    QTest::keyClick(d->glWidget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(applied, 1);
    for (int hidden = 0; hidden < 2; ++hidden) {
        d->toolBar->setVisible(!hidden);
        for (const char* redoKey : {"Ctrl+Shift+Z", "Ctrl+Y"}) {
            SCOPED_TRACE(redoKey);
            const QKeySequence key(QString::fromLatin1(redoKey));
            d->undoStack->undo();
            ASSERT_EQ(applied, 0);
            QTest::keySequence(d->glWidget, key);
            EXPECT_EQ(applied, 1);
        }
        // Undo answers Alt+Backspace.
        QTest::keyClick(d->glWidget, Qt::Key_Backspace, Qt::AltModifier);
        EXPECT_EQ(applied, 0);
        d->undoStack->redo();
    }
    d->toolBar->show();
    d->undoStack->clear();

    // Escape that a tree or an editor of the window passes on (ending an
    // edit there) does not ask to close the window.
    QWidget* const passingOn[] = {d->workPanel->geometryTree(), d->minEdit};
    for (QWidget* target : passingOn) {
        SCOPED_TRACE(target->metaObject()->className());
        unattendedPrompts().clearTranscript();
        target->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->hasFocus(); }, kytest::eventWaitMs));
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(d.transcript().contains(QLatin1String("SIMULATOR"))) << qPrintable(d.transcript());
    }
    // A click into the view takes the focus from them.
    QTest::mouseClick(d->glWidget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(d->glWidget->hasFocus());

    // Escape closes the window of a changed project after the confirmation:
    // Cancel keeps it.
    d->toolBar->action(kyToolBar::RemoveFastenings)->trigger();
    ASSERT_TRUE(d->projectModified());
    unattendedPrompts().clearTranscript();
    sendKey(d.window, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d.transcript().contains(QLatin1String("SIMULATOR")));
    unattendedPrompts().queueAnswer(int(kyPromptService::Close));
    sendKey(d.window, Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
}

// A generated project opened, calculated and drawn: the parts are coloured,
// the legend shows the range editors' values, and a picture of the whole
// window is kept.
TEST(DesktopGl, GeneratedProjectOpenedCalculatedAndDrawn)
{
    const QString path = generated(QStringLiteral("drawn"), {QStringLiteral("--grid=14x10"), QStringLiteral("--seed=3")});
    ASSERT_FALSE(path.isEmpty());
    Desktop d;
    ASSERT_TRUE(d.shown());
    d->onActionOpenProject(path);
    kyNetScene* scene = d->currentScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->calcOutdated);
    EXPECT_EQ(d->toolBar->calcState(), 0);
    EXPECT_TRUE(d->leftToolBar->action(kyLeftToolBar::TextureRainbow)->isChecked());
    EXPECT_FALSE(d->leftToolBar->action(kyLeftToolBar::NoTexture)->isChecked());

    // The legend from the range editors.
    d->minEdit->setText(QStringLiteral("0"));
    d->maxEdit->setText(QStringLiteral("0.5"));
    d->actionRange->setChecked(true);
    EXPECT_TRUE(scene->legendShown);
    ASSERT_NE(scene->resultLegendLabel, nullptr);
    EXPECT_EQ(scene->resultLegendLabel->pixmap(Qt::ReturnByValue).size(), QSize(194, 336));
    // The frame shows it: drawn at once, or by the next pass of the event
    // loop when Qt holds the repaint back.
    d->glWidget->repaint();
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene->resultLegendLabel->isVisible(); }, kytest::eventWaitMs));

    // The view shows the plates: many pixels differ from the background.
    const QImage frame = d->glWidget->grabImage();
    ASSERT_FALSE(frame.isNull());
    const QRgb background = QColor(200, 200, 255).rgb();
    qint64 drawn = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            drawn += frame.pixel(x, y) != background;
    const qint64 samples = qint64(frame.width() / 4) * (frame.height() / 4);
    EXPECT_GT(drawn, samples / 10) << "the parts cover a tenth of the view at least";
    // The workspace panel shows the opened project.
    EXPECT_TRUE(d->workPanel->treesReady);
    kytest::expectTreesMatchScene(*d->workPanel, *scene);
    keepPicture(d->grab().toImage(), QStringLiteral("desktop-project"));
    for (int tab : {2, 3, 4, 7, 8}) {
        d->workPanel->tabWidget()->setCurrentIndex(tab);
        QTest::qWait(50);
        keepPicture(d->workPanel->grab().toImage(), QStringLiteral("desktop-panel-%1").arg(tab));
    }
    d->workPanel->tabWidget()->setCurrentIndex(0);

    // Tools > Save screenshot: the view with its legend, into the file chosen.
    const QString chosen = kytest::freshDir(QStringLiteral("screenshot")) + QStringLiteral("/view.png");
    unattendedPrompts().queueAnswer(chosen);
    d->toolBar->action(kyToolBar::SaveScreenshot)->trigger();
    const QImage saved(chosen);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), frame.size());
    EXPECT_TRUE(QDir(d->dataPath() + QStringLiteral("/screenshots")).exists());

    // Hiding the legend.
    d->actionRange->setChecked(false);
    EXPECT_FALSE(scene->legendShown);
}

// After Calculate the result is in sight: the parts that show no result and
// would hide the coloured contact faces (the upper plates) are drawn
// see-through, and the legend's range spans the result. Pictures of the
// window and the legend are kept for two and three plates.
TEST(DesktopGl, ResultInSightAfterCalculate)
{
    for (int plates : {2, 3}) {
        SCOPED_TRACE(plates);
        Desktop d;
        kyNetScene* scene = d.showWithProject(generated(
            QStringLiteral("insight%1").arg(plates),
            {QStringLiteral("--grid=14x10"), QStringLiteral("--plates=%1").arg(plates)}));
        ASSERT_NE(scene, nullptr);
        d->onActionCalculate();

        // Part 0 shows the result against its neighbour; the others are
        // see-through while it does.
        ASSERT_FALSE(scene->partDisplayLists[0].items.isEmpty());
        EXPECT_FALSE(scene->partSeeThrough(0));
        for (int p = 1; p < plates; ++p)
            EXPECT_TRUE(scene->partSeeThrough(p)) << p;

        // The legend spans the gaps found.
        d->actionRange->setChecked(true);
        EXPECT_EQ(d->minEdit->text(), QLocale().toString(double(scene->minGapInNets(kyFIELD_GAP)), 'f', 3));
        EXPECT_EQ(d->maxEdit->text(), QLocale().toString(double(scene->maxGapInNets(kyFIELD_GAP)), 'f', 3));
        waitForFrame(d->glWidget);

        // Many pixels of the view carry result colours (strongly saturated;
        // the grey parts and the pale background are not).
        auto colourful = [&] {
            const QImage frame = d->glWidget->grabImage();
            qint64 n = 0;
            for (int y = 0; y < frame.height(); y += 4)
                for (int x = 0; x < frame.width(); x += 4) {
                    const QColor c = frame.pixelColor(x, y);
                    n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
                }
            return n;
        };
        const qint64 samples = qint64(d->glWidget->width() / 4) * (d->glWidget->height() / 4);
        EXPECT_GT(colourful(), samples / 20);
        keepPicture(d->grab().toImage(), QStringLiteral("result-in-sight-%1-plates").arg(plates));
        keepPicture(scene->resultLegendLabel->pixmap(Qt::ReturnByValue).toImage(),
                    QStringLiteral("result-legend-%1-plates").arg(plates));

        // No texture: nothing is see-through, no result colour.
        d->onActionNoTexture();
        EXPECT_FALSE(scene->partSeeThrough(1));
        waitForFrame(d->glWidget);
        EXPECT_LT(colourful(), samples / 100);
    }
}

// ---------------------------------------------------------------------------
// kyln without arguments.

#ifdef KYLN_HAVE_X11
// kyln without arguments on a display shows its window; closing the window
// (the window manager's close request) ends the process with 0.
TEST(DesktopProcessGl, NoArgumentsShowsTheWindowAndClosingEndsWithZero)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(kytest::freshDir(QStringLiteral("desktop-run")));
    process.start(QStringLiteral(KYLN_BINARY), QStringList());
    ASSERT_TRUE(process.waitForStarted(kytest::eventWaitMs));

    unsigned long window = 0;
    QElapsedTimer clock;
    clock.start();
    while (!window && clock.elapsed() < kytest::eventWaitMs && process.state() == QProcess::Running) {
        QTest::qWait(100);
        window = kyx11::shownWindowOfProcess(process.processId(), "KYLN Simulator");
    }
    ASSERT_NE(window, 0u) << "no window shown; stderr: " << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
    ASSERT_TRUE(kyx11::requestClose(window));

    ASSERT_TRUE(process.waitForFinished(kytest::eventWaitMs)) << "the window closed but the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}
#endif

// Without arguments and without a display: one usage line, exit code 0.
TEST(Desktop, NoArgumentsWithoutDisplayPrintsUsage)
{
    const RunResult run = runKyln({}, kytest::freshDir(QStringLiteral("usage-run")), {}, 60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // One line of ours (Qt may warn about its runtime folder before it).
    const QStringList lines = run.standardError.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("usage: kyln -open="))) << qPrintable(run.standardError);
    EXPECT_EQ(lines.filter(QStringLiteral("kyln")).size(), 1) << qPrintable(run.standardError);
}

// ---------------------------------------------------------------------------
// The colour legend.

// Tick texts from top to bottom with their positions on the legend image.
TEST(LegendTicks, TextsAndPositions)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    const struct {
        const char* lower;
        const char* upper;
        bool percent, logarithmic;
        int field, digits;
        QStringList texts;
        int x;
    } table[] = {
        {"0", "1", false, false, kyFIELD_GAP, 2, {"1.00", "0.80", "0.60", "0.40", "0.20", "0.00"}, 35},
        {"0", "1", true, false, kyFIELD_GAP, 2, {"100.00%", "80.00%", "60.00%", "40.00%", "20.00%", "0.00%"}, 30},
        {"0", "1", false, false, kyFIELD_NORMAL_FORCE, 2,
         {"1.00e+00", "8.00e-01", "6.00e-01", "4.00e-01", "2.00e-01", "0.00e+00"}, 35},
        {"0", "1000", false, false, kyFIELD_MAX_FORCE, 1,
         {"1.0e+03", "8.0e+02", "6.0e+02", "4.0e+02", "2.0e+02", "0.0e+00"}, 35},
        {"0", "9", false, true, kyFIELD_GAP, 3, {"1.000", "0.914", "0.806", "0.663", "0.447", "0.000"}, 30},
        // The logarithmic form is for the gap only; percent wins over it.
        {"0", "9", false, true, kyFIELD_PRESSURE, 0, {"9", "7", "5", "4", "2", "0"}, 35},
        {"0", "1", true, true, kyFIELD_GAP, 0, {"100%", "80%", "60%", "40%", "20%", "0%"}, 30},
        // Equal bounds: the span is widened to 0.0001 above the lower bound.
        {"5", "5", false, false, kyFIELD_GAP, 5, {"5.00010", "5.00008", "5.00006", "5.00004", "5.00002", "5.00000"},
         35},
        // Inverted bounds and texts that are not numbers (read as 0).
        {"2", "1", false, false, kyFIELD_GAP, 5, {"2.00010", "2.00008", "2.00006", "2.00004", "2.00002", "2.00000"},
         35},
        // Ticks that would read alike at the chosen decimals take as many
        // more as they need to differ.
        {"abc", "", false, false, kyFIELD_GAP, 4, {"0.00010", "0.00008", "0.00006", "0.00004", "0.00002", "0.00000"},
         35},
        {"0.020", "0.041", false, false, kyFIELD_GAP, 2, {"0.041", "0.037", "0.033", "0.028", "0.024", "0.020"}, 35},
        {"0.020", "0.041", true, false, kyFIELD_GAP, 0, {"4.1%", "3.7%", "3.3%", "2.8%", "2.4%", "2.0%"}, 30},
        {"100", "101", false, false, kyFIELD_NORMAL_FORCE, 1,
         {"1.010e+02", "1.008e+02", "1.006e+02", "1.004e+02", "1.002e+02", "1.000e+02"}, 35},
        {"5", "5.2", false, true, kyFIELD_GAP, 1, {"0.792", "0.790", "0.787", "0.784", "0.781", "0.778"}, 30},
        // A range a float cannot resolve keeps the chosen decimals.
        {"10000000", "10000000", false, false, kyFIELD_GAP, 2,
         {"10000000.00", "10000000.00", "10000000.00", "10000000.00", "10000000.00", "10000000.00"}, 35},
        {"-1", "1", false, false, kyFIELD_DISPL_Z, 1, {"1.0", "0.6", "0.2", "-0.2", "-0.6", "-1.0"}, 35},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(QStringLiteral("%1..%2 field %3").arg(row.lower, row.upper).arg(row.field).toStdString());
        const QVector<kyLegendTick> ticks =
            kyLegendTicks::ticks(QString::fromLatin1(row.lower), QString::fromLatin1(row.upper), row.percent,
                                 row.logarithmic, row.field, row.digits);
        ASSERT_EQ(ticks.size(), 6);
        QStringList texts;
        for (int i = 0; i < 6; ++i) {
            texts << ticks[i].text;
            EXPECT_EQ(ticks[i].y, 19 + 63 * i);
            EXPECT_EQ(ticks[i].x, row.x);
        }
        EXPECT_EQ(texts, row.texts);
    }
}

// Hiding or showing the legend without a project changes nothing.
TEST(Desktop, LegendWithoutProjectChangesNothing)
{
    Desktop d;
    d->actionRange->setChecked(true);
    d->onGapScaleVis(false);
    EXPECT_EQ(d->currentScene(), nullptr);
    EXPECT_TRUE(d.transcript().isEmpty());
}

// ---------------------------------------------------------------------------
// View slots.

// Camera presets by action ("Camera right" is preset 4 and "Camera left" 3,
// though last in the menu), drag modes, solid or wire, projection, a new
// empty stage, test objects, zoom.
TEST(Desktop, ViewSlots)
{
    Desktop d;
    kyNetScene* scene = selectionScene(d.window, 3);
    scene->sceneBox = kyBox3d(kyV3d(0, 0, 0), kyV3d(10, 5, 2));
    kyCamera& camera = d->glWidget->camera();
    camera.sceneBox = kyBox3dDouble(kyV3dDouble(0, 0, 0), kyV3dDouble(10, 5, 2));

    const struct {
        kyLeftToolBar::ActionId action;
        int preset;
    } presets[] = {{kyLeftToolBar::CameraIsometric, 0}, {kyLeftToolBar::CameraFront, 1},
                   {kyLeftToolBar::CameraBack, 2},      {kyLeftToolBar::CameraLeft, 3},
                   {kyLeftToolBar::CameraRight, 4},     {kyLeftToolBar::CameraTop, 5},
                   {kyLeftToolBar::CameraBottom, 6}};
    d->leftToolBar->orientationGroup()->setEnabled(true);
    for (const auto& p : presets) {
        SCOPED_TRACE(p.preset);
        d->glWidget->setCameraOrientation(p.preset);
        const QByteArray direct = cameraBytes(camera);
        d->glWidget->setCameraOrientation(p.preset == 0 ? 1 : 0);
        d->leftToolBar->action(p.action)->trigger();
        EXPECT_EQ(cameraBytes(camera), direct);
    }

    d->leftToolBar->mouseDragGroup()->setEnabled(true);
    d->leftToolBar->action(kyLeftToolBar::CameraPan)->trigger();
    EXPECT_EQ(d->glWidget->rightDragMode, 1);
    d->leftToolBar->action(kyLeftToolBar::CameraRotate)->trigger();
    EXPECT_EQ(d->glWidget->rightDragMode, 0);

    // Solid/wire: triangles off and lines on, then back.
    scene->setDrawFlags(kyGlGeo::TRIANGLES);
    d->toolBar->action(kyToolBar::SolidWire)->trigger();
    EXPECT_FALSE(d->glWidget->solidFlag);
    EXPECT_EQ(scene->drawFlags(), int(kyGlGeo::LINES));
    d->toolBar->action(kyToolBar::SolidWire)->trigger();
    EXPECT_TRUE(d->glWidget->solidFlag);
    EXPECT_EQ(scene->drawFlags(), int(kyGlGeo::TRIANGLES));
    d->toolBar->action(kyToolBar::SeparateJunction)->trigger();
    EXPECT_TRUE(d->glWidget->separateJunction);

    // Projection flips the remembered projection into the camera.
    EXPECT_FALSE(d->perspectiveOn);
    d->onActionChangeProjection();
    EXPECT_TRUE(d->perspectiveOn);
    EXPECT_TRUE(camera.perspective);
    d->onActionChangeProjection();
    EXPECT_FALSE(camera.perspective);

    // A new empty stage becomes current; the holes are relinked to it.
    const int stages = scene->stages.size();
    d->onActionCreateNewStage();
    ASSERT_EQ(scene->stages.size(), stages + 1);
    EXPECT_EQ(scene->currentStage, stages);
    EXPECT_EQ(scene->stageTermCount(), 0);

    // Zoom to fit takes the scene's box (the parts: none here).
    d->toolBar->action(kyToolBar::Customize)->trigger();
    EXPECT_TRUE(d.transcript().contains(QLatin1String("Customize")));
    d->onHideAllTestView();
    EXPECT_TRUE(scene->displayObjects.isEmpty());
}

// ---------------------------------------------------------------------------
// Camera files.

// The suffix rule of the camera dialogs.
TEST(CameraFiles, SuffixRule)
{
    const struct {
        const char* name;
        const char* file;
    } table[] = {{"/d/view", "/d/view.cam"},         {"/d/view.cam", "/d/view.cam"}, {"/d/view.CAM", "/d/view.CAM"},
                 {"/d/viewcam", "/d/viewcam"},        {"/d/view.ca", "/d/view.ca.cam"}, {"/d/v.Cam", "/d/v.Cam"},
                 {"/d/view.cam.txt", "/d/view.cam.txt.cam"}};
    for (const auto& row : table)
        EXPECT_EQ(kyWinMain::cameraFileName(QString::fromLatin1(row.name)), QString::fromLatin1(row.file)) << row.name;
}

// Save then load gives the same camera byte for byte (97 bytes); the
// projection switch follows a loaded perspective camera; old files load
// only after the user agrees; truncated, oversized and non-numeric files are
// refused and the camera stays as it was.
TEST(CameraFiles, RoundTripDateRuleAndRefusedFiles)
{
    Desktop d;
    selectionScene(d.window, 1);
    const QString folder = kytest::freshDir(QStringLiteral("cameras"));
    d->dataFolder = folder;
    kyCamera& camera = d->glWidget->camera();
    camera.lookAt(kyV3dDouble(1.5, -2.25, 7), kyV3dDouble(0.5, 0.25, -1), kyV3dDouble(0, 0, 1));
    camera.perspective = true;
    camera.focalLength = 35.0;
    camera.extentWidth = 123.456;
    camera.extentHeight = 78.9;
    const QByteArray original = cameraBytes(camera);
    ASSERT_EQ(original.size(), 97);

    // Through the View menu's actions and their file dialogs.
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/view"));
    d->leftToolBar->action(kyLeftToolBar::CameraSave)->setEnabled(true);
    d->leftToolBar->action(kyLeftToolBar::CameraSave)->trigger();
    const QString file = folder + QStringLiteral("/view.cam");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(readFile(file), original);
    // Each action says what it did in the status bar, naming the file.
    EXPECT_EQ(d->statusBar()->currentMessage(), QStringLiteral("Camera written to ") + shownPath(file));

    camera.lookAt(kyV3dDouble(0, 0, 10), kyV3dDouble(0, 0, 0), kyV3dDouble(0, 1, 0));
    camera.perspective = false;
    d->perspectiveOn = false;
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/view"));
    d->leftToolBar->action(kyLeftToolBar::CameraLoad)->setEnabled(true);
    d->leftToolBar->action(kyLeftToolBar::CameraLoad)->trigger();
    EXPECT_EQ(cameraBytes(camera), original);
    EXPECT_EQ(d->statusBar()->currentMessage(), QStringLiteral("Camera loaded from ") + shownPath(file));
    EXPECT_TRUE(d->perspectiveOn);
    EXPECT_TRUE(d->leftToolBar->action(kyLeftToolBar::Projection)->isChecked());
    // The projection switch after a perspective camera: orthographic.
    d->onActionChangeProjection();
    EXPECT_FALSE(camera.perspective);
    camera.perspective = true;

    // The date rule: a file of 12 March 2018 asks (No keeps the camera, Yes
    // loads it), one of 13 March 2018 loads at once.
    QByteArray other = original;
    other[0] = char(other[0] ^ 0x10);
    auto writeDated = [&](const QString& name, const QByteArray& bytes, const QDate& date) {
        const QString path = folder + "/" + name;
        writeFile(path, bytes);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        EXPECT_TRUE(f.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime));
        return path;
    };
    const QString old = writeDated("old.cam", other, QDate(2018, 3, 12));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    EXPECT_FALSE(d->loadCameraFile(old));
    EXPECT_EQ(cameraBytes(camera), original);
    EXPECT_TRUE(d.transcript().contains(QLatin1String("This camera may be out of date.")));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    EXPECT_TRUE(d->loadCameraFile(old));
    EXPECT_EQ(cameraBytes(camera), other);
    const QString current = writeDated("current.cam", original, QDate(2018, 3, 13));
    unattendedPrompts().clearTranscript();
    EXPECT_TRUE(d->loadCameraFile(current));
    EXPECT_TRUE(d.transcript().isEmpty());
    EXPECT_EQ(cameraBytes(camera), original);

    // Refused files leave the camera as it was.
    QByteArray nan = other;
    const double notANumber = std::nan("");
    memcpy(nan.data() + 8, &notANumber, 8);
    // Junk of the record's length: zeros (the eye on the centre), text, a
    // projection flag of 7, an up direction along the line of sight, a
    // negative extent.
    QByteArray flag = original;
    flag[72] = 7;
    QByteArray alongSight(97, '\0');
    const double sight[9] = {0, 0, 5, 0, 0, 0, 0, 0, 1};
    memcpy(alongSight.data(), sight, sizeof sight);
    alongSight[72] = 0;
    const double extents[3] = {50, 10, 10};
    memcpy(alongSight.data() + 73, extents, sizeof extents);
    QByteArray negative = original;
    const double minusOne = -1.0;
    memcpy(negative.data() + 81, &minusOne, 8);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* why;
    } refused[] = {{"short.cam", original.left(96), "it holds 96 bytes, a camera file 97"},
                   {"long.cam", original + "x", "it holds more than 97 bytes"},
                   {"empty.cam", QByteArray(), "it holds 0 bytes, a camera file 97"},
                   {"nan.cam", nan, "it holds a value that is no coordinate or extent of a view"},
                   {"zeros.cam", QByteArray(97, '\0'), "its focal length or view extent is not above 0"},
                   {"text.cam", QByteArray(97, 'j'), "its projection flag is neither 0 nor 1"},
                   {"flag.cam", flag, "its projection flag is neither 0 nor 1"},
                   {"sight.cam", alongSight, "its eye, centre and up direction give no view"},
                   {"negative.cam", negative, "its focal length or view extent is not above 0"}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const QString path = folder + "/" + row.name;
        writeFile(path, row.bytes);
        unattendedPrompts().clearTranscript();
        EXPECT_FALSE(d->loadCameraFile(path));
        EXPECT_EQ(cameraBytes(camera), original);
        EXPECT_EQ(d.transcript(), QStringLiteral("Load camera: The camera was not loaded from %1: this is not a "
                                                 "camera file: %2")
                                      .arg(shownPath(path), QLatin1String(row.why)));
    }
    // A file that cannot be opened: one box naming it.
    unattendedPrompts().clearTranscript();
    EXPECT_FALSE(d->loadCameraFile(folder + "/missing.cam"));
    EXPECT_TRUE(d.transcript().startsWith(QStringLiteral("Load camera: The camera was not loaded: ")))
        << qPrintable(d.transcript());
    EXPECT_TRUE(d.transcript().contains(QStringLiteral("missing.cam"))) << qPrintable(d.transcript());
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
    // A name typed without the extension is that of the camera file; a file
    // chosen under another name is read as it is.
    QFile::copy(file, folder + QStringLiteral("/other name.txt"));
    camera.lookAt(kyV3dDouble(0, 0, 10), kyV3dDouble(0, 0, 0), kyV3dDouble(0, 1, 0));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(folder + QStringLiteral("/other name.txt"));
    d->leftToolBar->action(kyLeftToolBar::CameraLoad)->trigger();
    EXPECT_EQ(cameraBytes(camera), original);
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1) << "the chooser alone: " << qPrintable(d.transcript());
    // A camera that cannot be written is reported.
    unattendedPrompts().clearTranscript();
    EXPECT_FALSE(d->saveCameraFile(folder + "/no/such/folder/x.cam"));
    EXPECT_TRUE(d.transcript().startsWith(QLatin1String("Save camera: The camera was not saved: ")))
        << qPrintable(d.transcript());
    EXPECT_TRUE(d.transcript().contains(QLatin1String("x.cam")));
}

// ---------------------------------------------------------------------------
// Force histogram.

// Bins with closed ends and edges moved out by a ten-thousandth.
TEST(PlotDialog, HistogramBins)
{
    const kyWinDialogPlot::Histogram h = kyWinDialogPlot::histogram({1, 2, 2, 4}, 50);
    EXPECT_FLOAT_EQ(h.lower, 0.9999f);
    EXPECT_FLOAT_EQ(h.upper, 4.0004f);
    ASSERT_EQ(h.centres.size(), 50);
    double total = 0;
    for (double c : h.counts)
        total += c;
    EXPECT_GE(total, 4.0);
    EXPECT_EQ(h.largestCount, 2.0);
    // A value on an inner edge counts in both bins; three bins over 0..3.
    const kyWinDialogPlot::Histogram e = kyWinDialogPlot::histogram({0, 3}, 3);
    EXPECT_EQ(e.counts, QVector<double>({1, 0, 1}));
    // Negative values stay inside the edges; equal zeros get a span of one.
    const kyWinDialogPlot::Histogram n = kyWinDialogPlot::histogram({-10, -5}, 5);
    EXPECT_LT(n.lower, -10.0f);
    EXPECT_EQ(n.counts.first(), 1.0);
    const kyWinDialogPlot::Histogram z = kyWinDialogPlot::histogram({0, 0, 0}, 4);
    EXPECT_FLOAT_EQ(z.lower, -0.5f);
    EXPECT_FLOAT_EQ(z.upper, 0.5f);
    EXPECT_TRUE(kyWinDialogPlot::histogram({}, 50).centres.isEmpty());

    kyWinDialogPlot dialog({1, 2, 2, 4}, nullptr);
    ASSERT_EQ(dialog.plot()->plottableCount(), 1);
    auto* bars = qobject_cast<QCPBars*>(dialog.plot()->plottable(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->data()->size(), 50);
    EXPECT_EQ(dialog.plot()->xAxis->label(), QStringLiteral("Force [daN]"));
    EXPECT_EQ(dialog.plot()->yAxis->label(), QStringLiteral("Number of cases"));
    dialog.setBarColor(QColor(200, 30, 30));
    EXPECT_EQ(bars->brush().color(), QColor(200, 30, 30));
    EXPECT_EQ(bars->pen().color(), QColor(200, 30, 30));
    kyWinDialogPlot empty({}, nullptr);
    EXPECT_EQ(empty.plot()->plottableCount(), 0);

    // A picture of the dialog as the main window shows it for one hole.
    QVector<float> forces;
    for (int i = 0; i < 200; ++i)
        forces.append(float(400.0 + 150.0 * std::sin(0.37 * i) * std::cos(0.11 * i)));
    kyWinDialogPlot shown(forces, nullptr);
    shown.setPlotTitle(QStringLiteral("Distribution of forces in fastener #2 (Hole#7)"));
    shown.setBarColor(QColor(0, 0, 255));
    keepPicture(shown.grab().toImage(), QStringLiteral("force-histogram"));
}

// Both plot windows lie wholly on the screen and close with a Close button
// of their own, as with the window frame.
TEST(PlotDialog, CloseButton)
{
    kyWinDialogPlot statistics(nullptr);
    kyWinDialogPlot histogram({1, 2, 2, 4}, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (kyWinDialogPlot* dialog : {&statistics, &histogram}) {
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, kytest::eventWaitMs));
        EXPECT_TRUE(screen.contains(dialog->geometry()));
        auto* box = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QPushButton* close = box->button(QDialogButtonBox::Close);
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        EXPECT_TRUE(screen.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), -1);
    }
}

// The histogram of a hole from its text file: the title, the values; an
// empty or malformed file is reported and shows no plot; a missing file or
// a hole outside the scene shows nothing.
TEST(ForceHistogram, FromTheTextFiles)
{
    Desktop d;
    selectionScene(d.window, 9);
    const QString folder = kytest::freshDir(QStringLiteral("histograms"));
    d->dataFolder = folder;
    const QString histograms = folder + QStringLiteral("/gaps_TEST/Forces_histograms/");
    auto show = [&](int hole, int fastener) {
        unattendedPrompts().clearTranscript();
        d->showHoleForceHistogram(hole, fastener, QColor(0, 0, 255));
        return d.transcript();
    };
    // No folder yet.
    EXPECT_TRUE(show(7, -1).isEmpty());
    QDir().mkpath(histograms);
    EXPECT_TRUE(show(7, -1).isEmpty()) << "no file";

    const struct {
        const char* content;
        const char* expected; // the transcript holds this
    } table[] = {
        {"1.5 2.5\t3", "Distribution of forces (Hole#7)"},
        // As the forces test writes it: a blank after every value.
        {"120 130 130 ", "Distribution of forces (Hole#7)"},
        {"1.5\n2.5\r\n3\n", "Distribution of forces (Hole#7)"},
        {"", "No forces are recorded for hole #7"},
        {"  \n", "No forces are recorded for hole #7"},
        {"1.5 abc 3", "\"abc\", which is not a number"},
        {"1.5 nan", "\"nan\", which is not a number"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.content);
        writeFile(histograms + QStringLiteral("forces_in_hole_7.txt"), QByteArray(row.content));
        const QString transcript = show(7, -1);
        EXPECT_TRUE(transcript.contains(QString::fromLatin1(row.expected))) << qPrintable(transcript);
        if (!QByteArray(row.expected).startsWith("Distribution")) {
            EXPECT_FALSE(transcript.contains(QLatin1String("(Hole#")));
        }
    }
    writeFile(histograms + QStringLiteral("forces_in_hole_7.txt"), QByteArray("1 2 3"));
    EXPECT_TRUE(show(7, 2).contains(QLatin1String("Distribution of forces in fastener #2 (Hole#7)")));
    writeFile(histograms + QStringLiteral("forces_in_hole_9.txt"), QByteArray("1 2 3"));
    EXPECT_TRUE(show(9, -1).isEmpty()) << "hole 9 is outside the scene's 9 holes";
    EXPECT_TRUE(show(-1, -1).isEmpty());
}

// ---------------------------------------------------------------------------
// Closing, help and the tool launchers.

// The close confirmation: Save closes only after a good save (a cancelled
// Save As keeps the window); Close closes and stores the layout.
TEST(Desktop, CloseConfirmation)
{
    const QString path = generated(QStringLiteral("closing"));
    ASSERT_FALSE(path.isEmpty());
    Desktop d;
    d->onActionOpenProject(path);
    ASSERT_NE(d->currentScene(), nullptr);
    appSettings()->remove(QStringLiteral("pxt_geo_winMain5"));
    // A change, so that the close asks.
    d->toolBar->action(kyToolBar::RemoveFastenings)->trigger();
    ASSERT_TRUE(d->projectModified());

    // Cancel, then Save with the Save As dialog cancelled: the window stays.
    EXPECT_FALSE(d->close());
    unattendedPrompts().queueAnswer(int(kyPromptService::Save));
    unattendedPrompts().queueAnswer(QVariant());
    EXPECT_FALSE(d->close());
    EXPECT_FALSE(appSettings()->contains(QStringLiteral("pxt_geo_winMain5")));
    // Save with a name that cannot be written: the window stays.
    unattendedPrompts().queueAnswer(int(kyPromptService::Save));
    unattendedPrompts().queueAnswer(QStringLiteral("/no/such/folder/copy.kvr"));
    EXPECT_FALSE(d->close());
    EXPECT_NE(d->currentScene(), nullptr);
    // Save with a good name: saved, then closed.
    const QString copy = kytest::freshDir(QStringLiteral("closing-copy")) + QStringLiteral("/copy.kvr");
    unattendedPrompts().queueAnswer(int(kyPromptService::Save));
    unattendedPrompts().queueAnswer(copy);
    EXPECT_TRUE(d->close());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_TRUE(appSettings()->contains(QStringLiteral("pxt_geo_winMain5")));
    EXPECT_TRUE(appSettings()->contains(QStringLiteral("pxt_lay_winMain5")));
    appSettings()->remove(QStringLiteral("pxt_geo_winMain5"));
    appSettings()->remove(QStringLiteral("pxt_lay_winMain5"));
}

// A project without unsaved changes closes without a question: right after
// its open, and right after a save; an action that changes what a save
// writes, outside the undo history or as an undo step, makes the close ask
// again.
TEST(Desktop, CloseWithoutChangesAsksNothing)
{
    const QString path = generated(QStringLiteral("closing-clean"));
    ASSERT_FALSE(path.isEmpty());
    Desktop d;
    const auto asked = [&d] { return d.transcript().contains(QLatin1String("close without saving")); };
    const auto closesWithoutQuestion = [&] {
        d->toolBar->action(kyToolBar::CloseProject)->trigger();
        EXPECT_EQ(d->currentScene(), nullptr);
        EXPECT_FALSE(asked());
    };

    // Right after the open; the title names the project while it is open.
    d->onActionOpenProject(path);
    ASSERT_NE(d->currentScene(), nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    EXPECT_FALSE(d->projectModified());
    d->toolBar->action(kyToolBar::CloseProject)->trigger();
    EXPECT_EQ(d->currentScene(), nullptr);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("KYLN Simulator"));
    EXPECT_FALSE(asked());

    // A change outside the undo history (the fastenings removed), then
    // Cancel: the project stays; then a save, and the close asks nothing.
    d->onActionOpenProject(path);
    ASSERT_NE(d->currentScene(), nullptr);
    d->toolBar->action(kyToolBar::RemoveFastenings)->trigger();
    EXPECT_TRUE(d->projectModified());
    d->toolBar->action(kyToolBar::CloseProject)->trigger();
    EXPECT_TRUE(asked());
    EXPECT_NE(d->currentScene(), nullptr);
    unattendedPrompts().clearTranscript();
    d->toolBar->action(kyToolBar::SaveProject)->trigger();
    EXPECT_FALSE(d->projectModified());
    closesWithoutQuestion();

    // Views, exports and plots change nothing; an undo step that installs
    // a drill does, until it is undone.
    d->onActionOpenProject(path);
    kyNetScene* scene = d->currentScene();
    ASSERT_NE(scene, nullptr);
    for (kyToolBar::ActionId id : {kyToolBar::SolidWire, kyToolBar::LightOnOff, kyToolBar::SolidWire,
                                   kyToolBar::LightOnOff})
        d->toolBar->action(id)->trigger();
    EXPECT_FALSE(d->projectModified());
    int drill = 0;
    while (drill < scene->fixtureLibrary.prototypes.size() && scene->fixtureLibrary.termAt(drill)->type != kyTERM_DRILL)
        ++drill;
    ASSERT_LT(drill, scene->fixtureLibrary.prototypes.size());
    ASSERT_FALSE(scene->holes.isEmpty());
    d->undoStack->push(new kyCommandAddFFE(*scene->fixtureLibrary.termAt(drill), 0, drill));
    EXPECT_TRUE(d->projectModified());
    d->undoStack->undo();
    EXPECT_FALSE(d->projectModified());
    closesWithoutQuestion();

    // A window's own menu entry that changes nothing a save writes (the
    // hole normals are not stored) leaves nothing to ask about.
    d->onActionOpenProject(path);
    ASSERT_NE(d->currentScene(), nullptr);
    QAction* reset = nullptr;
    for (QAction* menu : d->mainMenu->actions())
        for (QAction* a : menu->menu()->actions())
            if (a->text() == QStringLiteral("Reset hole normals"))
                reset = a;
    ASSERT_NE(reset, nullptr);
    reset->trigger();
    EXPECT_FALSE(d->projectModified());
    closesWithoutQuestion();
}

// Help runs the desktop's opener with the manual (a stand-in opener on the
// path here, so no viewer starts) and says so, naming the manual, when the
// manual cannot be shown: no manual, no opener, an opener that fails (as
// xdg-open does without a program for PDFs) or one that cannot run. The
// build makes the manual beside the program, where the action looks.
TEST(Desktop, HelpOpensTheManualOrSaysItCannot)
{
    Desktop d;
    const QString manual = kyWinMain::manualPath();
    ASSERT_TRUE(manual.endsWith(QLatin1String("/help/Simulator_user_manual.pdf")));
    ASSERT_EQ(manual.left(manual.size() - int(strlen("/help/Simulator_user_manual.pdf"))),
              QCoreApplication::applicationDirPath());
    // The path holds the stand-in alone while the test runs.
    struct PathSet {
        QByteArray before = qgetenv("PATH");
        ~PathSet() { qputenv("PATH", before); }
    } pathSet;
    const QString bin = kytest::freshDir(QStringLiteral("help-opener"));
    qputenv("PATH", bin.toLocal8Bit());
    const QString argsFile = bin + QStringLiteral("/args.txt");
    // The stand-in opener: a script of the given text.
    const auto opener = [&bin](const QByteArray& text) {
        const QString file = bin + QStringLiteral("/xdg-open");
        QFile::remove(file);
        ASSERT_TRUE(kytest::writeBytes(file, text));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Triggers Help topics and waits for the opener it started, if any, to
    // end.
    const auto help = [&d] {
        unattendedPrompts().clearTranscript();
        d->toolBar->action(kyToolBar::Help)->trigger();
        if (QProcess* process = d->helpOpener()) {
            QPointer<QProcess> watched(process);
            EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }, kytest::eventWaitMs));
        }
    };
    const QString cannot = QStringLiteral("The user manual could not be shown: ");

    // Missing: said, nothing started.
    opener("#!/bin/sh\necho \"$@\" > '" + argsFile.toLocal8Bit() + "'\nexit 0\n");
    d->helpFile = kytest::freshDir(QStringLiteral("manual")) + QStringLiteral("/Simulator_user_manual.pdf");
    help();
    EXPECT_TRUE(d.transcript().contains(QLatin1String("The user manual is not installed: ") + d->helpFile));
    EXPECT_FALSE(QFileInfo::exists(argsFile));

    QString shown = kytest::freshDir(QStringLiteral("manual-here")) + QStringLiteral("/Simulator_user_manual.pdf");
    ASSERT_TRUE(kytest::writeBytes(shown, "%PDF-1.4\n"));
#ifdef KYLN_MANUAL
    // The manual the build made beside the program: a PDF of several pages.
    shown = QFileInfo(QStringLiteral(KYLN_BINARY)).absolutePath() + QStringLiteral("/help/Simulator_user_manual.pdf");
    ASSERT_EQ(QFileInfo(shown).canonicalFilePath(), QFileInfo(QStringLiteral(KYLN_MANUAL)).canonicalFilePath());
    const QByteArray pdf = readFile(shown);
    ASSERT_TRUE(pdf.startsWith("%PDF-")) << shown.toStdString();
    EXPECT_GE(pdf.count("/Type /Page\n"), 5);
#endif
    d->helpFile = shown;

    // An opener that takes it: the manual's path as its one argument, and
    // nothing said. The Help menu's entry does what the toolbar's does.
    unattendedPrompts().clearTranscript();
    QAction* topics = nullptr;
    for (QAction* menu : d->mainMenu->actions())
        for (QAction* a : menu->menu()->actions())
            if (a->text() == QStringLiteral("Help topics"))
                topics = a;
    ASSERT_NE(topics, nullptr);
    topics->trigger();
    ASSERT_NE(d->helpOpener(), nullptr);
    {
        QPointer<QProcess> watched(d->helpOpener());
        EXPECT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }, kytest::eventWaitMs));
    }
    EXPECT_EQ(readFile(argsFile), shown.toLocal8Bit() + "\n");
    EXPECT_TRUE(d.transcript().isEmpty()) << d.transcript().toStdString();

    // Openers that cannot show it, and no opener at all: a box names the
    // manual so that it can be opened by hand.
    const struct {
        const char* name;
        QByteArray script; // null: no opener on the path
        const char* why;
    } cases[] = {
        {"no method available",
         "#!/bin/sh\necho 'xdg-open: no method available for opening it' >&2\nexit 3\n",
         "no program to show a PDF answered ("},
        {"killed", "#!/bin/sh\nkill -9 $$\n", "ended abnormally"},
        {"cannot run", "#!/no/such/interpreter\n", "could not be started"},
        {"no opener", QByteArray(), "no program that opens documents (xdg-open) was found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.script.isNull())
            QFile::remove(bin + QStringLiteral("/xdg-open"));
        else
            opener(c.script);
        help();
        const QString said = d.transcript();
        EXPECT_TRUE(said.contains(cannot)) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.why))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Open it by hand: ") + shown)) << said.toStdString();
        EXPECT_EQ(unattendedPrompts().transcript().size(), 1) << "said once";
    }
}

// The arrangement launchers check the default fasteners first, then open
// their dialogs; the dialog launchers open their dialogs; tools whose dialogs are not part of this
// build say so; without a project the
// arrangement launchers do nothing.
TEST(Desktop, ToolLaunchers)
{
    Desktop d;
    d->onActionArrangeByNumber();
    EXPECT_TRUE(d.transcript().isEmpty());

    const QString path = generated(QStringLiteral("launchers"));
    ASSERT_FALSE(path.isEmpty());
    d->onActionOpenProject(path);
    kyNetScene* scene = d->currentScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->allHolesHaveDefaultFasteners());
    unattendedPrompts().clearTranscript();
    d->onActionArrangeByNumber();
    EXPECT_TRUE(d.transcript().contains(QLatin1String("Arrange by number")));
    EXPECT_FALSE(d.transcript().contains(QLatin1String("Not all holes")));

    ASSERT_FALSE(scene->diameterGroups.isEmpty());
    scene->diameterGroups[0].defaultFastenerName = QStringLiteral("no such fastener");
    for (auto launch : {&kyWinMain::onActionArrangeByNumber, &kyWinMain::onActionArrangeByGap,
                        &kyWinMain::onActionArrangeByProbability}) {
        unattendedPrompts().clearTranscript();
        (d.window->*launch)();
        EXPECT_TRUE(d.transcript().contains(QLatin1String("Error: Not all holes have default fasteners.")));
        EXPECT_FALSE(d.transcript().contains(QLatin1String("not available")));
    }
    // The dialogs of the main window open through the prompt service (the
    // unattended one answers with "closed"); none says "not available".
    const struct {
        QAction* action;
        const char* dialog;
    } dialogs[] = {{d->toolBar->action(kyToolBar::Customize), "Customize: answered 0"},
                   {d->toolBar->action(kyToolBar::FasteningLibrary), "Fastening library: answered 0"},
                   {d->toolBar->action(kyToolBar::DefaultFasteners), "Default fasteners: answered 0"},
                   {d->toolBar->action(kyToolBar::RandomGapGenerator), "Random gap generator: answered 0"},
                   {d->toolBar->action(kyToolBar::RandomForceGenerator), "Random force generator: answered 0"},
                   {d->toolBar->action(kyToolBar::PlotStatistics), "Mean Forces: answered -1"},
                   {d->toolBar->action(kyToolBar::GenerateTangGap), "Hole shift generator: answered 0"}};
    for (const auto& row : dialogs) {
        unattendedPrompts().clearTranscript();
        row.action->trigger();
        EXPECT_TRUE(d.transcript().contains(QLatin1String(row.dialog))) << qPrintable(d.transcript());
        EXPECT_FALSE(d.transcript().contains(QLatin1String("not available"))) << row.dialog;
    }
    unattendedPrompts().clearTranscript();
    d->onAbout();
    EXPECT_EQ(d.transcript(), QStringLiteral("About: answered 0"));

    // The view toolbar's switches and its stencil tool on a project without
    // stencils: the warning, and the action left unchecked.
    d->leftToolBar->action(kyLeftToolBar::DisplayInfo)->trigger();
    EXPECT_TRUE(scene->fasteningInfoShown);
    d->leftToolBar->action(kyLeftToolBar::MonitorPoints)->trigger();
    EXPECT_TRUE(scene->monitorPointsShown);
    d->leftToolBar->action(kyLeftToolBar::MonitorPoints)->trigger();
    EXPECT_FALSE(scene->monitorPointsShown);
    qDeleteAll(scene->stencils);
    scene->stencils.clear();
    scene->stencilFlags.clear();
    unattendedPrompts().clearTranscript();
    d->leftToolBar->action(kyLeftToolBar::InterpInitGap)->trigger();
    EXPECT_TRUE(d.transcript().contains(QLatin1String("Warning: No stg points.\r\nReload stg template")));
    EXPECT_FALSE(d->leftToolBar->action(kyLeftToolBar::InterpInitGap)->isChecked());

    // Visualization mode "Holes" runs the calculation with mode 1.
    scene->calcOutdated = true;
    d->toolBar->visualizationModeBox()->setCurrentIndex(1);
    EXPECT_EQ(scene->visualizationMode, 1);
    EXPECT_FALSE(scene->calcOutdated);
}

