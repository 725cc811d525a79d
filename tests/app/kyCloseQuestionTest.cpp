// The unsaved-changes question: asked on Close project and before another
// project is opened exactly when a save would write something other than
// what the open or the last save left, whatever the actions in between
// (calculations, the coupling run, cancelled dialogs, an undo back to the
// saved state); and never before the save the user asked for.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "commands/kyCommandDelFixture.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using namespace kybatchtest;

namespace {

// Owns one main window for a scope. The queued prompt answers and the transcript are reached
// through unattendedPrompts() and outlive a window, so both are emptied before the new window is
// built.
struct Window {
    Window()
    {
        // An answer left over would be given to this window's first prompt. The table test leaves
        // one whenever no question comes: the No it queued for "Save changes" is not used up.
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        window = new kyWinMain;
        window->setupWindow();
    }
    ~Window()
    {
        delete window;
        // The Run CFEM row writes this setting; taking it out on every teardown keeps the path
        // from reaching the windows of later rows and tests.
        appSettings()->remove(QStringLiteral("CFEM solver"));
    }
    // Through this, w-> reaches the main window, while w. reaches the helpers of this struct.
    kyWinMain* operator->() const { return window; }
    QString transcript() const { return unattendedPrompts().transcript().join('\n'); }
    // Looks one level deep, at the entries directly in each menu of the main menu, and compares
    // the whole text. Gives null when nothing matches, so callers check before they trigger.
    QAction* menuEntry(const QString& text) const
    {
        for (QAction* menu : window->mainMenu->actions())
            if (menu->menu())
                for (QAction* a : menu->menu()->actions())
                    if (a->text() == text)
                        return a;
        return nullptr;
    }
    kyWinMain* window;
};

// Generates a project once per tag and hands out the same path afterwards. The arguments count
// only on the first call for a tag, so one tag must go with one set of arguments. A failed
// generation is remembered as an empty path and not tried again.
QString generated(const QString& tag, const QStringList& args)
{
    static QMap<QString, QString> made;
    if (!made.contains(tag)) {
        QString dir;
        auto gen = generate(tag, args, dir);
        made.insert(tag, gen ? dir + QStringLiteral("/proj.kvr") : QString());
    }
    return made.value(tag);
}

// The path of the solver program relative to the test executable, or an empty string unless that
// program is executable and ccx is found on the search path as well.
QString solverProgram()
{
    const QString p = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/fesolve/kyln_fesolve");
    return QFileInfo(p).isExecutable() && !QStandardPaths::findExecutable(QStringLiteral("ccx")).isEmpty()
               ? QFileInfo(p).canonicalFilePath()
               : QString();
}

// Makes one undoable edit. With no terms in the stage it pushes nothing and returns false, which
// callers assert on so that a row cannot pass without its edit.
bool deleteFirstFixture(kyWinMain* w)
{
    kyNetScene* scene = w->currentScene();
    if (scene->stageTermCount() == 0)
        return false;
    // QUndoStack::push takes ownership of the command and runs its redo() at once, so the deletion
    // has been done on return.
    w->undoStack->push(new kyCommandDelFixture(scene->stageTermAt(0)));
    return true;
}

// Each action on a freshly opened project, then Close project and File >
// Open project: the question comes exactly when the action changed what a
// save writes.
TEST(CloseQuestion, AskedOnlyWhenASaveWouldWriteSomethingElse)
{
    const QStringList fixed = {QStringLiteral("--grid=5x4"), QStringLiteral("--nets=2"),
                               QStringLiteral("--no-reference")};
    const QStringList free = {QStringLiteral("--grid=5x4"), QStringLiteral("--free"),
                              QStringLiteral("--no-reference")};
    const QStringList cfem = {QStringLiteral("--grid=5x4"), QStringLiteral("--cfem"),
                              QStringLiteral("--no-reference")};
    // The project field is the cache tag, so rows sharing it share their arguments too. The act
    // field must work twice on a freshly opened project, and changes is the expected answer for
    // projectModified and for both questions.
    struct Row {
        const char* what;
        const char* project;
        QStringList args;
        std::function<void(Window&)> act;
        bool changes;
    };
    const QString solver = solverProgram();
    const std::vector<Row> rows = {
        {"Calculate", "fixed", fixed,
         [](Window& w) {
             // Marked out of date so that there is something to solve; with current results the
             // row could pass without a calculation.
             w->currentScene()->setCalcOutdated(true);
             w->onActionCalculate();
         },
         false},
        {"Run CFEM", "cfem", cfem,
         [&solver](Window& w) {
             // The path is captured by reference, so solver has to be declared before the rows and
             // outlive them.
             appSettings()->setValue(QStringLiteral("CFEM solver"), solver);
             w->currentScene()->setCalcOutdated(true);
             const QString out = QFileInfo(w->currentScene()->projectPath()).absolutePath()
                                 + QStringLiteral("/cfem/outCFEM.dat");
             // The row acts twice in the same project folder. Removing the earlier output first
             // makes the file's existence afterwards show that this run wrote it.
             QFile::remove(out);
             QAction* run = w.menuEntry(QStringLiteral("Run CFEM"));
             ASSERT_NE(run, nullptr);
             run->trigger();
             EXPECT_TRUE(QFileInfo::exists(out)) << w.transcript().toStdString();
         },
         false},
        {"Calculate forces on a free part", "free", free,
         [](Window& w) { w->toolBar->action(kyToolBar::CalculateForces)->trigger(); }, false},
        {"Calculate forces in nodes and pressure", "fixed", fixed,
         [](Window& w) {
             w->toolBar->action(kyToolBar::CalculateForcesInNodes)->trigger();
             w->toolBar->action(kyToolBar::CalculatePressure)->trigger();
         },
         false},
        {"Load fastenings, chooser cancelled", "fixed", fixed,
         [](Window& w) {
             unattendedPrompts().queueAnswer(QVariant());
             w->toolBar->action(kyToolBar::LoadFastenings)->trigger();
         },
         false},
        {"Default fasteners, dialog cancelled", "fixed", fixed,
         [](Window& w) {
             unattendedPrompts().queueAnswer(int(QDialog::Rejected));
             w->toolBar->action(kyToolBar::DefaultFasteners)->trigger();
         },
         false},
        {"an edit undone", "fixed", fixed,
         [](Window& w) {
             ASSERT_TRUE(deleteFirstFixture(w.window));
             w->toolBar->action(kyToolBar::Undo)->trigger();
         },
         false},
        {"an edit undone, then redone and undone", "fixed", fixed,
         [](Window& w) {
             // The stack index goes 1, 0, 1, 0, ending where the project was opened.
             ASSERT_TRUE(deleteFirstFixture(w.window));
             w->undoStack->undo();
             w->undoStack->redo();
             w->undoStack->undo();
         },
         false},
        {"a fixture deleted", "fixed", fixed, [](Window& w) { ASSERT_TRUE(deleteFirstFixture(w.window)); }, true},
        {"Remove fastenings", "fixed", fixed,
         [](Window& w) { w->toolBar->action(kyToolBar::RemoveFastenings)->trigger(); }, true},
        {"a fixture deleted on a free part", "free", free,
         [](Window& w) { ASSERT_TRUE(deleteFirstFixture(w.window)); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (QString::fromLatin1(row.what) == QLatin1String("Run CFEM") && solver.isEmpty()) {
            std::printf("skipped row \"Run CFEM\": the solver program or CalculiX is not there\n");
            continue;
        }
        // Several rows open the same file, so none may save into it; the questions below are
        // answered Cancel and No for that reason too.
        const QString path = generated(QStringLiteral("closeq-") + QLatin1String(row.project), row.args);
        ASSERT_FALSE(path.isEmpty());
        Window w;
        w->onActionOpenProject(path);
        ASSERT_NE(w->currentScene(), nullptr);
        EXPECT_FALSE(w->projectModified());
        // A fatal assertion inside the action leaves only the lambda, so the loop goes on and
        // checks the scene again itself.
        row.act(w);
        ASSERT_NE(w->currentScene(), nullptr);
        EXPECT_EQ(w->projectModified(), row.changes);

        // Close project: the question (answered Cancel) or a close.
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        w->toolBar->action(kyToolBar::CloseProject)->trigger();
        EXPECT_EQ(w.transcript().contains(QLatin1String("close without saving")), row.changes)
            << w.transcript().toStdString();
        EXPECT_EQ(w->currentScene() != nullptr, row.changes);
        // A row without changes has just closed its project. It is opened again and the action
        // repeated, so that the second question is asked from the same state as the first.
        if (!w->currentScene()) {
            w->onActionOpenProject(path);
            ASSERT_NE(w->currentScene(), nullptr);
            row.act(w);
        }

        // Open another project (here the same one again): the question,
        // answered No, or none.
        unattendedPrompts().clearTranscript();
        // Answers are taken in the order queued: the path for the file chooser, then No for the
        // save question if it comes.
        unattendedPrompts().queueAnswer(path);
        unattendedPrompts().queueAnswer(int(kyPromptService::No));
        w->toolBar->action(kyToolBar::OpenProject)->trigger();
        EXPECT_EQ(w.transcript().contains(QLatin1String("Save changes to proj.kvr ?")), row.changes)
            << w.transcript().toStdString();
        ASSERT_NE(w->currentScene(), nullptr);
        // Holds for changed rows as well: answering No drops the edit, and the reopened project
        // starts unmodified.
        EXPECT_FALSE(w->projectModified());
    }
}

// Ctrl+S saves at once, with no question; what it wrote is then the saved
// state, so Close asks nothing, and a later edit is asked about again.
TEST(CloseQuestion, SaveAsksNothingAndSetsTheSavedState)
{
    // This test writes to its project, so it has a tag of its own.
    const QString path = generated(QStringLiteral("closeq-save"), {QStringLiteral("--grid=5x4"),
                                                                    QStringLiteral("--no-reference")});
    ASSERT_FALSE(path.isEmpty());
    Window w;
    w->onActionOpenProject(path);
    kyNetScene* scene = w->currentScene();
    ASSERT_NE(scene, nullptr);
    const int terms = scene->stageTermCount();
    ASSERT_TRUE(deleteFirstFixture(w.window));
    ASSERT_TRUE(w->projectModified());

    QAction* save = w->toolBar->action(kyToolBar::SaveProject);
    EXPECT_EQ(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    unattendedPrompts().clearTranscript();
    save->trigger();
    EXPECT_TRUE(w.transcript().isEmpty()) << w.transcript().toStdString();
    EXPECT_FALSE(w->projectModified());
    // Saved: Close asks nothing, and the project opens with the fixture gone.
    w->toolBar->action(kyToolBar::CloseProject)->trigger();
    EXPECT_EQ(w->currentScene(), nullptr);
    EXPECT_TRUE(w.transcript().isEmpty()) << w.transcript().toStdString();
    // Opening again reads the file back, so the count of terms - 1 checks what was written and not
    // what was in memory.
    w->onActionOpenProject(path);
    ASSERT_NE(w->currentScene(), nullptr);
    EXPECT_EQ(w->currentScene()->stageTermCount(), terms - 1);
    EXPECT_FALSE(w->projectModified());

    // A save with nothing changed asks nothing either; an edit after the
    // save is asked about, and undoing it back to the saved state is not.
    save->trigger();
    EXPECT_TRUE(w.transcript().isEmpty()) << w.transcript().toStdString();
    // A second fixture is deleted here, so the generated project needs at least two.
    ASSERT_TRUE(deleteFirstFixture(w.window));
    EXPECT_TRUE(w->projectModified());
    w->undoStack->undo();
    EXPECT_FALSE(w->projectModified());
    w->toolBar->action(kyToolBar::CloseProject)->trigger();
    EXPECT_EQ(w->currentScene(), nullptr);
    EXPECT_TRUE(w.transcript().isEmpty()) << w.transcript().toStdString();
}

} // namespace
