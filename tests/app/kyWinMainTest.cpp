// The main window's services, open driver, Calculate and save actions, the
// calculation indicator, the script log and the command-file reader, driven
// in this process.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyBatchRunner.h"
#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyLoadingSignals.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptLog.h"
#include "solver/kyQuadraticProblem.h"
#include "workspace/kyWinWork.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

// A set-up main window for one test.
struct Window {
    Window()
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        window = new kyWinMain;
        window->setupWindow();
    }
    ~Window() { delete window; }
    kyWinMain* operator->() const { return window; }
    kyWinMain* window;
};

// An undo step that changes what a save writes: the current stage's
// fixtures removed.
void pushEdit(kyWinMain* w)
{
    ASSERT_GT(w->currentScene()->stageTermCount(), 0);
    w->undoStack->push(new kyCommandDelAllFixtures);
}

} // namespace

// The window registers itself as the services in force and leaves with its
// deletion; it is built the same way on every platform and never shown.
TEST(WinMain, RegistersItsServicesAndIsNotShown)
{
    EXPECT_EQ(getWinMain(), nullptr);
    {
        Window w;
        EXPECT_EQ(getWinMain(), w.window);
        EXPECT_EQ(&mainServices(), static_cast<kyMainServices*>(w.window));
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->numThreads, qEnvironmentVariableIntValue("OMP_NUM_THREADS") > 0
                                     ? qEnvironmentVariableIntValue("OMP_NUM_THREADS")
                                     : 1);
        EXPECT_EQ(w->tempPath(), QDir::homePath() + QStringLiteral("/kyln"));
        EXPECT_TRUE(QDir(w->tempPath()).exists());
        EXPECT_EQ(w->dataPath(), QDir::currentPath());
        EXPECT_EQ(w->currentScene(), nullptr);
        EXPECT_EQ(w->glWidget->scene(), nullptr);
    }
    EXPECT_EQ(getWinMain(), nullptr);
    EXPECT_EQ(&mainServices(), static_cast<kyMainServices*>(&headlessServices()));
}

// Progress: one bar however often it is started, values of 0..255, and
// nothing for kinds other than 0, 1 and 2.
TEST(WinMain, ProgressBarFollowsTheKinds)
{
    Window w;
    w->loadingProgress(1, 0);
    EXPECT_EQ(w->progressBar, nullptr);
    w->loadingProgress(2, 128);
    EXPECT_EQ(w->progressBar, nullptr);
    w->loadingProgress(0, 0);
    QProgressBar* bar = w->progressBar;
    ASSERT_NE(bar, nullptr);
    w->loadingProgress(0, 0);
    EXPECT_EQ(w->progressBar, bar);
    EXPECT_EQ(w->statusBar()->findChildren<QProgressBar*>().size(), 1);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 255);
    w->loadingProgress(2, 128);
    EXPECT_EQ(bar->value(), 128);
    w->loadingProgressNoRepaint(3, 7);
    EXPECT_EQ(bar->value(), 128);
    w->loadingSignals()->sigLoadingSet(200);
    EXPECT_EQ(bar->value(), 200);
    w->loadingProgress(1, 0);
    EXPECT_EQ(w->progressBar, nullptr);
}

// The error box and the cursor slot.
TEST(WinMain, ErrorBoxAndCursors)
{
    Window w;
    w->showErrorCodeMessage(-12345);
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript().at(0).startsWith(QLatin1String("Error log: ")));
    w->setPxtCursor(kyCURSOR_ZOOM);
    EXPECT_EQ(w->glWidget->cursor().shape(), Qt::BitmapCursor);
    w->setPxtCursor(kyCURSOR_ARROW);
    EXPECT_EQ(w->glWidget->cursor().shape(), Qt::ArrowCursor);
}

// The indicator: grey, red and green in turn, the icon following; it starts
// with no state colour (no project, no results) and the Calculate action
// disabled, and goes back to that look with NoProject.
TEST(CalcIndicator, ShowsTheThreeStates)
{
    kyToolBar bar;
    EXPECT_EQ(bar.calcState(), kyToolBar::NoProject);
    EXPECT_TRUE(bar.calculateButton()->styleSheet().isEmpty());
    EXPECT_FALSE(bar.calculateAction()->isEnabled());
    const struct {
        int state;
        const char* style;
    } table[] = {{0, "background-color: rgb(196, 196, 196);"},
                 {2, "background-color: rgb(255, 174, 201);"},
                 {1, "background-color: rgb(181, 230, 29);"}};
    qint64 lastIcon = 0;
    for (const auto& row : table) {
        bar.setCalcState(row.state);
        EXPECT_EQ(bar.calcState(), row.state);
        EXPECT_EQ(bar.calculateButton()->styleSheet(), QString::fromLatin1(row.style));
        const qint64 icon = bar.calculateAction()->icon().cacheKey();
        EXPECT_NE(icon, lastIcon);
        lastIcon = icon;
    }
    bar.setCalcState(7);
    EXPECT_EQ(bar.calcState(), 1);
    bar.setCalcState(kyToolBar::NoProject);
    EXPECT_EQ(bar.calcState(), kyToolBar::NoProject);
    EXPECT_TRUE(bar.calculateButton()->styleSheet().isEmpty());
}

// The open driver splits the path at its last separator (a backslash when
// there is no slash; a bare file name lies in the current folder) and leaves
// no scene when the open fails.
TEST(WinMain, OpenDriverSplitsThePathAndFailsCleanly)
{
    Window w;
    const QString current = QDir::currentPath();
    const struct {
        const char* path;
        QString folder;
        const char* file;
    } table[] = {{"/no/such/dir/wing.kvr", QStringLiteral("/no/such/dir"), "wing.kvr"},
                 {"C:\\models\\old\\wing.kvr", QStringLiteral("C:\\models\\old"), "wing.kvr"},
                 {"wing.kvr", current, "wing.kvr"}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(w->openProjectFile(QString::fromLatin1(row.path)), 1);
        EXPECT_EQ(w->dataFolder, row.folder);
        EXPECT_EQ(w->projectFolder, row.folder);
        EXPECT_EQ(w->projectFile, QString::fromLatin1(row.file));
        EXPECT_EQ(w->currentScene(), nullptr);
    }
    // Calculate with no project changes nothing, not even the indicator.
    w->setCalcState(1);
    w->onActionCalculate();
    EXPECT_EQ(w->toolBar->calcState(), 1);
    EXPECT_TRUE(w->takeFailures().isEmpty());
}

// A project opened by path: results current, indicator grey, title set;
// opening a missing project afterwards drops the first one, and the title
// names no project.
TEST(WinMain, OpenCalculatesAndAFailedOpenDropsTheProject)
{
    QString dir;
    auto gen = generate(QStringLiteral("winopen"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    EXPECT_TRUE(w->takeFailures().isEmpty());
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->calcOutdated);
    EXPECT_EQ(w->toolBar->calcState(), 0);
    EXPECT_TRUE(w->toolBar->calculateAction()->isEnabled());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    EXPECT_EQ(w->dataPath(), dir);
    EXPECT_EQ(scene->projectPath(), dir + QStringLiteral("/proj.kvr"));
    EXPECT_TRUE(w->undoStack->isClean());

    // Calculate while nothing changed solves nothing.
    const int runs = scene->getCalcNetSet()->runCounter;
    w->onActionCalculate();
    EXPECT_EQ(scene->getCalcNetSet()->runCounter, runs);

    w->onActionOpenProject(dir + QStringLiteral("/gone.kvr"));
    EXPECT_EQ(w->currentScene(), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KYLN Simulator"));
    const QStringList failures = w->takeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.at(0).contains(QLatin1String("gone.kvr")));
    EXPECT_TRUE(unattendedPrompts().transcript().join('\n').contains(QLatin1String("Error opening project")));
}

// An open removes the gap files earlier calculations left in "calc_gap"
// (and the folder when nothing else is left in it), and only those: a
// file of the user's own there stays, with the folder, and a link in the
// place of a gap file is left as it is, with what it leads to.
TEST(WinMain, OpenRemovesOnlyTheCalculationsGapFiles)
{
    QString dir;
    auto gen = generate(QStringLiteral("wincalcgap"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    const QString calc = dir + QStringLiteral("/calc_gap");
    const QString outside = kytest::freshDir(QStringLiteral("wincalcgap-outside")) + QStringLiteral("/kept.dat");
    writeFile(outside, "outside\r\n");
    struct Case {
        const char* what;
        QStringList own;    // the calculation's names, gone after the open
        QStringList users;  // stay
        bool link;          // calc90_net0.dat a link to a file outside
    };
    const Case cases[] = {
        {"only the calculation's files", {"calc7_net0.dat", "calc12_net1.dat", "calc3_net0.txt"}, {}, false},
        {"a file of the user's own",
         {"calc7_net0.dat", "calc8_net0.txt"},
         {"notes.txt", "mine.dat", "calc7_net0.dat.bak", "calc_net0.dat"},
         false},
        {"a link in a gap file's place", {"calc7_net0.dat"}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(calc).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(calc));
        for (const QString& name : c.own + c.users)
            writeFile(calc + QLatin1Char('/') + name, "1  100001  0.25\r\n");
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, calc + QStringLiteral("/calc90_net0.dat")));
        }
        Window w;
        w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        ASSERT_NE(w->currentScene(), nullptr);
        const int runs = w->currentScene()->getCalcNetSet()->runCounter;
        for (const QString& name : c.own) {
            const int run = name.mid(4, name.indexOf(QLatin1Char('_')) - 4).toInt();
            if (run >= runs) {
                EXPECT_FALSE(QFileInfo::exists(calc + QLatin1Char('/') + name)) << name.toStdString();
            }
        }
        for (const QString& name : c.users)
            EXPECT_EQ(readFile(calc + QLatin1Char('/') + name), QByteArray("1  100001  0.25\r\n")) << name.toStdString();
        if (c.link) {
            EXPECT_TRUE(QFileInfo(calc + QStringLiteral("/calc90_net0.dat")).isSymLink());
            EXPECT_EQ(readFile(outside), QByteArray("outside\r\n"));
        }
        if (!c.users.isEmpty() || c.link) {
            EXPECT_TRUE(QFileInfo(calc).isDir());
        }
    }
}

// A range typed into the status-bar editors in user mode becomes the user
// range of the shown field, whether the edit ends with Return or by leaving
// the editor (opening the View menu to tick "Range" does that); the legend
// drawn afterwards and a later return to the field show it.
TEST(WinMainGl, TypedRangeBecomesTheUserRangeOfTheShownField)
{
    QString dir;
    auto gen = generate(QStringLiteral("winrange"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    w->show();
    QApplication::setActiveWindow(w.window);
    ASSERT_EQ(w->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    w->toolBar->resultTypeBox()->setCurrentIndex(1);
    ASSERT_EQ(scene->displayedField, kyFIELD_INIT_GAP);
    ASSERT_EQ(scene->scaleMode, kySCALE_USER);
    EXPECT_TRUE(w->minEdit->isEnabled());

    auto type = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    };
    // Return ends the edit of the minimum.
    type(w->minEdit, QStringLiteral("0.05"));
    QTest::keyClick(w->minEdit, Qt::Key_Return);
    // The maximum's edit ends when the View menu opens to tick "Range".
    type(w->maxEdit, QStringLiteral("0.3"));
    QMenu* viewMenu = qobject_cast<QMenu*>(w->actionRange->parent());
    ASSERT_NE(viewMenu, nullptr);
    viewMenu->popup(w->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_INIT_GAP], 0.3f);
    w->actionRange->trigger();
    viewMenu->close();
    QApplication::processEvents();
    EXPECT_FLOAT_EQ(scene->userMinimum[kyFIELD_INIT_GAP], 0.05f);
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_INIT_GAP], 0.3f);
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_GAP], scene->maxGapInNets(kyFIELD_GAP));
    EXPECT_TRUE(scene->legendShown);

    // Back to the gap field and again to the initial gap: the editors show
    // the stored range (for the gap, the range of its results).
    w->toolBar->resultTypeBox()->setCurrentIndex(0);
    EXPECT_EQ(w->maxEdit->text(), QLocale().toString(double(scene->maxGapInNets(kyFIELD_GAP)), 'f', 3));
    w->toolBar->resultTypeBox()->setCurrentIndex(1);
    EXPECT_EQ(w->minEdit->text(), QLocale().toString(0.05, 'f', 3)) << "the locale's form, as the spin boxes";
    EXPECT_EQ(w->maxEdit->text(), QLocale().toString(0.3, 'f', 3));
}

// Save in place: a failing save keeps the undo stack (the changes are not on
// disk), a good one clears it. Close then drops the project only after the
// confirmation's answer allows it.
TEST(WinMain, FailingSaveKeepsTheUndoStack)
{
    QString dir;
    auto gen = generate(QStringLiteral("winsave"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    pushEdit(w.window);
    ASSERT_FALSE(w->undoStack->isClean());

    const QString stages = scene->project.operationStagesFile;
    scene->project.operationStagesFile = dir + QStringLiteral("/no/such/folder/proj_stages.bin");
    w->onActionSaveProject();
    // The failure names the file that could not be written.
    const QStringList failures = w->takeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().contains(QStringLiteral("proj_stages.bin"))) << failures.first().toStdString();
    EXPECT_FALSE(w->undoStack->isClean());
    EXPECT_TRUE(w->projectModified());

    scene->project.operationStagesFile = stages;
    w->onActionSaveProject();
    EXPECT_TRUE(w->takeFailures().isEmpty());
    EXPECT_TRUE(w->undoStack->isClean());
    EXPECT_FALSE(w->projectModified());

    // Close of a changed project (the hole markers' scale, which the hole
    // map stores): Cancel (the default) keeps the project; Save with a
    // cancelled file dialog keeps it too; Close drops it.
    scene->holeScale *= 2;
    w->projectChangedOutsideHistory();
    w->onActionCloseProject();
    EXPECT_NE(w->currentScene(), nullptr);
    unattendedPrompts().queueAnswer(int(kyPromptService::Save));
    unattendedPrompts().queueAnswer(QVariant());
    w->onActionCloseProject();
    EXPECT_NE(w->currentScene(), nullptr);
    unattendedPrompts().queueAnswer(int(kyPromptService::Close));
    w->onActionCloseProject();
    EXPECT_EQ(w->currentScene(), nullptr);
    // The Calculate action stays on (it does nothing without a project).
    EXPECT_TRUE(w->toolBar->calculateAction()->isEnabled());
}

// File > Open of a link to a project file opens the project it leads to:
// the window names that project, and Save writes its files beside it, never
// beside the link or through it (the link stays a link).
TEST(WinMain, OpenThroughALinkOpensTheProjectItLeadsTo)
{
    QString dir;
    auto gen = generate(QStringLiteral("winlink"), {QStringLiteral("--grid=4x3")}, dir);
    ASSERT_TRUE(gen);
    const QString links = kytest::freshDir(QStringLiteral("winlink-links"));
    const QString link = links + QStringLiteral("/other-name.kvr");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/proj.kvr"), link));
    Window w;
    unattendedPrompts().queueAnswer(link);
    w->onActionOpenProject();
    ASSERT_NE(w->currentScene(), nullptr) << unattendedPrompts().transcript().join('\n').toStdString();
    EXPECT_TRUE(w->takeFailures().isEmpty());
    EXPECT_EQ(w->currentScene()->projectPath(), dir + QStringLiteral("/proj.kvr"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    const QByteArray before = readFile(dir + QStringLiteral("/proj_stages.bin"));
    pushEdit(w.window);
    w->onActionSaveProject();
    EXPECT_TRUE(w->takeFailures().isEmpty());
    EXPECT_TRUE(w->undoStack->isClean());
    // The edit is in the project's own folder; beside the link only the link.
    EXPECT_NE(readFile(dir + QStringLiteral("/proj_stages.bin")), before);
    EXPECT_EQ(QDir(links).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList({QStringLiteral("other-name.kvr")}));
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // A link that leads to no file: the box names the link and where it leads.
    const QString dangling = links + QStringLiteral("/gone.kvr");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/gone.kvr"), dangling));
    unattendedPrompts().clearTranscript();
    w->onActionOpenProject(dangling);
    EXPECT_EQ(w->currentScene(), nullptr);
    const QString box = unattendedPrompts().transcript().filter(QStringLiteral("Error opening project")).join('\n');
    EXPECT_TRUE(box.contains(QStringLiteral("The project %1 (a link to %2/gone.kvr) cannot be opened.").arg(dangling, dir)))
        << box.toStdString();
}

// Opening another project while the open one has changes asks Yes, No or
// Cancel: Cancel keeps the project and its changes, as does a save that
// fails; No opens the other project without saving; Yes saves first. The
// recent-project entries ask the same.
TEST(WinMain, OpenWithUnsavedChangesOffersCancel)
{
    QString dirA, dirB;
    auto genA = generate(QStringLiteral("winunsavedA"), {QStringLiteral("--grid=4x3")}, dirA);
    auto genB = generate(QStringLiteral("winunsavedB"), {QStringLiteral("--grid=4x3")}, dirB);
    ASSERT_TRUE(genA && genB);
    const QString pathA = dirA + QStringLiteral("/proj.kvr"), pathB = dirB + QStringLiteral("/proj.kvr");
    Window w;
    auto openA = [&] {
        w->onActionOpenProject(pathA);
        ASSERT_NE(w->currentScene(), nullptr);
        pushEdit(w.window);
    };
    auto shownPath = [&] { return w->currentScene() ? w->currentScene()->projectPath() : QString(); };
    auto asked = [] {
        return unattendedPrompts().transcript().join('\n').contains(
            QLatin1String("Save project: Save changes to proj.kvr ?"));
    };
    openA();

    // Cancel, through File > Open and through a recent entry.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(pathB);
    unattendedPrompts().queueAnswer(int(kyPromptService::Cancel));
    w->onActionOpenProject();
    EXPECT_TRUE(asked());
    EXPECT_EQ(shownPath(), pathA);
    EXPECT_FALSE(w->undoStack->isClean());
    appSettings()->setValue(QStringLiteral("pxt_recentFileList5"), QStringList{pathB});
    w->updateRecentFileActions();
    ASSERT_TRUE(w->recentFileActions[0]->isVisible());
    unattendedPrompts().queueAnswer(int(kyPromptService::Cancel));
    w->recentFileActions[0]->trigger();
    EXPECT_EQ(shownPath(), pathA);
    EXPECT_FALSE(w->undoStack->isClean());

    // Yes with a save that fails: the project and its changes stay.
    kyNetScene* scene = w->currentScene();
    const QString stages = scene->project.operationStagesFile;
    scene->project.operationStagesFile = dirA + QStringLiteral("/no/such/folder/proj_stages.bin");
    unattendedPrompts().queueAnswer(pathB);
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    w->onActionOpenProject();
    EXPECT_EQ(shownPath(), pathA);
    EXPECT_FALSE(w->undoStack->isClean());
    EXPECT_EQ(w->takeFailures().size(), 1);
    // The box names the file that could not be written.
    const QString box = unattendedPrompts().transcript().filter(QStringLiteral("Cannot save project")).join('\n');
    EXPECT_TRUE(box.contains(QStringLiteral("proj_stages.bin"))) << qPrintable(box);
    scene->project.operationStagesFile = stages;

    // No: the other project opens, nothing was saved.
    const QDateTime written = QFileInfo(pathA).lastModified();
    unattendedPrompts().queueAnswer(pathB);
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    w->onActionOpenProject();
    EXPECT_EQ(shownPath(), pathB);
    EXPECT_EQ(QFileInfo(pathA).lastModified(), written);

    // Yes: saved, then the other project opens; a clean stack asks nothing.
    openA();
    unattendedPrompts().queueAnswer(pathB);
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w->onActionOpenProject();
    EXPECT_EQ(shownPath(), pathB);
    EXPECT_TRUE(w->takeFailures().isEmpty());
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(pathA);
    w->onActionOpenProject();
    EXPECT_EQ(shownPath(), pathA);
    EXPECT_FALSE(asked());
}

// The recent-project entries name the folder beside the file name, so that
// two projects of the same name differ; the home folder is written "~", a
// long folder is shortened in the middle, an ampersand stays a character,
// and the full path is the entry's data and status tip.
TEST(WinMain, RecentProjectEntriesNameTheirFolder)
{
    Window w;
    const QString home = QDir::homePath();
    const QString longFolder = QStringLiteral("/data/") + QString(70, QLatin1Char('x')) + QStringLiteral("/wing");
    const QStringList list = {QStringLiteral("/data/a/proj.kvr"), QStringLiteral("/data/R&D/proj.kvr"),
                              home + QStringLiteral("/models/proj.kvr"), longFolder + QStringLiteral("/proj.kvr")};
    appSettings()->setValue(QStringLiteral("pxt_recentFileList5"), list);
    w->updateRecentFileActions();
    const QStringList expected = {QStringLiteral("&1 proj.kvr  (/data/a)"), QStringLiteral("&2 proj.kvr  (/data/R&&D)"),
                                  QStringLiteral("&3 proj.kvr  (~/models)")};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QAction* a = w->recentFileActions[i];
        EXPECT_TRUE(a->isVisible());
        EXPECT_EQ(a->data().toString(), list.at(i));
        EXPECT_EQ(a->statusTip(), list.at(i));
        if (i < expected.size()) {
            EXPECT_EQ(a->text(), expected.at(i));
        }
    }
    const QString shortened = w->recentFileActions[3]->text();
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("&4 proj.kvr  (/data/"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("/wing)"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains(QChar(0x2026)));
    EXPECT_LT(shortened.size(), 90);
    appSettings()->remove(QStringLiteral("pxt_recentFileList5"));
}

// After an open the user scale of the shown field spans its results (not
// the 0 to 6 placeholder), and so does the first showing of another field;
// a range typed by the user stays through later calculations.
TEST(WinMain, UserRangeCoversTheResultUntilTheUserTypesOne)
{
    GeneratedWindow g(QStringLiteral("winuserrange"), {QStringLiteral("--grid=6x4")});
    kyWinMain* w = g.window;
    kyNetScene* scene = g.scene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->scaleMode, kySCALE_USER);
    ASSERT_EQ(scene->displayedField, kyFIELD_GAP);
    const float lo = scene->minGapInNets(kyFIELD_GAP), hi = scene->maxGapInNets(kyFIELD_GAP);
    ASSERT_LT(lo, hi);
    EXPECT_FLOAT_EQ(scene->userMinimum[kyFIELD_GAP], lo);
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_GAP], hi);
    EXPECT_EQ(w->minEdit->text(), QLocale().toString(double(lo), 'f', 3));
    EXPECT_EQ(w->maxEdit->text(), QLocale().toString(double(hi), 'f', 3));

    // Another field takes its own range when first shown.
    w->onActionVisualizeDisplacementIndex(kyFIELD_DISPL_ABS);
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_DISPL_ABS], scene->maxGapInNets(kyFIELD_DISPL_ABS));
    EXPECT_EQ(w->maxEdit->text(), QLocale().toString(double(scene->maxGapInNets(kyFIELD_DISPL_ABS)), 'f', 3));

    // A typed range is kept through a new calculation.
    w->onActionVisualizeDisplacementIndex(kyFIELD_GAP);
    w->maxEdit->setText(QStringLiteral("6"));
    w->onFinishEditMax();
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_GAP], 6.0f);
    scene->setCalcOutdated(true);
    w->onActionCalculate();
    EXPECT_FALSE(scene->calcOutdated);
    EXPECT_FLOAT_EQ(scene->userMaximum[kyFIELD_GAP], 6.0f);
    EXPECT_FLOAT_EQ(scene->userMinimum[kyFIELD_GAP], lo);
}

// "-save" after an installation that did not calculate: the tables are of
// the current inputs (the calculation runs first); a short path puts the
// companions in the current folder.
TEST(WinMain, SaveDataRecalculatesWhenOutdated)
{
    QString dir;
    auto gen = generate(QStringLiteral("winsavedata"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
    Window w;
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    w->onActionLoadFastenings(dir + QStringLiteral("/proj_fixinst.dat"));
    EXPECT_TRUE(scene->calcOutdated);
    EXPECT_EQ(w->toolBar->calcState(), 1);
    const int runs = scene->getCalcNetSet()->runCounter;
    w->onActionSaveData(dir + QStringLiteral("/out.txt"));
    EXPECT_TRUE(w->takeFailures().isEmpty());
    EXPECT_EQ(scene->getCalcNetSet()->runCounter, runs + 1);
    EXPECT_FALSE(scene->calcOutdated);
    EXPECT_EQ(w->toolBar->calcState(), 0);
    EXPECT_TRUE(readFile(dir + QStringLiteral("/out.txt")).contains(" 1000\r\n"));

    // The companions: in the table's own folder, named from its file name
    // less its last four characters; a file name of four characters or
    // fewer leaves an empty stem, never a cut into the folder.
    const struct
    {
        const char* table;
        const char* stem;
    } names[] = {
        {"out", ""},
        {"/a/results.txt", "/a/results"},
        {"sub/x", "sub/"},
        {"sub/ab", "sub/"},
        {"sub/abc", "sub/"},
        {"sub/abcd", "sub/"},
        {"sub/abcde", "sub/a"},
        {"/a.b/c", "/a.b/"},
        {"./r", "./"},
        {"/x", "/"},
        {"a.dir/res.txt", "a.dir/res"},
    };
    for (const auto& n : names)
        EXPECT_EQ(kyWinMain::resultTableFiles(QLatin1String(n.table)),
                  QStringList({QLatin1String(n.table), QLatin1String(n.stem) + QStringLiteral("_allGaps.dat"),
                               QLatin1String(n.stem) + QStringLiteral("_allNodes.dat")}))
            << n.table;
}

// "-save" with every initial gap 0, the fasteners installed, in two and
// three dimensions: the loads press every contact closed and the gap table
// holds 0 itself in every row, not the solve's rounding (the
// three-dimensional store takes the same figure as the two-dimensional).
TEST(WinMain, SaveDataOfEveryGapZeroWritesZero)
{
    for (const bool threeD : {false, true}) {
        SCOPED_TRACE(threeD ? "3-D" : "2-D");
        QString dir;
        QStringList args{QStringLiteral("--grid=8x6"), QStringLiteral("--seed=5316"), QStringLiteral("--gap-files=0")};
        if (threeD)
            args << QStringLiteral("--3d");
        auto gen = generate(QStringLiteral("winsavezero%1").arg(int(threeD)), args, dir);
        ASSERT_TRUE(gen);
        withoutInstalledFixtures(dir + QStringLiteral("/proj.kvr"));
        ASSERT_GT(zeroInitialGaps(dir + QStringLiteral("/proj_initgap0.dat")), 0);
        Window w;
        w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        kyNetScene* scene = w->currentScene();
        ASSERT_NE(scene, nullptr);
        scene->solveSettings.solve3d = threeD;
        w->onActionLoadFastenings(dir + QStringLiteral("/proj_fixinst.dat"));
        w->onActionSaveData(dir + QStringLiteral("/out.txt"));
        EXPECT_TRUE(w->takeFailures().isEmpty());
        ASSERT_FALSE(scene->calcOutdated);
        const kyQuadraticProblem* solved = scene->problemSet->findProblem(0, 0, threeD, 0);
        ASSERT_TRUE(solved && !solved->solution.empty()) << "no solve in the dimensions asked for";
        QList<QByteArray> rows = readFile(dir + QStringLiteral("/out_allGaps.dat")).split('\n');
        rows.removeAll(QByteArray());
        ASSERT_GT(rows.size(), 1);
        QList<QByteArray> notZero;
        for (int i = 1; i < rows.size(); ++i) {
            const QByteArray gap = rows.at(i).trimmed().split(' ').value(6);
            if (gap != "0")
                notZero << gap;
        }
        EXPECT_TRUE(notZero.isEmpty()) << notZero.size() << " of " << rows.size() - 1
                                       << " gap rows not 0, the first: " << notZero.value(0).toStdString();
    }
}

// "-save" with every net calculated: the gap table holds the default net's
// sub-areas and those of the further net's copies that lie in that net,
// each with a computed gap; the copies outside it have no row.
TEST(WinMain, SaveDataOfEveryCalculatedNet)
{
    QString dir;
    auto gen = generate(QStringLiteral("winsavenets"),
                        {QStringLiteral("--nets=2"), QStringLiteral("--grid=7x6"), QStringLiteral("--seed=223")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    kyCalcNetSet* nets = scene->getCalcNetSet();
    ASSERT_EQ(nets->netCount(), 1);
    nets->netByIndex(1)->active = true;
    scene->setCalcOutdated(true);
    w->onActionSaveData(dir + QStringLiteral("/out.txt"));
    EXPECT_TRUE(w->takeFailures().isEmpty());
    ASSERT_FALSE(scene->calcOutdated);
    ASSERT_TRUE(nets->resultsCurrent(1));

    const kyCalcNet* further = nets->netByIndex(1);
    const QSet<int> own(further->nodes.begin(), further->nodes.end());
    int inside = 0;
    for (int s : further->subAreas)
        if (own.contains(scene->subAreas.at(s).nodes.value(0)) || own.contains(scene->subAreas.at(s).nodes.value(1)))
            ++inside;
    ASSERT_GT(inside, 0);
    ASSERT_LT(inside, further->subAreas.size());
    QList<QByteArray> rows = readFile(dir + QStringLiteral("/out_allGaps.dat")).split('\n');
    rows.removeAll(QByteArray());
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.takeFirst(), QByteArray("X1 Y1 Z1 X2 Y2 Z2 Gap\r"));
    EXPECT_EQ(rows.size(), nets->netByIndex(0)->subAreas.size() + inside);
    for (const QByteArray& row : rows) {
        const QList<QByteArray> fields = row.trimmed().split(' ');
        ASSERT_EQ(fields.size(), 7) << row.toStdString();
        EXPECT_GT(fields.at(6).toFloat(), -1e-3f) << row.toStdString();
    }
}

// The script log: place, name, header, codes, and literals that read back
// as the text they quote.
TEST(ScriptLog, CreateAppendAndCodes)
{
    const QString root = kytest::freshDir(QStringLiteral("scriptlog")) + QStringLiteral("/temp");
    kyScriptLog log;
    EXPECT_EQ(log.append(QStringLiteral("x();")), 2);
    EXPECT_TRUE(log.filePath().isEmpty());

    ASSERT_EQ(log.create(QStringLiteral("D:/models/wing.old.kvr"), root), 0);
    EXPECT_EQ(log.filePath(), root + QStringLiteral("/Simulator_scripts/wing.old.js"));
    EXPECT_EQ(log.append(QStringLiteral("DeleteFFE(1);")), 0);
    EXPECT_EQ(log.append(QString()), 0);
    const QByteArray text = readFile(log.filePath());
    const QRegularExpression header(
        QStringLiteral("^// Log was created at \\d{4}_\\d\\d_\\d\\d \\d\\d_\\d\\d_\\d\\d for "
                       "\"D:/models/wing.old.kvr\"\r\nDeleteFFE\\(1\\);\r\n\r\n$"));
    EXPECT_TRUE(header.match(QString::fromLatin1(text)).hasMatch()) << text.toStdString();

    // A second create of the same project starts the file again.
    const QString first = log.filePath();
    ASSERT_EQ(log.create(QStringLiteral("D:/models/wing.old.kvr"), root), 0);
    EXPECT_EQ(log.filePath(), first);
    EXPECT_EQ(readFile(log.filePath()).count("\r\n"), 1);
    ASSERT_EQ(log.create(QStringLiteral("/x/plain"), root), 0);
    EXPECT_TRUE(log.filePath().endsWith(QLatin1String("/plain.js")));

    // A root below a file cannot hold the folder.
    writeFile(root + QStringLiteral("/blocker"), "x");
    kyScriptLog blocked;
    EXPECT_EQ(blocked.create(QStringLiteral("/x/wing.kvr"), root + QStringLiteral("/blocker")), 1);
    EXPECT_EQ(blocked.append(QStringLiteral("x();")), 3);
}

TEST(ScriptLog, LiteralsReadBackAsTheirText)
{
    QScriptEngine engine;
    const QStringList texts = {QStringLiteral("D:\\new\\wing.kvr"), QStringLiteral("a\"); DeleteAll(); (\""),
                               QStringLiteral("line\nbreak\r\ttab"), QString(QChar(0x2028)) + QChar(1) + QChar(0x7f),
                               QStringLiteral("caf\u00e9 /plain/path.kvr"),
                               QStringLiteral("\u0444\u0430\u0439\u043b \U0001F600")};
    for (const QString& t : texts) {
        const QString literal = kyScriptLog::quoted(t);
        EXPECT_FALSE(literal.contains(QLatin1Char('\n')));
        EXPECT_EQ(QString::fromLatin1(literal.toLatin1()), literal);
        const QScriptValue v = engine.evaluate(literal);
        EXPECT_FALSE(engine.hasUncaughtException()) << literal.toStdString();
        EXPECT_EQ(v.toString(), t) << literal.toStdString();
    }
}

// The script log is started by the open when it is enabled, with an escaped
// OpenKvr statement of the path relative to the current folder.
TEST(ScriptLog, OpenStartsTheLog)
{
    QString dir;
    auto gen = generate(QStringLiteral("winlog"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    w->scriptLogEnabled = true;
    ASSERT_EQ(w->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    const QByteArray text = readFile(w->tempPath() + QStringLiteral("/Simulator_scripts/proj.js"));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 2);
    QString expected = dir + QStringLiteral("/proj.kvr");
    if (expected.startsWith(QDir::currentPath() + QLatin1Char('/')))
        expected = expected.mid(QDir::currentPath().size() + 1);
    EXPECT_EQ(lines.at(1), (QStringLiteral("OpenKvr(") + kyScriptLog::quoted(expected) + QStringLiteral(");\r")).toLatin1());

    // A log that cannot be started: the open says so (28) but leaves a
    // complete project, not a half-open one.
    writeFile(dir + QStringLiteral("/blocker"), "x");
    w->tempFolder = dir + QStringLiteral("/blocker");
    EXPECT_EQ(w->openProjectFile(dir + QStringLiteral("/proj.kvr")), 28);
    ASSERT_NE(w->currentScene(), nullptr);
    EXPECT_FALSE(w->currentScene()->calcOutdated);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    EXPECT_TRUE(w->toolBar->calculateAction()->isEnabled());
    // Opened by path, one box names the folder the log could not be
    // started in.
    unattendedPrompts().clearTranscript();
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Error creating log: Cannot start the script log in ")
                          + QDir::toNativeSeparators(dir + QStringLiteral("/blocker/Simulator_scripts/"))});
    EXPECT_NE(w->currentScene(), nullptr);
}

// The window's script manager opens projects through the open driver and
// follows the open project's scene; the project a script opens is not
// logged, every later open is, with the edits made after it.
TEST(ScriptLog, ScriptOpenAndTheEditsAfterALaterOpen)
{
    QString dir;
    auto gen = generate(QStringLiteral("winscript"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    ASSERT_NE(w->scriptManager, nullptr);
    EXPECT_EQ(currentScriptManager, w->scriptManager);
    const QString path = dir + QStringLiteral("/proj.kvr");
    const QString log = w->tempPath() + QStringLiteral("/Simulator_scripts/proj.js");
    QFile::remove(log);
    // A path relative to the current folder.
    const QString relative = QDir::current().relativeFilePath(path);
    ASSERT_FALSE(relative.startsWith(QLatin1Char('/')));
    EXPECT_EQ(w->scriptManager->evaluate(QStringLiteral("OpenKvr(") + kyScriptLog::quoted(relative)
                                             + QStringLiteral(");"),
                                         QStringLiteral("s.js")),
              QString());
    ASSERT_NE(w->currentScene(), nullptr);
    EXPECT_EQ(w->scriptManager->scene, w->currentScene());
    EXPECT_TRUE(w->scriptLogEnabled);
    EXPECT_FALSE(QFile::exists(log));

    ASSERT_EQ(w->openProjectFile(path), 0);
    w->undoStack->push(new kyCommandDelAllFixtures);
    EXPECT_EQ(w->currentScene()->stageTermCount(), 0);
    w->undoStack->undo();
    const QList<QByteArray> lines = readFile(log).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines.at(1).startsWith("OpenKvr("));
    EXPECT_EQ(lines.at(2), "DeleteAllFixtures();\r");
    EXPECT_TRUE(lines.at(3).startsWith("RestoreAllFixtures(\"FixtureTypes(FIXTURE_FASTENER"));

    // A failed open leaves no scene for a script to reach.
    EXPECT_NE(w->openProjectFile(dir + QStringLiteral("/missing.kvr")), 0);
    EXPECT_EQ(w->scriptManager->scene, nullptr);
    EXPECT_EQ(w->scriptManager->evaluate(QStringLiteral("OpenKvr('/no/such/project.kvr');"), QString()),
              QStringLiteral("Unable to open project file"));
}

// Select All and Remove fastenings push their commands: both undo, the
// stage's fixture history stays gone.
TEST(WinMain, SelectAllAndRemoveFasteningsAreUndoable)
{
    QString dir;
    auto gen = generate(QStringLiteral("winundo"), {QStringLiteral("--grid=5x5")}, dir);
    ASSERT_TRUE(gen);
    Window w;
    ASSERT_EQ(w->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    kyNetScene* scene = w->currentScene();
    const int terms = scene->stageTermCount();
    ASSERT_GT(terms, 0);
    ASSERT_TRUE(w->toolBar->selectSetHandler);
    w->toolBar->selectSetHandler({0, 1}, 1, true);
    EXPECT_TRUE(scene->holes[0]->selected && scene->holes[1]->selected);
    w->onActionRemoveFastenings();
    EXPECT_EQ(scene->stageTermCount(), 0);
    EXPECT_TRUE(scene->currentStagePtr()->history.isEmpty());
    EXPECT_EQ(w->undoStack->count(), 2);
    EXPECT_EQ(w->undoStack->undoText(), QStringLiteral("Delete all fixtures"));
    // The toolbar's Undo and Redo run the stack.
    QAction* undo = w->toolBar->action(kyToolBar::Undo);
    QAction* redo = w->toolBar->action(kyToolBar::Redo);
    ASSERT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(scene->stageTermCount(), terms);
    EXPECT_TRUE(scene->currentStagePtr()->history.isEmpty());
    undo->trigger();
    EXPECT_FALSE(scene->holes[0]->selected || scene->holes[1]->selected);
    EXPECT_FALSE(undo->isEnabled());
    redo->trigger();
    EXPECT_TRUE(scene->holes[0]->selected && scene->holes[1]->selected);
    redo->trigger();
    EXPECT_EQ(scene->stageTermCount(), 0);
    EXPECT_FALSE(redo->isEnabled());
}

// The script runner is the first page of the stack on the workspace's
// "Script" tab; a
// picture of the window with it is written when KYLN_PICTURE_DIR names a
// folder.
TEST(ScriptTabGl, TheRunnerIsAPageOfTheWorkspace)
{
    Window w;
    kyDialogScript* runner = w->workPanel->scriptRunner();
    ASSERT_NE(runner, nullptr);
    QTabWidget* tabs = w->workPanel->tabWidget();
    int tab = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QStringLiteral("Script"))
            tab = i;
    ASSERT_GE(tab, 0);
    // The page holds the script icon list above a stack of runners.
    auto* pages = tabs->widget(tab)->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);
    auto* scroll = qobject_cast<QScrollArea*>(pages->widget(0));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), runner);
    EXPECT_FALSE(runner->isWindow());
    tabs->setCurrentIndex(tab);
    w->startIntro();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible(); }, kytest::eventWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, kytest::eventWaitMs));
    EXPECT_TRUE(runner->isVisible());
    const QString script = kytest::freshDir(QStringLiteral("tab")) + QStringLiteral("/s.js");
    writeFile(script, "// Log was created at 2020_07_08 14_05_09\r\nDeleteFFE(-1);\r\nDeleteFFE();\r\n");
    unattendedPrompts().queueAnswer(script);
    QTest::mouseClick(runner->m_buttonOpen, Qt::LeftButton);
    QTest::mouseClick(runner->m_buttonRun, Qt::LeftButton);
    EXPECT_EQ(runner->m_lineStatus->text(), QStringLiteral("Destination scene for term is invalid(nullptr)"));
    const QByteArray folder = qgetenv("KYLN_PICTURE_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/script_tab.png")));
    }
}

// The command-file reader: the current value shared by arguments and lines,
// the keys compared untrimmed, keys without a value of their own and lines
// naming no command reported and counted as failures, UTF-8 or Latin-1 text.
TEST(BatchRunner, CommandFileLines)
{
    const QString work = kytest::freshDir(QStringLiteral("runner"));
    Window w;
    const struct {
        const char* name;
        QByteArray bytes;
        int failed;
        const char* value;
    } table[] = {
        {"value trimmed", "-save=  " + work.toUtf8() + "/a.txt \r\n", 1, "/a.txt"},
        {"blank before the key", " -save=x.txt\r\n", 0, "x.txt"},
        // A line that starts with "-" and names no command fails the run.
        {"blank before the equals sign", "-save =x.txt\r\n", 1, "x.txt"},
        {"mistyped key", "-Save=x.txt\r\n", 1, "x.txt"},
        {"UTF-8 byte-order mark", "\xef\xbb\xbf-save=x.txt\r\n", 1, "x.txt"},
        {"no value, line feed", "-save=first.txt\n-save\n", 2, "first.txt"},
        {"no value, last line", "-load=p.kvr\n-save", 2, "p.kvr"},
        {"two equals signs", "-save=a=b\n", 1, "=job"},
        {"open inside a file", "-open=other.txt\n", 0, "other.txt"},
        // A NUL refuses the line: it runs nothing and its value is not taken.
        {"NUL in the value", QByteArray("-save=x.txt\0junk", 16) + "\n", 1, "=job"},
        {"NUL in the key, then a line", QByteArray("-sa\0ve=x.txt\n-load=p.kvr\n", 25), 2, "p.kvr"},
        {"UTF-8 value", "-load=caf\xc3\xa9.kvr\n", 1, "caf\u00e9.kvr"},
        {"Latin-1 value", "-load=caf\xe9.kvr\n", 1, "caf\u00e9.kvr"},
    };
    int n = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const QString job = work + QStringLiteral("/job%1.txt").arg(n++);
        writeFile(job, row.bytes);
        kyBatchRunner runner(w.window);
        const int code = runner.run({("-open=" + job).toUtf8()});
        EXPECT_EQ(runner.failedCommands(), row.failed);
        EXPECT_EQ(code, row.failed > 0 ? 1 : 0);
        if (QByteArray(row.value).endsWith("/a.txt"))
            EXPECT_EQ(runner.currentValue(), work + QStringLiteral("/a.txt"));
        else if (QByteArray(row.value) == "=job") // the value the argument gave
            EXPECT_EQ(runner.currentValue(), job);
        else
            EXPECT_EQ(runner.currentValue(), QString::fromUtf8(row.value));
    }
    // Nothing was appended to the command files themselves.
    EXPECT_EQ(readFile(work + QStringLiteral("/job5.txt")), QByteArray("-save=first.txt\n-save\n"));
}

TEST(BatchRunner, Arguments)
{
    const QString work = kytest::freshDir(QStringLiteral("runnerargs"));
    writeFile(work + QStringLiteral("/one.txt"), "-load=\n");
    writeFile(work + QStringLiteral("/two.txt"), "-save\n");
    Window w;
    {
        // No arguments: nothing runs.
        kyBatchRunner runner(w.window);
        EXPECT_EQ(runner.run({}), 0);
    }
    {
        // Two command files in order (the second one's "-save" has no value
        // of its own and is skipped; the value stays the file's own path).
        kyBatchRunner runner(w.window);
        EXPECT_EQ(runner.run({("-open=" + work + "/one.txt").toUtf8(), ("-open=" + work + "/two.txt").toUtf8()}), 1);
        EXPECT_EQ(runner.failedCommands(), 2);
        EXPECT_EQ(runner.currentValue(), work + QStringLiteral("/two.txt"));
    }
    {
        // Trailing blanks of an argument are part of the file name.
        kyBatchRunner runner(w.window);
        EXPECT_EQ(runner.run({("-open=" + work + "/one.txt  ").toUtf8()}), 2);
        EXPECT_EQ(runner.currentValue(), work + QStringLiteral("/one.txt  "));
    }
    {
        // A file that cannot be read ends the run: later arguments wait.
        kyBatchRunner runner(w.window);
        EXPECT_EQ(runner.run({"-open=" + work.toUtf8() + "/none.txt", ("-open=" + work + "/two.txt").toUtf8()}), 2);
        EXPECT_EQ(runner.failedCommands(), 0);
    }
    {
        kyBatchRunner runner(w.window);
        EXPECT_EQ(runner.run({"-load=x.kvr", "unrelated"}), 0);
        EXPECT_EQ(runner.currentValue(), QStringLiteral("x.kvr"));
    }
    {
        // An argument holding a NUL (the system cannot hand one over, a
        // caller can) names no command file: the run ends at once.
        kyBatchRunner runner(w.window);
        const QByteArray nul = "-open=" + work.toUtf8() + "/one.txt" + QByteArray(1, '\0') + "/../two.txt";
        EXPECT_EQ(runner.run({nul, ("-open=" + work + "/one.txt").toUtf8()}), 2);
        EXPECT_EQ(runner.failedCommands(), 0);
        EXPECT_TRUE(runner.currentValue().isEmpty());
    }
    EXPECT_EQ(kyBatchRunner::decode("caf\xc3\xa9"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(kyBatchRunner::decode("caf\xe9"), QStringLiteral("caf\u00e9"));
    // Bytes with a NUL give no text at all (not the text before the NUL).
    EXPECT_TRUE(kyBatchRunner::decode(QByteArray("a.kvr\0b", 7)).isNull());
    EXPECT_EQ(kyBatchRunner::nulRefusal(QByteArray("a.kvr\0b", 7)),
              QStringLiteral("holds a NUL byte at byte 6"));
    EXPECT_TRUE(kyBatchRunner::nulRefusal("a.kvr").isEmpty());
}

// The fastening-file writers and the command-file checks: names, extensions,
// the bytes the scene gives, the three refusals; nothing without a project.
TEST(WinMain, FasteningFileActions)
{
    Window w;
    // Without a project no dialog is even shown.
    w->onActionSaveCurrentFixinst();
    w->onActionSaveCurrentSLV();
    w->onActionSaveFastInExcel();
    w->onActionRunFastCommand();
    w->onActionLoadFastenings();
    w->onActionLoadFastenings(QStringLiteral("x.slv"));
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty());

    QString dir;
    auto gen = generate(QStringLiteral("winfasten"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    w->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);

    // An install into a project left without a current stage fails.
    {
        QVector<kyStage*> kept = scene->stages;
        const int current = scene->currentStage;
        scene->stages.clear();
        scene->currentStage = -1;
        w->onActionLoadFastenings(dir + QStringLiteral("/proj_fixinst.dat"));
        const QStringList failures = w->takeFailures();
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(failures.first().contains(QStringLiteral("no current stage"))) << failures.first().toStdString();
        scene->stages = kept;
        scene->currentStage = current;
    }

    unattendedPrompts().queueAnswer(dir + QStringLiteral("/set"));
    w->onActionSaveCurrentFixinst();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/set.dat")));
    unattendedPrompts().queueAnswer(dir + QStringLiteral("/set.data"));
    w->onActionSaveCurrentFixinst();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/set.data")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/set.data.dat")));

    unattendedPrompts().queueAnswer(dir + QStringLiteral("/list"));
    w->onActionSaveCurrentSLV();
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/list.slv")));
    EXPECT_EQ(readFile(dir + QStringLiteral("/list.slv")), scene->slvText());
    unattendedPrompts().queueAnswer(dir + QStringLiteral("/table.csv"));
    w->onActionSaveFastInExcel();
    ASSERT_TRUE(QFile::exists(dir + QStringLiteral("/table.csv")));
    EXPECT_EQ(readFile(dir + QStringLiteral("/table.csv")), scene->fastenerTableText());
    EXPECT_TRUE(w->takeFailures().isEmpty());

    const struct {
        const char* name;
        QByteArray text;
        const char* message;
    } refusals[] = {
        {"four pieces", "partName=Plate0\r\nfixtName=reaming\r\n", "Error: Wrong file format"},
        {"unknown part", "partName=Wing\r\nfixtName=reaming\r\nHole00\r\n", "Error: Wrong part name"},
        {"no part key", "name=Plate0\r\nfixtName=reaming\r\nHole00\r\n", "Error: Wrong part name"},
        {"unknown fixture", "partName = Plate0\r\nfixName=NoSuchFixture\r\nHole00\r\n", "Error: Wrong fixture element name"},
    };
    int n = 0;
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        const QString file = dir + QStringLiteral("/cmd%1.dat").arg(n++);
        writeFile(file, r.text);
        unattendedPrompts().clearTranscript();
        // A second file after the faulty one is not run.
        unattendedPrompts().queueAnswer(QStringList{file, file});
        w->onActionRunFastCommand();
        const QStringList boxes = unattendedPrompts().transcript().filter(QRegularExpression(QStringLiteral("^Error: ")));
        EXPECT_EQ(boxes, QStringList{QString::fromLatin1(r.message)});
        EXPECT_EQ(w->takeFailures().size(), 1);
    }
}
