// The window names the project it holds and keeps what the user did not
// change: the translation of a gap cloud for the cluster solver puts the
// project's initial gaps back however it ends; an open that fails over an
// open project leaves the window as Close does; Save project as makes the
// file it wrote the window's project. Driven in the real window; with
// KYLN_TEST_PICTURES set the pictures are kept there to be looked at.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "dialogs/kyRunProgressWindow.h"
#include "solver/kyQuadraticProblem.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeGeometry.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <vector>

using namespace kybatchtest;

namespace {

// The real main window, shown, answering its prompts unattended.
struct ShownWindow {
    ShownWindow()
    {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        window = new kyWinMain;
        window->setupWindow();
        window->resize(1280, 800);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window, kytest::eventWaitMs);
    }
    ~ShownWindow()
    {
        unattendedPrompts().clearAnswers();
        delete window;
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
    kyWinMain* operator->() const { return window; }
    kyNetScene* scene() const { return window->currentScene(); }
    QString transcript() const { return unattendedPrompts().transcript().join('\n'); }
    QString range() const { return window->minEdit->text() + QStringLiteral(" .. ") + window->maxEdit->text(); }
    kyWinMain* window = nullptr;
    bool exposed = false;
};

// A copy of the bundled lap-joint example (with its gap cloud) in a fresh
// folder; its project file, or empty when there is no example.
QString lapJointCopy(const QString& tag)
{
    const QString example = kytest::sourceDir() + QStringLiteral("/examples/lapjoint");
    if (!QFileInfo::exists(example + QStringLiteral("/proj.kvr")))
        return QString();
    const QString dir = kytest::freshDir(tag);
    QDirIterator it(example, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dir + from.mid(example.size());
        QDir().mkpath(QFileInfo(to).path());
        if (!QFile::copy(from, to))
            return QString();
    }
    return dir + QStringLiteral("/proj.kvr");
}

// Presses Stop in the window's progress window as soon as it shows.
struct StopPresser {
    explicit StopPresser(kyWinMain* window)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, window] {
            kyRunProgressWindow* run = window->runWindow();
            if (pressed || !run || !run->isVisible())
                return;
            pressed = true;
            QTest::mouseClick(run->stopButton(), Qt::LeftButton);
        });
        timer.start();
    }
    QTimer timer;
    bool pressed = false;
};

QAction* action(kyWinMain* w, kyToolBar::ActionId id)
{
    return w->toolBar->action(id);
}

QStringList recentProjects()
{
    return appSettings()->value(QStringLiteral("pxt_recentFileList5")).toStringList();
}

} // namespace

// Gap > Export Init gaps for cluster version on a copy of the lap-joint
// example: each gap file of its cloud is the initial gap in turn, and
// afterwards - the translation complete, refused at a file it cannot read,
// or stopped - the project's initial gaps, the files a save would write, the
// results of the nodes, the view, the range editors and the indicator are
// what they were, nothing is left to save, and a save writes the project's
// own initial gaps. The boxes name the files relative to the project folder.
TEST(ProjectStateGl, GapTranslationLeavesTheProjectAsItWas)
{
    const QString path = lapJointCopy(QStringLiteral("translate-lapjoint"));
    if (path.isEmpty())
        GTEST_SKIP() << "no bundled example";
    const QString dir = QFileInfo(path).path();
    // A second cloud whose second member is cut short.
    const QString broken = dir + QStringLiteral("/brokencloud");
    QDir().mkpath(broken);
    ASSERT_TRUE(QFile::copy(dir + QStringLiteral("/gapcloud/gap000.bin"), broken + QStringLiteral("/gap000.bin")));
    const QByteArray second = readFile(dir + QStringLiteral("/gapcloud/gap001.bin"));
    writeFile(broken + QStringLiteral("/gap001.bin"), second.left(second.size() / 2));

    ShownWindow w;
    ASSERT_TRUE(w.exposed);
    w->onActionOpenProject(path);
    kyNetScene* s = w.scene();
    ASSERT_NE(s, nullptr);
    kyCalcNet* net = s->netSet->currentNet();
    kyQuadraticProblem* P = s->problemSet->findProblem(net->index(), 0, false, 0);
    ASSERT_NE(P, nullptr);
    // What a save writes before the translations (the example's values in
    // the program's own layout).
    action(w.window, kyToolBar::SaveProject)->trigger();
    const QByteArray initialGapFile = readFile(dir + QStringLiteral("/proj_initgap0.dat"));
    ASSERT_FALSE(initialGapFile.isEmpty());

    struct Case {
        const char* name;
        QString folder;
        bool outdated; // the results outdated (the indicator green) before
        bool stop;
        const char* said;
        bool written;
    };
    const Case cases[] = {
        {"complete", dir + QStringLiteral("/gapcloud"), false, false,
         "Export: The gaps of 2 gap files are written to gapcloud/translate/gaps_2.bin", true},
        {"complete, results outdated before", dir + QStringLiteral("/gapcloud"), true, false,
         "Export: The gaps of 2 gap files are written to gapcloud/translate/gaps_2.bin", true},
        {"refused at the second file", broken, false, false, "Cannot read gap from file:\r\nbrokencloud/gap001.bin",
         false},
        {"stopped", dir + QStringLiteral("/gapcloud"), false, true, "Export: Stopped after ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(c.folder + QStringLiteral("/translate")).removeRecursively();
        if (c.outdated) {
            s->setCalcOutdated(true);
        } else if (s->calcOutdated) {
            w->onActionCalculate();
        }
        ASSERT_EQ(w->toolBar->calcState(), c.outdated ? 1 : 0);
        ASSERT_FALSE(w->projectModified());
        const QByteArray fingerprint = s->saveInPlaceFingerprint();
        const QByteArray initial = s->gapBinaryBytes(true);
        const QByteArray current = s->gapBinaryBytes(false);
        const std::vector<double> rhs = P->gaps;
        const int solves = s->netSet->solveCounter;
        const QImage view = w->glWidget->grabImage();
        const QString range = w.range();
        const QString title = w->windowTitle();

        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(c.folder);
        {
            std::unique_ptr<StopPresser> presser(c.stop ? new StopPresser(w.window) : nullptr);
            action(w.window, kyToolBar::TranslateGaps)->trigger();
            if (presser) {
                EXPECT_TRUE(presser->pressed);
            }
        }
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_TRUE(w.transcript().contains(QLatin1String(c.said))) << qPrintable(w.transcript());
        // The folder asked for, then one box.
        EXPECT_EQ(unattendedPrompts().transcript().size(), 2) << "said once: " << qPrintable(w.transcript());
        EXPECT_EQ(QFileInfo::exists(c.folder + QStringLiteral("/translate/gaps_2.bin")), c.written);

        EXPECT_TRUE(s->gapBinaryBytes(true) == initial) << "the project's initial gaps";
        EXPECT_TRUE(s->gapBinaryBytes(false) == current) << "the results of the nodes";
        EXPECT_TRUE(P->gaps == rhs) << "the primal right-hand side";
        EXPECT_EQ(s->saveInPlaceFingerprint(), fingerprint) << "the files a save writes";
        EXPECT_FALSE(w->projectModified()) << "nothing left to save";
        EXPECT_EQ(s->calcOutdated, c.outdated);
        EXPECT_EQ(w->toolBar->calcState(), c.outdated ? 1 : 0) << "the indicator";
        EXPECT_EQ(s->netSet->solveCounter, solves) << "nothing solved";
        EXPECT_EQ(w.range(), range);
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_LT(kytest::differingPixelShare(view, w->glWidget->grabImage()), 0.001);
        kytest::keepPicture(w->grab().toImage(), QStringLiteral("translate-after-") + QString::fromLatin1(c.name).left(8));
    }

    // A save writes the project's own initial gaps, as before.
    unattendedPrompts().clearTranscript();
    action(w.window, kyToolBar::SaveProject)->trigger();
    EXPECT_FALSE(w.transcript().contains(QLatin1String("Cannot save"))) << qPrintable(w.transcript());
    EXPECT_EQ(readFile(dir + QStringLiteral("/proj_initgap0.dat")), initialGapFile);
}

// An open that fails over an open project (File > Open, a recent entry,
// the script's OpenKvr; a project file that names a file not there, or a
// project file that is not there) leaves no project and the window as
// Close leaves it: the title without a project, empty trees, the project
// entries and Undo off, nothing to save. Calculate stays on and says there
// is no project; Save, Close and Undo reached anyway do nothing. A second
// open opens the project whole.
TEST(ProjectStateGl, FailedOpenOverAnOpenProjectLeavesTheWindowAsClose)
{
    QString good;
    auto gen = generate(QStringLiteral("failed-open-good"), {QStringLiteral("--grid=5x4")}, good);
    ASSERT_TRUE(gen);
    const QString goodPath = good + QStringLiteral("/proj.kvr");
    QString bad;
    auto genBad = generate(QStringLiteral("failed-open-bad"), {QStringLiteral("--grid=5x4")}, bad);
    ASSERT_TRUE(genBad);
    ASSERT_TRUE(QFile::remove(bad + QStringLiteral("/net0.str")));
    const QString badPath = bad + QStringLiteral("/proj.kvr");

    ShownWindow w;
    ASSERT_TRUE(w.exposed);
    kyWinMain* win = w.window;

    const auto projectEntriesOn = [win](bool on) {
        for (kyToolBar::ActionId id : {kyToolBar::CloseProject, kyToolBar::SaveProject, kyToolBar::SaveProjectAs,
                                       kyToolBar::ExportNet, kyToolBar::ExportContact, kyToolBar::ExportBinModel,
                                       kyToolBar::TranslateGaps, kyToolBar::LoadGapFromBin, kyToolBar::SaveInitGapToTxt,
                                       kyToolBar::RemoveFastenings})
            EXPECT_EQ(action(win, id)->isEnabled(), on) << qPrintable(action(win, id)->text());
        EXPECT_EQ(win->toolBar->resultTypeBox()->isEnabled(), on);
    };

    struct Way {
        const char* name;
        QString path;
        std::function<void(const QString&)> open;
    };
    // Each way answers its own questions: the file (File > Open asks it
    // first), then No to saving the changes made.
    const QList<Way> ways = {
        {"File > Open, a file the project names is missing", badPath,
         [win](const QString& p) {
             unattendedPrompts().queueAnswer(p);
             unattendedPrompts().queueAnswer(int(kyPromptService::No));
             action(win, kyToolBar::OpenProject)->trigger();
         }},
        {"recent entry, the project file is missing", good + QStringLiteral("/gone.kvr"),
         [win](const QString& p) {
             appSettings()->setValue(QStringLiteral("pxt_recentFileList5"), QStringList{p});
             win->updateRecentFileActions();
             unattendedPrompts().queueAnswer(int(kyPromptService::No));
             win->recentFileActions[0]->trigger();
         }},
        {"script OpenKvr", badPath,
         [win](const QString& p) {
             unattendedPrompts().queueAnswer(int(kyPromptService::No));
             win->openProjectForScript(p);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A good open, with an undo step made.
        win->onActionOpenProject(goodPath);
        ASSERT_NE(w.scene(), nullptr);
        EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
        projectEntriesOn(true);
        action(win, kyToolBar::RemoveFastenings)->trigger();
        ASSERT_TRUE(action(win, kyToolBar::Undo)->isEnabled());
        unattendedPrompts().clearTranscript();
        way.open(way.path);
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_TRUE(w.transcript().contains(QLatin1String("Error opening project"))) << qPrintable(w.transcript());

        EXPECT_EQ(w.scene(), nullptr);
        EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator"));
        EXPECT_EQ(win->workPanel->geometryTree()->topLevelItemCount(), 0);
        projectEntriesOn(false);
        EXPECT_FALSE(action(win, kyToolBar::Undo)->isEnabled());
        EXPECT_EQ(win->undoStack->count(), 0);
        EXPECT_FALSE(win->projectModified());
        EXPECT_TRUE(win->toolBar->calculateAction()->isEnabled());
        if (way.name == ways.first().name)
            kytest::keepPicture(win->grab().toImage(), QStringLiteral("failed-open-window"));

        // Calculate says there is no project; Save, Close and Undo reached
        // anyway do nothing and say nothing.
        unattendedPrompts().clearTranscript();
        const int state = win->toolBar->calcState();
        win->toolBar->calculateAction()->trigger();
        EXPECT_TRUE(w.transcript().contains(QLatin1String("Calculate: No project is open"))) << qPrintable(w.transcript());
        EXPECT_EQ(win->toolBar->calcState(), state);
        unattendedPrompts().clearTranscript();
        win->onActionSaveProject();
        win->onActionSaveProjectAs();
        win->onActionCloseProject();
        win->undoStack->undo();
        EXPECT_TRUE(w.transcript().isEmpty()) << qPrintable(w.transcript());
        EXPECT_EQ(w.scene(), nullptr);
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
    }

    // A second open: the project is open whole.
    win->onActionOpenProject(goodPath);
    ASSERT_NE(w.scene(), nullptr);
    EXPECT_FALSE(w.scene()->calcOutdated);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    EXPECT_GT(win->workPanel->geometryTree()->topLevelItemCount(), 0);
    projectEntriesOn(true);
    EXPECT_EQ(win->toolBar->calcState(), 0);
    kytest::keepPicture(win->grab().toImage(), QStringLiteral("failed-open-then-open"));
}

// The status bar's range editors after Close, and after an open that failed
// over an open project, show what they show when the window starts (0, 1 and
// the bound 0.5 in the user's form), not the range of the project that went,
// and they are all enabled as then.
TEST(ProjectStateGl, RangeEditorsForgetTheClosedProject)
{
    QString good;
    auto gen = generate(QStringLiteral("range-close-good"), {QStringLiteral("--grid=5x4")}, good);
    ASSERT_TRUE(gen);
    QString bad;
    auto genBad = generate(QStringLiteral("range-close-bad"), {QStringLiteral("--grid=5x4")}, bad);
    ASSERT_TRUE(genBad);
    ASSERT_TRUE(QFile::remove(bad + QStringLiteral("/net0.str")));

    ShownWindow w;
    ASSERT_TRUE(w.exposed);
    kyWinMain* win = w.window;
    const auto editors = [win] {
        return QStringList{win->minEdit->text(), win->maxEdit->text(), win->boundEdit->text()};
    };
    QLocale locale;
    const QStringList start{locale.toString(0.0), locale.toString(1.0), locale.toString(0.5)};
    ASSERT_EQ(editors(), start);

    const struct {
        const char* what;
        std::function<void()> leave;
    } ways[] = {
        {"Close", [win] { win->onActionCloseProject(); }},
        {"a failed open", [win, bad] { win->onActionOpenProject(bad + QStringLiteral("/proj.kvr")); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        win->onActionOpenProject(good + QStringLiteral("/proj.kvr"));
        ASSERT_NE(w.scene(), nullptr);
        // The project's range and bound, the minimum and maximum editors off
        // outside the user scale.
        win->boundEdit->setText(locale.toString(0.04));
        win->onFinishEditBound();
        win->leftToolBar->action(kyLeftToolBar::GlobalScale)->trigger();
        ASSERT_NE(editors(), start);
        ASSERT_FALSE(win->minEdit->isEnabled());
        way.leave();
        unattendedPrompts().clearAnswers();
        ASSERT_EQ(w.scene(), nullptr);
        EXPECT_EQ(editors(), start);
        for (QLineEdit* edit : {win->minEdit, win->maxEdit, win->boundEdit})
            EXPECT_TRUE(edit->isEnabled());
        kytest::keepPicture(win->grab().toImage(),
                            QStringLiteral("range-editors-after-%1").arg(way.what == ways[0].what ? "close" : "failed-open"));
    }
}

// After File > Save project as... the title and the first recent project
// name the file written, which the next Save writes; a Save as that fails
// changes neither, and the next Save still writes the project it had.
TEST(ProjectState, SaveAsNamesTheFileTheNextSaveWrites)
{
    QString dir;
    auto gen = generate(QStringLiteral("save-as-names"), {QStringLiteral("--grid=5x4")}, dir);
    ASSERT_TRUE(gen);
    const QString path = dir + QStringLiteral("/proj.kvr");
    appSettings()->remove(QStringLiteral("pxt_recentFileList5"));
    ShownWindow w;
    kyWinMain* win = w.window;
    win->onActionOpenProject(path);
    ASSERT_NE(w.scene(), nullptr);
    win->updateRecentFileActions();
    const QByteArray original = readFile(path);

    // Fails: a folder is in the way of the project file.
    const QString blocked = kytest::freshDir(QStringLiteral("save-as-blocked")) + QStringLiteral("/copy.kvr");
    ASSERT_TRUE(QDir().mkpath(blocked));
    const QStringList recentBefore = recentProjects();
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(blocked);
    action(win, kyToolBar::SaveProjectAs)->trigger();
    EXPECT_TRUE(w.transcript().contains(QLatin1String("Cannot save project"))) << qPrintable(w.transcript());
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator: proj.kvr"));
    EXPECT_EQ(recentProjects(), recentBefore);
    EXPECT_EQ(w.scene()->projectPath(), path);

    // Succeeds: from that moment the window names the copy.
    const QString copyDir = kytest::freshDir(QStringLiteral("save-as-copy"));
    const QString copy = copyDir + QStringLiteral("/copy.kvr");
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(copy);
    action(win, kyToolBar::SaveProjectAs)->trigger();
    ASSERT_TRUE(QFileInfo::exists(copy)) << qPrintable(w.transcript());
    EXPECT_EQ(w.scene()->projectPath(), copy);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator: copy.kvr"));
    ASSERT_FALSE(recentProjects().isEmpty());
    EXPECT_EQ(recentProjects().first(), copy);
    EXPECT_EQ(win->recentFileActions[0]->data().toString(), copy);
    EXPECT_TRUE(win->recentFileActions[0]->text().contains(QLatin1String("copy.kvr")));
    EXPECT_FALSE(win->projectModified());

    // The next Save writes the copy; the project it came from stays.
    action(win, kyToolBar::RemoveFastenings)->trigger();
    ASSERT_TRUE(win->projectModified());
    const QByteArray copyStages = readFile(copyDir + QStringLiteral("/copy_stages.bin"));
    action(win, kyToolBar::SaveProject)->trigger();
    EXPECT_FALSE(win->projectModified());
    EXPECT_NE(readFile(copyDir + QStringLiteral("/copy_stages.bin")), copyStages);
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator: copy.kvr"));
    // The close asks nothing, and the window names no project.
    action(win, kyToolBar::CloseProject)->trigger();
    EXPECT_EQ(win->windowTitle(), QStringLiteral("KYLN Simulator"));
}
