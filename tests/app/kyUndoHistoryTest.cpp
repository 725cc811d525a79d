// The undo stack and the script log against the project in the main window:
// a load of fastenings is one undo step; a stage action, a close and a
// script start a new history (an Undo never acts on a stage that is gone);
// the script logs of projects of one file name are kept apart; the log's
// OpenKvr line is cut at a folder boundary; a script's OpenKvr asks about
// unsaved changes; a save keeps the pressure of fixtures.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kyRandomEdits.h"
#include "kyTestEnv.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "commands/kyCommandAddFFE.h"
#include "commands/kyCommandDelFixture.h"
#include "common/kySessionLog.h"
#include "dialogs/kyInteractivePrompts.h"
#include "kySceneState.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptLog.h"
#include "workspace/kyRenameStage.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>

using namespace kybatchtest;

namespace {

QString state(const kyNetScene& scene)
{
    return kytest::sceneStateText(scene, false);
}

// The holes without a fixture, in order.
QVector<int> emptyHoles(const kyNetScene& s)
{
    QVector<int> out;
    for (int i = 0; i < s.holes.size(); ++i)
        if (!s.holes.at(i)->installedFixture)
            out.append(i);
    return out;
}

int libraryIndexOfKind(const kyNetScene& s, int kind)
{
    for (int i = 0; i < s.fixtureLibrary.prototypes.size(); ++i)
        if (s.fixtureLibrary.termAt(i)->type == kind)
            return i;
    return -1;
}

// The last line of the window's script log.
QByteArray lastLogLine(kyWinMain* window)
{
    QList<QByteArray> lines = readFile(window->scriptLog.filePath()).split('\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines.isEmpty() ? QByteArray() : lines.last().trimmed();
}

// The rename dialog answered as a user does: the name typed, then Enter.
struct TypedName : kytest::QuietPrompts {
    explicit TypedName(const QString& name)
        : text(name)
    {
    }
    using kyPromptService::exec;
    int exec(QDialog* dialog, int) override
    {
        auto* rename = qobject_cast<kyRenameStage*>(dialog);
        if (!rename)
            return 0;
        rename->nameEdit()->setText(text);
        emit rename->nameEdit()->editingFinished();
        return rename->result();
    }
    QString text;
};

// A window whose opens start script logs in a temp folder of its own.
struct LoggedWindow : GeneratedWindow {
    LoggedWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        window->tempFolder = kytest::freshDir(tag + QStringLiteral("-temp"));
        window->scriptLogEnabled = true;
        if (gen)
            window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    }
};

} // namespace

// A load of fastenings changes the stage as a whole: it is one undo step.
// After a drill put into an empty hole and a load, Undo takes back the load
// and the next Undo the drill (the load once kept the stack as it was, and
// its Undo then took out a fastener the load had put in, leaving the drill).
// The three roads: Load fastenings, Run fastening command and the batch's
// "-install".
TEST(UndoHistory, ALoadOfFasteningsIsOneUndoStep)
{
    enum Road { LoadDialog, FastenerCommand, Install };
    for (Road road : {LoadDialog, FastenerCommand, Install}) {
        SCOPED_TRACE(road);
        GeneratedWindow w(QStringLiteral("undo-load"), {QStringLiteral("--grid=7x5")});
        kyNetScene* scene = w.scene();
        ASSERT_NE(scene, nullptr);
        QUndoStack* stack = w.window->undoStack;
        const QString opened = state(*scene);
        const QVector<int> empty = emptyHoles(*scene);
        ASSERT_GE(empty.size(), 3);
        const int drill = libraryIndexOfKind(*scene, kyTERM_DRILL);
        ASSERT_GE(drill, 0);
        stack->push(new kyCommandAddFFE(*scene->fixtureLibrary.termAt(drill), empty.at(0), drill));
        const QString drilled = state(*scene);
        ASSERT_NE(drilled, opened);

        switch (road) {
        case LoadDialog: {
            const QString slv = w.dir + QStringLiteral("/two.slv");
            writeFile(slv, QByteArray::number(empty.at(1)) + ' ' + QByteArray::number(empty.at(2)) + ' ');
            unattendedPrompts().queueAnswer(slv);
            w.window->onActionLoadFastenings();
            break;
        }
        case FastenerCommand: {
            const QString file = w.dir + QStringLiteral("/cmd.dat");
            const int fastener = libraryIndexOfKind(*scene, kyTERM_FASTENER);
            QByteArray text = "partName=" + scene->getPartName(0).toLatin1() + "\r\nfixtName="
                              + scene->fixtureLibrary.termAt(fastener)->name.toLatin1() + "\r\n";
            for (int h : {empty.at(1), empty.at(2)})
                text += scene->holes.at(h)->name.toLatin1() + "\r\n";
            writeFile(file, text);
            unattendedPrompts().queueAnswer(QStringList{file});
            w.window->onActionRunFastCommand();
            break;
        }
        case Install: {
            // An installed-fixtures file with one fastener in an empty hole.
            std::unique_ptr<kyThroughConnectionTerm> f(
                scene->fixtureLibrary.termAt(libraryIndexOfKind(*scene, kyTERM_FASTENER))->clone());
            static_cast<kyFixtureTerm*>(f.get())->holeIndex = empty.at(1);
            f->partIndices = scene->holes.at(empty.at(1))->partIndices;
            f->startPositions = scene->holes.at(empty.at(1))->startPositions;
            f->endPositions = scene->holes.at(empty.at(1))->endPositions;
            QByteArray bytes = "numFixtures=1\r\n";
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::Append);
            f->writeText(&buffer);
            buffer.close();
            const QString file = w.dir + QStringLiteral("/one.dat");
            writeFile(file, bytes);
            w.window->onActionLoadFastenings(file);
            break;
        }
        }
        const QString loaded = state(*scene);
        ASSERT_NE(loaded, drilled);
        EXPECT_TRUE(w.window->takeFailures().isEmpty());
        ASSERT_EQ(stack->count(), 2);
        stack->undo();
        EXPECT_TRUE(kytest::sameSceneState(drilled, state(*scene)));
        stack->undo();
        EXPECT_TRUE(kytest::sameSceneState(opened, state(*scene)));
        stack->redo();
        stack->redo();
        EXPECT_TRUE(kytest::sameSceneState(loaded, state(*scene)));
    }
}

// Message boxes shown as the program shows them (the file chooser answered
// from the unattended service's queue); what they said is kept.
struct ShownMessages : kytest::ModalPrompts {
    static inline QStringList last;
    ShownMessages() { last.clear(); }
    QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        return unattendedPrompts().openFileName(parent, caption, dir, filter);
    }
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override
    {
        last << title + QStringLiteral(": ") + text;
        return kyInteractivePrompts().message(parent, icon, title, text, buttons, defaultButton);
    }
};

// A fastening file that is refused changes nothing, by either load: no
// fixture goes (Load fastenings for order once emptied the stage first), no
// undo step is pushed, Redo keeps what it had, and a message names the file
// and, for a value that is no number, the line.
TEST(UndoHistory, ARefusedFasteningFileChangesNothingAndSaysWhy)
{
    struct Case {
        const char* what;
        bool forOrder;
        const char* says; // in the message besides the file's name
    };
    const Case cases[] = {
        {"a number that is no number", false, "line 5: \"6x7.5\" is not a number"},
        {"a number that is no number, for order", true, "line 5: \"6x7.5\" is not a number"},
        {"a file that is not there, for order", true, "not"},
        {"a block cut short, for order", true, "the file ends inside fixture block 2 of 2"},
        {"a missing line, for order", true, "fixture block 2 of 2 has \"pressure\" where another line is expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratedWindow w(QStringLiteral("undo-refused"), {QStringLiteral("--grid=7x5")});
        kyNetScene* scene = w.scene();
        ASSERT_NE(scene, nullptr);
        ASSERT_GT(scene->stageTermCount(), 1);
        // Two fixtures of the project as a file, then spoilt as the case says.
        QByteArray bytes = scene->installedFixturesBytes();
        const int second = bytes.indexOf("type=", bytes.indexOf("type=") + 1);
        const int third = bytes.indexOf("type=", second + 1);
        bytes = "numFixtures=2\r\n" + bytes.mid(bytes.indexOf("type="), third > 0 ? third - bytes.indexOf("type=") : -1);
        const QString path = w.dir + QStringLiteral("/spoilt.dat");
        const QString what = QString::fromLatin1(c.what);
        if (what.startsWith(QStringLiteral("a number"))) {
            const int at = bytes.indexOf("pivotPosition=");
            const int comma = bytes.indexOf(',', at);
            bytes = bytes.left(comma + 2) + "6x7.5" + bytes.mid(bytes.indexOf(',', comma + 1));
        } else if (what.startsWith(QStringLiteral("a block cut"))) {
            bytes.truncate(bytes.lastIndexOf("diameter="));
        } else if (what.startsWith(QStringLiteral("a missing line"))) {
            const int at = bytes.indexOf("force=", bytes.indexOf("type=", 20));
            bytes.remove(at, bytes.indexOf('\n', at) + 1 - at);
        }
        if (!what.contains(QStringLiteral("not there")))
            writeFile(path, bytes);
        QUndoStack* stack = w.window->undoStack;
        stack->push(new kyCommandDelFixture(scene->stageTermAt(0)));
        stack->undo();
        ASSERT_TRUE(stack->canRedo());
        const QString before = state(*scene);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(path);
        if (&c == &cases[1]) {
            // The message box itself, as the user sees it, pictured once.
            ShownMessages shown;
            kytest::driveModal({[](QWidget* box) {
                                   box->grab().save(kytest::pictureFolder()
                                                        + QStringLiteral("/refused_fastening_file.png"),
                                                    "PNG");
                                   QTest::keyClick(box, Qt::Key_Return);
                               }},
                               [&]() { w.window->onActionLoadFasteningsForOrder(); });
            EXPECT_EQ(shown.transcript().size(), 0);
        } else if (c.forOrder) {
            w.window->onActionLoadFasteningsForOrder();
        } else {
            w.window->onActionLoadFastenings();
        }
        EXPECT_TRUE(kytest::sameSceneState(before, state(*scene)));
        EXPECT_EQ(stack->count(), 1);
        EXPECT_TRUE(stack->canRedo());
        const QString said = (&c == &cases[1] ? ShownMessages::last : unattendedPrompts().transcript()).join('\n');
        // One box says it, not a second one repeating the reason.
        EXPECT_EQ(said.count(QStringLiteral("nothing was changed")), 1) << said.toStdString();
        // The file, named relative to the project folder.
        EXPECT_TRUE(said.contains(QStringLiteral("\nspoilt.dat")) || said.contains(QStringLiteral(" spoilt.dat")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.says))) << said.toStdString();
        if (!what.contains(QStringLiteral("not there"))) {
            EXPECT_TRUE(said.contains(QStringLiteral(": line "))) << said.toStdString();
        }
        EXPECT_FALSE(w.window->takeFailures().isEmpty());
    }
}

// Each stage action changes the project outside the undo history: it is
// written to the script log and the history starts anew, so that no Undo
// acts on a stage that is gone or no longer current (after Delete stage an
// Undo once took a fastener out of another stage). A close leaves nothing
// to undo either, and an Undo after it writes nothing to the log.
TEST(UndoHistory, StageActionsAndCloseStartANewHistory)
{
    LoggedWindow w(QStringLiteral("undo-stages"), {QStringLiteral("--grid=5x5")});
    kyNetScene* scene = w.scene();
    ASSERT_NE(scene, nullptr);
    QUndoStack* stack = w.window->undoStack;
    QAction* undo = w.window->toolBar->action(kyToolBar::Undo);
    kyWinTreeOperation* tree = w.window->workPanel->stageTree();
    ASSERT_GE(scene->stages.size(), 2);

    struct Action {
        const char* what;
        std::function<void()> run;
        QByteArray statement;
    };
    const Action actions[] = {
        {"copy",
         [&] {
             tree->menuStageIndex = 0;
             tree->onActionCopyStage();
         },
         "CopyStage(0);"},
        {"rename",
         [&] {
             tree->menuStageIndex = 2;
             TypedName typing(QStringLiteral("Copy \"2\""));
             tree->onActionRenameStage();
         },
         "RenameStage(2, \"Copy \\\"2\\\"\");"},
        {"switch",
         [&] {
             ASSERT_NE(scene->currentStage, 0);
             QTreeWidgetItem* item = tree->topLevelItem(0);
             item->setSelected(true);
             w.window->workPanel->onItemClickOperations(item, 0);
         },
         "SetCurrentStage(0);"},
        {"new", [&] { w.window->onActionCreateNewStage(); }, "NewStage(\"EmptyStage\");"},
        {"delete",
         [&] {
             tree->menuStageIndex = 0;
             unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
             tree->onActionDeleteStage();
         },
         "DeleteStage(0);"},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.what);
        // A fastener of the current stage taken out: an undo step.
        int position = -1;
        for (int i = 0; i < scene->stageTermCount() && position < 0; ++i)
            if (scene->stageTermAt(i)->type == kyTERM_FASTENER)
                position = i;
        if (position < 0) {
            const QVector<int> empty = emptyHoles(*scene);
            const int f = libraryIndexOfKind(*scene, kyTERM_FASTENER);
            stack->push(new kyCommandAddFFE(*scene->fixtureLibrary.termAt(f), empty.at(0), f));
        } else {
            stack->push(new kyCommandDelFixture(scene->stageTermAt(position)));
        }
        ASSERT_TRUE(undo->isEnabled());
        a.run();
        EXPECT_FALSE(stack->canUndo());
        EXPECT_FALSE(undo->isEnabled());
        EXPECT_TRUE(w.window->projectModified());
        EXPECT_EQ(lastLogLine(w.window), a.statement);
        const QString now = state(*scene);
        stack->undo();
        EXPECT_EQ(state(*scene), now);
    }

    // Close: nothing left to undo, nothing more in the log.
    stack->push(new kyCommandDelFixture(scene->stageTermAt(0)));
    const QByteArray log = readFile(w.window->scriptLog.filePath());
    unattendedPrompts().queueAnswer(int(kyPromptService::Close));
    w.window->onActionCloseProject();
    ASSERT_EQ(w.window->currentScene(), nullptr);
    EXPECT_FALSE(stack->canUndo());
    EXPECT_FALSE(undo->isEnabled());
    stack->undo();
    EXPECT_EQ(readFile(w.window->scriptLog.filePath()), log);
}

// Two projects of one file name in different folders: each keeps a log of
// its own (the second once replaced the first's log); the first line names
// the project, and opening a project again starts its own log anew.
TEST(UndoHistory, LogsOfProjectsOfOneNameAreKeptApart)
{
    const QString root = kytest::freshDir(QStringLiteral("logs-one-name"));
    const QString a = root + QStringLiteral("/a/proj.kvr");
    const QString b = root + QStringLiteral("/b/proj.kvr");
    kyScriptLog log;
    ASSERT_EQ(log.create(a, root), 0);
    const QString logA = log.filePath();
    EXPECT_EQ(logA, root + QStringLiteral("/Simulator_scripts/proj.js"));
    ASSERT_EQ(log.append(QStringLiteral("DeleteFFE(1);")), 0);
    ASSERT_EQ(log.create(b, root), 0);
    const QString logB = log.filePath();
    EXPECT_EQ(logB, root + QStringLiteral("/Simulator_scripts/proj_2.js"));
    ASSERT_EQ(log.append(QStringLiteral("DeleteFFE(2);")), 0);
    const QList<QByteArray> linesA = readFile(logA).split('\n');
    ASSERT_EQ(linesA.size(), 3);
    EXPECT_TRUE(linesA.at(0).endsWith(" for " + kyScriptLog::quoted(a).toLatin1() + "\r")) << linesA.at(0).data();
    EXPECT_EQ(linesA.at(1), "DeleteFFE(1);\r");
    // A again: its own log starts anew, B's stays.
    ASSERT_EQ(log.create(a, root), 0);
    EXPECT_EQ(log.filePath(), logA);
    EXPECT_EQ(readFile(logA).count("\r\n"), 1);
    EXPECT_TRUE(readFile(logB).contains("DeleteFFE(2);"));
    // A link or a pipe of that name is nobody's log, and is never written
    // through: the log takes the next free name.
    const QString c = root + QStringLiteral("/c/other.kvr");
    const QString outside = root + QStringLiteral("/outside.txt");
    writeFile(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/Simulator_scripts/other.js")));
    ASSERT_EQ(log.create(c, root), 0);
    EXPECT_EQ(log.filePath(), root + QStringLiteral("/Simulator_scripts/other_2.js"));
    EXPECT_EQ(readFile(outside), "keep");
}

// The OpenKvr line of a log names the project relative to the current
// folder only when the project lies below it: a folder whose name merely
// begins like the current folder's is no folder below it.
TEST(UndoHistory, TheLogsOpenLineIsCutAtAFolderBoundary)
{
    const QString root = kytest::freshDir(QStringLiteral("log-open-line"));
    QDir().mkpath(root + QStringLiteral("/r"));
    QString dir;
    auto gen = generate(QStringLiteral("log-open-line-project"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    // The project moved to <root>/rX and to <root>/r/sub.
    for (const QString& place : {QStringLiteral("/rX"), QStringLiteral("/r/sub")}) {
        ASSERT_TRUE(QDir().mkpath(root + place));
        for (const QString& name : QDir(dir).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(dir + QLatin1Char('/') + name, root + place + QLatin1Char('/') + name));
    }
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/r")));
    {
        kyWinMain window;
        window.setupWindow();
        window.tempFolder = root + QStringLiteral("/temp");
        const struct {
            QString project;
            QString named;
        } cases[] = {{root + QStringLiteral("/rX/proj.kvr"), root + QStringLiteral("/rX/proj.kvr")},
                     {root + QStringLiteral("/r/sub/proj.kvr"), QStringLiteral("sub/proj.kvr")}};
        for (const auto& c : cases) {
            ASSERT_EQ(window.startScriptLog(c.project), 0);
            EXPECT_EQ(lastLogLine(&window), ("OpenKvr(" + kyScriptLog::quoted(c.named) + ");").toLatin1());
        }
    }
    QDir::setCurrent(previous);
}

// A script's OpenKvr over a project with unsaved changes asks what File >
// Open asks (it once dropped the changes unasked); the answer is followed.
TEST(UndoHistory, AScriptsOpenAsksAboutUnsavedChanges)
{
    GeneratedWindow w(QStringLiteral("script-open-asks"), {QStringLiteral("--grid=5x5")});
    sessionLog.setFolder(w.dir);
    kyNetScene* scene = w.scene();
    ASSERT_NE(scene, nullptr);
    const QString path = w.dir + QStringLiteral("/proj.kvr");
    const QString opened = state(*scene);
    const QString open = QStringLiteral("OpenKvr(") + kyScriptLog::quoted(path) + QStringLiteral(");");
    auto fastenerCount = [](const kyNetScene& s) {
        int n = 0;
        for (int i = 0; i < s.stageTermCount(); ++i)
            n += s.stageTermAt(i)->type == kyTERM_FASTENER;
        return n;
    };

    // Without changes nothing is asked.
    unattendedPrompts().clearTranscript();
    EXPECT_EQ(w.window->scriptManager->evaluate(open, QStringLiteral("s.js")), QString());
    EXPECT_TRUE(w.transcript().isEmpty()) << w.transcript().toStdString();

    // With a change: asked; No drops the change.
    w.window->undoStack->push(new kyCommandDelFixture(w.scene()->stageTermAt(0)));
    ASSERT_TRUE(w.window->projectModified());
    unattendedPrompts().queueAnswer(int(kyPromptService::No));
    EXPECT_EQ(w.window->scriptManager->evaluate(open, QStringLiteral("s.js")), QString());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Save project"))) << w.transcript().toStdString();
    // Unattended, the answer taken is said (on standard error and in the
    // session log).
    EXPECT_TRUE(readFile(sessionLog.getFilePath()).contains("[answer] Save project: No"));
    ASSERT_NE(w.scene(), nullptr);
    EXPECT_TRUE(kytest::sameSceneState(opened, state(*w.scene())));
    EXPECT_FALSE(w.window->projectModified());

    // Yes with a save that fails keeps the project and its change: the
    // script stops there.
    w.window->undoStack->push(new kyCommandDelFixture(w.scene()->stageTermAt(0)));
    kyNetScene* kept = w.scene();
    const QString changed = state(*kept);
    const QString stages = kept->project.operationStagesFile;
    kept->project.operationStagesFile = w.dir + QStringLiteral("/no/such/folder/proj_stages.bin");
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    EXPECT_EQ(w.window->scriptManager->evaluate(open, QStringLiteral("s.js")),
              QStringLiteral("Unable to open project file"));
    EXPECT_EQ(w.scene(), kept);
    EXPECT_EQ(w.window->scriptManager->scene, kept);
    EXPECT_EQ(state(*kept), changed);
    EXPECT_TRUE(w.window->projectModified());
    EXPECT_EQ(w.window->takeFailures().size(), 1);
    kept->project.operationStagesFile = stages;
    w.window->undoStack->undo();

    // Yes saves the change first, then opens the project saved.
    const int fasteners = fastenerCount(*w.scene());
    w.window->undoStack->push(new kyCommandDelFixture(w.scene()->stageTermAt(0)));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    EXPECT_EQ(w.window->scriptManager->evaluate(open, QStringLiteral("s.js")), QString());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Save project")));
    ASSERT_NE(w.scene(), nullptr);
    EXPECT_EQ(fastenerCount(*w.scene()), fasteners - 1);
}

// A save keeps the fixtures' own pressure (it comes from the fastening
// library): the result colouring shows its value beside it, in a field of
// its own (a save once wrote the displayed value, 0, over 0.9 and 0.2).
TEST(UndoHistory, ASaveKeepsThePressureOfFixtures)
{
    GeneratedWindow w(QStringLiteral("save-pressure"), {QStringLiteral("--grid=5x5")});
    kyNetScene* scene = w.scene();
    ASSERT_NE(scene, nullptr);
    QVector<float> own;
    int k = 0;
    for (kyThroughConnectionTerm* t : scene->currentStagePtr()->terms())
        if (auto* f = dynamic_cast<kyFixtureTerm*>(t)) {
            f->pressure = k++ % 2 ? 0.2f : 0.9f;
            own.append(f->pressure);
        }
    ASSERT_GE(own.size(), 2);
    // The colouring of a calculation, as the view does it.
    scene->setCalcOutdated(true);
    w.window->onActionCalculate();
    for (int part = 0; part < scene->project.partCount; ++part)
        scene->updateTermFieldValues(part, {});
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionSaveProject();
    ASSERT_TRUE(w.window->takeFailures().isEmpty());
    std::unique_ptr<kyNetScene> again(new kyNetScene(nullptr));
    ASSERT_EQ(again->openProject(w.dir + QStringLiteral("/proj.kvr")), 0);
    QVector<float> saved;
    for (const kyThroughConnectionTerm* t : again->currentStagePtr()->terms())
        if (const auto* f = dynamic_cast<const kyFixtureTerm*>(t))
            saved.append(f->pressure);
    EXPECT_EQ(saved, own);
}

// While a script runs, the window takes no input but Stop's; a box that a
// statement opens (here the failure of a script's OpenKvr) is answered all
// the same, and the run goes on to its end.
TEST(UndoHistory, ABoxOpenedByARunningScriptIsAnswered)
{
    // Message boxes shown for real, modally.
    struct RealBoxes : kytest::QuietPrompts {
        int message(QWidget* parent, Icon, const QString& title, const QString& text, int, int) override
        {
            QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
            ++shown;
            return box.exec();
        }
        int shown = 0;
    };
    kyWinMain window;
    window.setupWindow();
    const QString script = kytest::freshDir(QStringLiteral("script-box")) + QStringLiteral("/open.js");
    writeFile(script, "OpenKvr('/no/such/project.kvr');\n");
    kyDialogScript runner;
    unattendedPrompts().queueAnswer(script);
    runner.onButtonOpen();
    RealBoxes boxes;
    bool clicked = false;
    int answer = 0;
    // The box is clicked once it is up, however long the run takes to
    // show it; a click that is dropped leaves it to be closed with -99.
    kytest::driveModal({[&](QWidget* box) {
                           auto* messageBox = qobject_cast<QMessageBox*>(box);
                           ASSERT_NE(messageBox, nullptr);
                           QObject::connect(messageBox, &QDialog::finished, [&answer](int r) { answer = r; });
                           QAbstractButton* ok = messageBox->button(QMessageBox::Ok);
                           ASSERT_NE(ok, nullptr);
                           QTest::mouseClick(ok, Qt::LeftButton);
                           clicked = true;
                       }},
                       [&] { runner.onButtonRun(); });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(answer, int(QMessageBox::Ok)) << "the click reached the box";
    EXPECT_EQ(boxes.shown, 1);
    EXPECT_EQ(runner.m_lineStatus->text(), QStringLiteral("Unable to open project file"));
}
