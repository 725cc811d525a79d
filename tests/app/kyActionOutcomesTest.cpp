// What the window's actions say, said once, where the user looks, and with
// the icon of what happened: a refused file is one warning box that names
// the file and says why; a list whose entries were passed over says them
// with their lines in the box of the install; the view and history actions
// say what they did in the status bar; the calculation indicator shows the
// truth after Undo and Redo, and no state colour while no project is open.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "app/kyWinMain.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "commands/kyCommandAddFFE.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QToolButton>
#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

// The unattended service that also keeps the icon of each box.
struct IconPrompts : kyUnattendedPrompts {
    IconPrompts()
    {
        kyPromptService::install(this);
        kyPromptService::setUnattended(false);
    }
    ~IconPrompts() override
    {
        kyPromptService::setUnattended(true);
        kyPromptService::install(nullptr);
    }
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override
    {
        boxes << QStringLiteral("%1 %2: %3").arg(int(icon)).arg(title, text);
        return kyUnattendedPrompts::message(parent, icon, title, text, buttons, defaultButton);
    }
    QStringList boxes; // "icon title: text"
};

QString statusText(const GeneratedWindow& w)
{
    return w.window->statusBar()->currentMessage();
}

// The first fastener of the library and a hole without a fixture.
bool addFastener(kyWinMain* window)
{
    kyNetScene* scene = window->currentScene();
    int library = -1;
    for (int i = 0; i < scene->fixtureLibrary.prototypes.size() && library < 0; ++i)
        if (scene->fixtureLibrary.termAt(i)->type == kyTERM_FASTENER)
            library = i;
    int hole = -1;
    for (int h = 0; h < scene->holes.size() && hole < 0; ++h)
        if (!scene->holes.at(h)->installedFixture)
            hole = h;
    if (library < 0 || hole < 0)
        return false;
    window->undoStack->push(new kyCommandAddFFE(*scene->fixtureLibrary.termAt(library), hole, library));
    return true;
}

} // namespace

// Files that are refused: one box each, a warning, that names the file and
// says why; nothing else is said and nothing is written.
TEST(ActionOutcomes, RefusedFilesAreOneWarningThatSaysWhy)
{
    GeneratedWindow w(QStringLiteral("outcome-refused"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    const QString d = w.dir + QLatin1Char('/');
    writeFile(d + QStringLiteral("junk.bdf"), "GRID    abc\n");
    writeFile(d + QStringLiteral("junk.bin"), "junk junk junk\n");
    writeFile(d + QStringLiteral("gravity.dat"), "junk\n");
    struct Case {
        const char* name;
        QString answer;
        std::function<void()> action;
        QString said; // the start of the one box
    };
    const Case cases[] = {
        {"contact MPC of a file that is no model", d + "junk.bdf", [win] { win->onActionContactBDF(); },
         QStringLiteral("Add contact MPC to bdf file: junk.bdf cannot be read as a bulk-data model; nothing was written.\n")},
        {"gap statistics of junk", d + "junk.bin", [win] { win->onActionLoadStatisticFromBin(); },
         QStringLiteral("Load statistics: The gap statistics were not loaded; nothing was changed.\njunk.bin holds ")},
        {"initial gap of junk", d + "junk.bin", [win] { win->onActionLoadGapFromBin(); },
         QStringLiteral("Load gap from bin: The initial gap was not loaded; nothing was changed.\njunk.bin holds ")},
        {"gravity of junk", d + "gravity.dat", [win] { win->onActionGravityLoad(); },
         QStringLiteral("Read gravityfile: Error: gravity couldn't be uploaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconPrompts boxes;
        boxes.queueAnswer(c.answer);
        c.action();
        ASSERT_EQ(boxes.boxes.size(), 1) << qPrintable(boxes.boxes.join(QStringLiteral("\n--\n")));
        EXPECT_TRUE(boxes.boxes.first().startsWith(QStringLiteral("%1 ").arg(int(kyPromptService::Warning)) + c.said))
            << qPrintable(boxes.boxes.first());
    }
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("junk_contact.bdf")));
}

// A fastening list with a field that is no number and a number that names
// no hole: the holes listed are fastened, and one box says so with what was
// passed over and on which line; nothing goes to the status bar besides.
TEST(ActionOutcomes, FasteningListSaysWhatItPassedOverOnce)
{
    GeneratedWindow w(QStringLiteral("outcome-slv"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->onActionRemoveFastenings();
    const int holes = w.scene()->holes.size();
    ASSERT_GT(holes, 3);
    const QString list = w.dir + QStringLiteral("/list.slv");
    writeFile(list, "0 2 x 99\n3\n");
    IconPrompts boxes;
    boxes.queueAnswer(list);
    w.window->statusBar()->clearMessage();
    w.window->onActionLoadFastenings();
    ASSERT_EQ(boxes.boxes.size(), 1) << qPrintable(boxes.boxes.join(QStringLiteral("\n--\n")));
    EXPECT_EQ(boxes.boxes.first(),
              QStringLiteral("%1 Load fastenings: 3 default fasteners installed from list.slv.\nlist.slv: 1 field that "
                             "is no hole number passed over: \"x\" (line 1); 1 hole number that names no hole of the "
                             "%2 passed over: 99 (line 1)")
                  .arg(int(kyPromptService::Warning))
                  .arg(holes));
    EXPECT_TRUE(statusText(w).isEmpty()) << qPrintable(statusText(w));
    for (int h : {0, 2, 3})
        EXPECT_NE(w.scene()->holes.at(h)->installedFixture, nullptr) << h;
}

// Undo and Redo say what they undid or redid and the state of the results;
// a step back to where the results were calculated shows them current (the
// indicator grey), a step away out of date (green).
TEST(ActionOutcomes, UndoSaysWhatAndTheIndicatorTellsTheTruth)
{
    GeneratedWindow w(QStringLiteral("outcome-undo"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=1")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    kyToolBar* bar = win->toolBar;
    ASSERT_EQ(bar->calcState(), 0);
    QAction* undo = bar->action(kyToolBar::Undo);
    QAction* redo = bar->action(kyToolBar::Redo);

    ASSERT_TRUE(addFastener(win));
    const QString step = win->undoStack->text(0);
    ASSERT_FALSE(step.isEmpty());
    EXPECT_EQ(bar->calcState(), 1);
    EXPECT_TRUE(w.scene()->calcOutdated);

    struct Turn {
        QAction* action;
        bool current; // the results afterwards
        const char* said;
    };
    const Turn turns[] = {
        {undo, true, "Undone: %1; the results shown are current"},
        {redo, false, "Redone: %1; the results are out of date (Calculate)"},
        {undo, true, "Undone: %1; the results shown are current"},
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.said);
        t.action->trigger();
        EXPECT_EQ(w.scene()->calcOutdated, !t.current);
        EXPECT_EQ(bar->calcState(), t.current ? 0 : 1);
        EXPECT_EQ(statusText(w), QString::fromLatin1(t.said).arg(step));
    }

    // Calculated with the fastener in: undoing it leaves the results of the
    // fastener, out of date; redoing it makes them current again.
    redo->trigger();
    bar->calculateAction()->trigger();
    ASSERT_EQ(bar->calcState(), 0);
    undo->trigger();
    EXPECT_EQ(bar->calcState(), 1);
    EXPECT_TRUE(w.scene()->calcOutdated);
    redo->trigger();
    EXPECT_EQ(bar->calcState(), 0);
    EXPECT_FALSE(w.scene()->calcOutdated);

    // A change outside the history after the calculation (a gap loaded,
    // then calculated) moves the point where the results hold: undoing the
    // fastener does not reach it, redoing it does.
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud/gap000.bin"));
    ASSERT_TRUE(addFastener(win));
    bar->action(kyToolBar::LoadGapFromBin)->trigger();
    ASSERT_EQ(bar->calcState(), 0);
    undo->trigger();
    EXPECT_EQ(bar->calcState(), 1);
    redo->trigger();
    EXPECT_EQ(bar->calcState(), 0);
}

// The view's entries say what they did: Invert monitor points (the
// generated project has none), Hide all test views (then nothing is left).
TEST(ActionOutcomes, ViewEntriesSayWhatTheyDid)
{
    GeneratedWindow w(QStringLiteral("outcome-view"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->onInversShowMP();
    EXPECT_TRUE(statusText(w).startsWith(QStringLiteral("Monitor points inverted: 0 of ")) ||
                statusText(w) == QStringLiteral("Invert monitor points: the project has no monitor points"))
        << qPrintable(statusText(w));
    w.scene()->showHoleNormals();
    const int tubes = w.scene()->testViewLines.size();
    ASSERT_GT(tubes, 0);
    w.window->onHideAllTestView();
    EXPECT_TRUE(statusText(w).startsWith(QStringLiteral("Test views hidden: %1 tubes and ").arg(tubes)))
        << qPrintable(statusText(w));
    EXPECT_TRUE(w.scene()->testViewLines.isEmpty());
    w.window->onHideAllTestView();
    EXPECT_EQ(statusText(w), QStringLiteral("Hide all test views: no test view was shown"));
}

// The Calculate button has no state colour while no project is open: at the
// start, after a close; an open shows the state of its results.
TEST(ActionOutcomes, CalculateButtonIsUncolouredWithoutAProject)
{
    kyWinMain window;
    window.setupWindow();
    kyToolBar* bar = window.toolBar;
    EXPECT_EQ(bar->calcState(), kyToolBar::NoProject);
    EXPECT_TRUE(bar->calculateButton()->styleSheet().isEmpty());
    EXPECT_FALSE(bar->calculateAction()->isEnabled());
    QString dir;
    const auto gen = generate(QStringLiteral("outcome-calc-button"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    ASSERT_TRUE(window.currentScene());
    EXPECT_EQ(bar->calcState(), 0);
    EXPECT_EQ(bar->calculateButton()->styleSheet(), QStringLiteral("background-color: rgb(196, 196, 196);"));
    window.onActionCloseProject();
    ASSERT_FALSE(window.currentScene());
    EXPECT_EQ(bar->calcState(), kyToolBar::NoProject);
    EXPECT_TRUE(bar->calculateButton()->styleSheet().isEmpty());
}
