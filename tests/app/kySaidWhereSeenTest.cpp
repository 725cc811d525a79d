// What the main window reads from what a user types and says where the user
// looks: the range editors of the status bar take a number in the C form or
// in the form of the user's locale and refuse any other text where it was
// typed; the S key and a tool click that meets no hole say what happened in
// the status bar, and such a word goes when the state it speaks of changes;
// the trees of a project being replaced are gone while the
// open runs and under its boxes; the About window has its title. Suites
// named ...Gl show the window under a display; their pictures go to
// KYLN_TEST_PICTURES when it is set.

#include "kyBatchTestSupport.h"
#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyLegendTicks.h"
#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyNumberText.h"
#include "dialogs/kyDlgAbout.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeGeometry.h"
#include "workspace/kyWinTreeHole.h"
#include "workspace/kyWinTreeInitGap.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#ifdef KYLN_HAVE_X11
#include "kyX11Windows.h"
#endif

using namespace kybatchtest;
using kytest::keepPicture;

namespace {

struct ShownWindow : GeneratedWindow {
    ShownWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        window->resize(1400, 900);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window);
    }
    bool exposed = false;
    QString message() const { return window->statusBar()->currentMessage(); }
};

// Types into the editor as a user does and ends the edit with Return.
void typeAndReturn(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Sets the default locale while it lives.
struct DefaultLocale {
    explicit DefaultLocale(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(before); }
    QLocale before;
};

int treeRows(const kyWinWork& panel)
{
    return panel.geometryTree()->topLevelItemCount() + panel.initGapTree()->topLevelItemCount()
           + panel.holeTree()->topLevelItemCount() + panel.stageTree()->topLevelItemCount();
}

} // namespace

// The range editors in the user scale: a number typed in the C form or in
// the locale's form is the bound (and the legend reads it so); any other
// text is refused: the editor shows again what it showed, and a box (where
// the reason is read whole, unlike the status bar) names the field and why.
TEST(TypedNumbersGl, RangeEditorsTakeTheLocalesFormOrRefuse)
{
    ShownWindow w(QStringLiteral("typed-range"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    w.window->leftToolBar->action(kyLeftToolBar::UserScale)->trigger();
    ASSERT_EQ(s.scaleMode, kySCALE_USER);
    const int f = s.displayedField;

    enum Editor { Minimum, Maximum, Bound };
    struct Case {
        const char* locale;
        Editor editor;
        const char* text;
        bool taken;
        float value;       // the bound afterwards (taken: the value typed)
        const char* why;   // the reason the box gives (refused)
    };
    const Case cases[] = {
        {"C", Maximum, "0.1", true, 0.1f, nullptr},
        {"de_DE", Maximum, "0,2", true, 0.2f, nullptr},
        {"de_DE", Maximum, "0.3", true, 0.3f, nullptr},
        {"de_DE", Minimum, " 0,05 ", true, 0.05f, nullptr},
        {"de_DE", Minimum, "abc", false, 0.05f,
         "\"abc\" is no number (type one such as 1.5 or 1,5)"},
        {"de_DE", Maximum, "1.000,5", false, 0.3f,
         "\"1.000,5\" holds a group separator, which a number field does not take (type 1000,5)"},
        {"de_DE", Maximum, "1.000", false, 0.3f,
         "\"1.000\" reads as 1 in the C form and as 1000 in the form of German: type the one meant, 1 or 1000"},
        {"C", Maximum, "0,4", false, 0.3f, "\"0,4\" is no number (type one such as 1.5)"},
        {"C", Maximum, "", false, 0.3f, "an empty field is no number (type one such as 1.5)"},
        {"C", Maximum, "1e-50", false, 0.3f,
         "\"1e-50\" is too small to be held: it would be taken as 0"},
        {"C", Bound, "inf", false, s.binaryThreshold[f], nullptr},
        {"de_DE", Bound, "0,125", true, 0.125f, nullptr},
        {"C", Bound, "1e-3", true, 0.001f, nullptr},
        {"de_DE", Bound, "0,0,1", false, 0.001f,
         "\"0,0,1\" is no number (type one such as 1.5 or 1,5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " editor " + std::to_string(int(c.editor)) + " \"" + c.text + "\"");
        DefaultLocale locale(c.locale);
        QLineEdit* edit = c.editor == Minimum ? w.window->minEdit : c.editor == Maximum ? w.window->maxEdit
                                                                                        : w.window->boundEdit;
        const float* stored = c.editor == Minimum   ? &s.userMinimum[f]
                              : c.editor == Maximum ? &s.userMaximum[f]
                                                    : &s.binaryThreshold[f];
        const float before = *stored;
        const QString shownBefore = edit->text();
        w.window->statusBar()->clearMessage();
        const int said = unattendedPrompts().transcript().size();
        const QString text = QString::fromLatin1(c.text);
        typeAndReturn(edit, text);
        const QStringList boxes = unattendedPrompts().transcript().mid(said);
        EXPECT_TRUE(w.message().isEmpty()) << "nothing in the status bar: " << w.message().toStdString();
        if (c.taken) {
            EXPECT_FLOAT_EQ(*stored, c.value);
            EXPECT_EQ(edit->text(), text.trimmed()) << "the number stays as typed";
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(*stored, before) << "refused: nothing is taken, never 0";
        const QString why = c.why ? QString::fromLatin1(c.why)
                                  : QStringLiteral("\"%1\" is no number (type one such as 1.5)").arg(text);
        const QString field = c.editor == Minimum   ? QStringLiteral("Legend minimum")
                              : c.editor == Maximum ? QStringLiteral("Legend maximum")
                                                    : QStringLiteral("Bound");
        // Said whole in a box, which names the field and the value kept.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.first(), QStringLiteral("Legend range: ") + field + QStringLiteral(": ") + why
                                     + QStringLiteral(". The field keeps ") + shownBefore + QStringLiteral("."));
        EXPECT_EQ(edit->text(), shownBefore);
        // The editor shows the value in force, in a form that reads back as
        // it (in the locale it was shown under, which this table changes).
        bool readsBack = false;
        for (const char* shownUnder : {"C", "de_DE"}) {
            DefaultLocale under(shownUnder);
            float shown = 0.0f;
            readsBack = readsBack || (kyReadTypedNumber(edit->text(), &shown) && shown == before);
        }
        EXPECT_TRUE(readsBack) << edit->text().toStdString();
    }

    // The legend reads the editors as they were typed: "0,05" to "0,2".
    {
        DefaultLocale locale("de_DE");
        typeAndReturn(w.window->maxEdit, QStringLiteral("0,2"));
        const QVector<kyLegendTick> ticks = kyLegendTicks::ticks(w.window->minEdit->text(), w.window->maxEdit->text(),
                                                                 false, false, kyFIELD_GAP, 2);
        ASSERT_EQ(ticks.size(), 6);
        EXPECT_EQ(ticks.first().text, QStringLiteral("0,20"));
        EXPECT_EQ(ticks.last().text, QStringLiteral("0,05"));
        w.window->actionRange->setChecked(true);
        typeAndReturn(w.window->minEdit, QStringLiteral("abc"));
        QTest::qWait(50);
        keepPicture(w.window->grab().toImage(), QStringLiteral("range-editor-refused-text"));
    }

    // The global scale: the minimum and the maximum are the results' and
    // take no typing.
    w.window->leftToolBar->action(kyLeftToolBar::GlobalScale)->trigger();
    EXPECT_FALSE(w.window->minEdit->isEnabled());
    EXPECT_FALSE(w.window->maxEdit->isEnabled());
    EXPECT_TRUE(w.window->boundEdit->isEnabled());
}

// The S key writes the view as "shot.png" in the project's folder and says so
// in the status bar; a click of a tool that acts on a hole, or on a point of
// a part, that meets none says so there too (and a click without a tool says
// nothing).
TEST(SaidWhereSeenGl, ScreenshotKeyAndAToolClickThatMeetsNoHole)
{
    ShownWindow w(QStringLiteral("said-keys"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    const QString shot = QFileInfo(w.scene()->projectPath()).absolutePath() + QStringLiteral("/shot.png");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    QCoreApplication::sendEvent(w.window, &key);
    ASSERT_TRUE(QFile::exists(shot));
    EXPECT_EQ(w.message(), QStringLiteral("View written to ") + shownPath(shot));
    EXPECT_FALSE(QFile::exists(QStringLiteral("shot.png")));

    kyGlWidget* view = w.window->glWidget;
    const QPoint corner(3, 3);
    w.window->statusBar()->clearMessage();
    QTest::mouseMove(view, corner);
    QTest::mouseClick(view, Qt::LeftButton, {}, corner);
    EXPECT_TRUE(w.message().isEmpty()) << "no tool: " << w.message().toStdString();

    struct Case {
        kyToolBar::ActionId tool;
        int selection;
        const char* said;
    };
    const Case cases[] = {
        {kyToolBar::AddFastener, 1, "Add Fastener: no hole under the cursor; click on its marker"},
        {kyToolBar::SelectSingle, 1, "Select single: no hole under the cursor; click on its marker"},
        {kyToolBar::SelectIdentical, 2,
         "Select identical: no fastener, rivet or drill under the cursor; click on its marker"},
        // The tools that act on the point of a part clicked.
        {kyToolBar::AddClamp, 0, "Add Clamp: no part under the cursor; click on a part's surface"},
        {kyToolBar::AddProbe, 0, "Add Probe: no part under the cursor; click on a part's surface"},
        {kyToolBar::PointExplore, 0, "Point explore: no part under the cursor; click on a part to read its value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        w.window->toolBar->onActionSelectionMode(c.selection);
        w.scene()->selectionMode = c.selection;
        QAction* tool = w.window->toolBar->action(c.tool);
        if (!tool->isChecked())
            tool->trigger();
        ASSERT_TRUE(tool->isChecked());
        w.window->statusBar()->clearMessage();
        QTest::mouseMove(view, corner);
        QTest::mouseClick(view, Qt::LeftButton, {}, corner);
        EXPECT_EQ(w.message(), QString::fromLatin1(c.said));
        tool->trigger();
    }
    w.window->toolBar->action(kyToolBar::AddFastener)->trigger();
    w.window->toolBar->onActionSelectionMode(1);
    w.scene()->selectionMode = 1;
    QTest::mouseClick(view, Qt::LeftButton, {}, corner);
    keepPicture(w.window->grab().toImage(), QStringLiteral("tool-click-meets-no-hole"));
}

// A word of the status bar belongs to the state it speaks of: what was said
// without a project (the S key, an entry that needs one) goes when a project
// opens; what a tool's click met goes with its next click or when another
// tool is taken; an action's word on the project goes when the project
// closes.
TEST(SaidWhereSeen, StatusWordsGoWithTheStateTheySpeakOf)
{
    kytest::LocaleScope cLocale("C");
    QString dir;
    const auto gen = generate(QStringLiteral("said-states"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    kyWinMain window;
    window.setupWindow();
    auto message = [&] { return window.statusBar()->currentMessage(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QCoreApplication::sendEvent(&window, &event);
    };
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* said;
    };
    const Case cases[] = {
        {Qt::Key_S, Qt::NoModifier,
         "No project is open: the S key writes the view as shot.png into the project's folder"},
        {Qt::Key_S, Qt::ControlModifier, "Save project (Ctrl+S) is not available now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        window.onActionCloseProject();
        ASSERT_EQ(window.currentScene(), nullptr);
        press(c.key, c.mods);
        ASSERT_EQ(message(), QString::fromLatin1(c.said));
        window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(window.currentScene());
        EXPECT_TRUE(message().isEmpty()) << message().toStdString();
    }

    // A tool's word goes with the tool's next click that meets a part, and
    // with the next tool.
    const QString missed = QStringLiteral("Point explore: no part under the cursor; click on a part to read its value");
    window.toolBar->action(kyToolBar::PointExplore)->trigger();
    kyV3d beside(1e6f, 1e6f, 1e6f), along(1.0f, 0.0f, 0.0f);
    window.onClickGeo(beside, along);
    ASSERT_EQ(message(), missed);
    // Straight down onto a contact node (the view frame holds model y, z, x).
    const kyV3d node = window.currentScene()->complexNodes.first().position;
    kyV3d above(node.y, node.z + 100.0f, node.x), down(0.0f, -1.0f, 0.0f);
    window.onClickGeo(above, down);
    EXPECT_TRUE(message().isEmpty()) << message().toStdString();
    window.onClickGeo(beside, along);
    ASSERT_EQ(message(), missed);
    window.toolBar->action(kyToolBar::AddProbe)->trigger();
    EXPECT_TRUE(message().isEmpty()) << message().toStdString();

    // An action's word on the project, and the project closed.
    window.onResetHoleNormals();
    ASSERT_TRUE(message().startsWith(QStringLiteral("Normals of "))) << message().toStdString();
    window.onActionCloseProject();
    EXPECT_TRUE(message().isEmpty()) << message().toStdString();
}

// An open replaces the project: from its start the trees show nothing of the
// project replaced, under every box the open shows, and the failed open
// leaves the window showing no project.
TEST(SaidWhereSeen, TreesOfTheReplacedProjectGoWhenTheOpenStarts)
{
    GeneratedWindow w(QStringLiteral("trees-open"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinWork& panel = *w.window->workPanel;
    ASSERT_GT(treeRows(panel), 0);
    QFile full(w.dir + QStringLiteral("/proj.kvr"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray head = full.read(100);
    QFile bad(w.dir + QStringLiteral("/bad.kvr"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    ASSERT_EQ(bad.write(head), head.size());
    bad.close();

    QList<int> rowsAtBoxes;
    kytest::WatchingPrompts watching([&] { rowsAtBoxes.append(treeRows(panel)); });
    watching.clearTranscript();
    w.window->onActionOpenProject(w.dir + QStringLiteral("/bad.kvr"));
    EXPECT_EQ(w.window->currentScene(), nullptr);
    ASSERT_FALSE(rowsAtBoxes.isEmpty()) << "a failed open shows its box";
    for (int rows : rowsAtBoxes)
        EXPECT_EQ(rows, 0) << watching.transcript().join('\n').toStdString();
    EXPECT_EQ(treeRows(panel), 0);
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("KYLN Simulator"));

    // The project opens again over the empty window, its trees rebuilt.
    w.window->onActionOpenProject(w.dir + QStringLiteral("/proj.kvr"));
    ASSERT_TRUE(w.window->currentScene());
    EXPECT_GT(treeRows(panel), 0);
}

// The About window shows its title "About" where a window manager reads it
// (the name of its top-level window on the display).
TEST(SaidWhereSeenGl, AboutWindowHasItsTitle)
{
    kyWinMain* window = new kyWinMain;
    window->setupWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    {
        kyDlgAbout about(window);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
#ifdef KYLN_HAVE_X11
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            const qint64 pid = QCoreApplication::applicationPid();
            EXPECT_TRUE(QTest::qWaitFor([pid] { return kyx11::shownWindowOfProcess(pid, "About") != 0; },
                                        kytest::eventWaitMs));
        }
#endif
        keepPicture(about.grab().toImage(), QStringLiteral("about-window"));
    }
    // The same through Help > About, run modally as the program runs it.
    QString title;
    bool named = true;
    {
        kytest::ModalPrompts modal;
        kytest::driveModal({[&](QWidget* shown) {
                               title = shown->windowTitle();
#ifdef KYLN_HAVE_X11
                               if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                                   const qint64 pid = QCoreApplication::applicationPid();
                                   named = QTest::qWaitFor(
                                       [pid] { return kyx11::shownWindowOfProcess(pid, "About") != 0; },
                                       kytest::eventWaitMs);
                               }
#endif
                               static_cast<QDialog*>(shown)->reject();
                           }},
                           [window] { window->onAbout(); });
    }
    EXPECT_EQ(title, QStringLiteral("About"));
    EXPECT_TRUE(named);
    delete window;
}
