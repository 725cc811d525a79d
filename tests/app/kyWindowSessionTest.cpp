// Seeded random sessions in the main window over every action that changes
// the fixtures, holes, stages or the project: the edit commands, Load
// fastenings (a hole list, and an installed-fixtures file for an order),
// Run fastening command, the arrangement tools, new / copy / switch / delete
// stage, close and reopen, and a script's OpenKvr, with undo and
// redo between them. After each session
// (a) undoing everything gives back the project as its history began (as
//     opened, or as the last action that starts a new history left it), and
//     each redo the project as it was after that step;
// (b) the session's script log, run on a fresh copy of the project, gives
//     the project that the session saved, by value.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyOpenedProject.h"
#include "kyRandomEdits.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "app/kyWinMain.h"
#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeByNumberInstalled.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptLog.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace kybatchtest;

namespace {

int r(int n)
{
    return n > 0 ? kyRand() % n : 0;
}

// The scene's state without the results of the last calculation (a hole's
// gap, a clamp's or probe's result), which no undo takes back and no
// statement sets.
QString state(const kyNetScene& scene)
{
    static const QRegularExpression results(QStringLiteral(" (gap|result)=[^ ]+"));
    return kytest::sceneStateText(scene, false).remove(results);
}

// Copies every file below the folder to the same place below the copy.
bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

class Session
{
public:
    Session(const QString& tag, const QStringList& args, unsigned seed)
        : m_seed(seed)
    {
        unattendedPrompts().clearAnswers();
        m_gen = generate(tag, args, m_dir);
        m_fresh = kytest::freshDir(tag + QStringLiteral("-fresh"));
        copyFolder(m_dir, m_fresh);
        m_path = m_dir + QStringLiteral("/proj.kvr");
        sessionLog.setFolder(m_dir);
        m_window = new kyWinMain;
        m_window->setupWindow();
        m_window->tempFolder = kytest::freshDir(tag + QStringLiteral("-temp"));
        m_window->scriptLogEnabled = true;
        m_window->onActionOpenProject(m_path);
        m_orderFile = m_dir + QStringLiteral("/order.dat");
        if (scene())
            scene()->writeInstalledFixtures(m_orderFile);
        newHistory();
    }
    ~Session()
    {
        unattendedPrompts().clearAnswers();
        delete m_window;
    }

    bool opened() const { return m_gen && scene(); }
    kyNetScene* scene() const { return m_window->currentScene(); }

    // One random action; its letter.
    char step()
    {
        kyNetScene* s = scene();
        const QString before = state(*s);
        const int index = m_window->undoStack->index();
        const int count = m_window->undoStack->count();
        const QString base = m_base;
        unattendedPrompts().clearAnswers();
        const int roll = r(100);
        char what = 'e';
        if (roll < 55) {
            what = kytest::randomStep(*s, *m_window->undoStack, s->holes.size() * 2 / 3);
        } else if (roll < 62) {
            what = 'l';
            loadHoleList();
        } else if (roll < 66) {
            what = 'o';
            unattendedPrompts().queueAnswer(m_orderFile);
            m_window->onActionLoadFasteningsForOrder();
        } else if (roll < 72) {
            what = 'f';
            runFastenerCommand();
        } else if (roll < 80) {
            what = 'a';
            arrange();
        } else if (roll < 92) {
            what = 's';
            if (stageAction())
                newHistory();
        } else if (roll < 96) {
            what = 'c';
            unattendedPrompts().queueAnswer(int(kyPromptService::Close));
            m_window->onActionCloseProject();
            EXPECT_EQ(scene(), nullptr);
            m_window->onActionOpenProject(m_path);
            newHistory();
        } else {
            what = 'k';
            scriptOpen();
            newHistory();
        }
        // An open seeds the generator from the clock: the session goes on
        // from a seed of its own.
        if (what == 'c' || what == 'k')
            kySrand(m_seed * 7919u + unsigned(++m_opens));
        unattendedPrompts().clearAnswers();
        m_window->takeFailures();
        // What changed the project is an undo step, or a new history began.
        if (scene() && m_base == base && state(*scene()) != before) {
            EXPECT_TRUE(m_window->undoStack->index() != index || m_window->undoStack->count() != count)
                << "action " << what << " changed the project outside the undo history: "
                << kytest::sameSceneState(before, state(*scene())).message();
        }
        return what;
    }

    // (a): everything undone gives the project as its history began, and
    // each redo the project as that step left it.
    void undoAndRedoAll()
    {
        QUndoStack* stack = m_window->undoStack;
        const QString end = state(*scene());
        const int endIndex = stack->index();
        // The project before each undo, to meet again after the redo.
        QStringList done;
        while (stack->canUndo()) {
            done.prepend(state(*scene()));
            stack->undo();
            ASSERT_EQ(kytest::checkInvariants(*scene()), "");
        }
        EXPECT_TRUE(kytest::sameSceneState(m_base, state(*scene())));
        while (stack->index() < endIndex) {
            stack->redo();
            EXPECT_TRUE(kytest::sameSceneState(done.value(stack->index() - 1), state(*scene())))
                << "redo of " << stack->text(stack->index() - 1).toStdString();
        }
        EXPECT_TRUE(kytest::sameSceneState(end, state(*scene())));
    }

    // (b): saved, and the log run on the fresh copy.
    void saveAndReplay()
    {
        const QString end = state(*scene());
        unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
        m_window->onActionSaveProject();
        ASSERT_TRUE(m_window->takeFailures().isEmpty());
        const QString logPath = m_window->scriptLog.filePath();
        delete m_window;
        m_window = nullptr;

        const QStringList lines =
            QString::fromLatin1(readFile(logPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("// Log was created at ")));
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("OpenKvr(")));
        kytest::kyTestServices services;
        kyPXTScriptManager manager;
        std::unique_ptr<kyNetScene> replayed;
        services.openForScript = [&](const QString&) {
            replayed = kytest::openProject(m_fresh + QStringLiteral("/proj.kvr"));
            services.setCurrentScene(replayed.get());
            manager.scene = replayed.get();
        };
        for (int k = 0; k < lines.size(); ++k)
            ASSERT_EQ(manager.evaluate(lines.at(k), logPath).toStdString(), "")
                << "line " << k << ": " << lines.at(k).left(400).toStdString();
        ASSERT_TRUE(replayed);
        EXPECT_EQ(kytest::checkInvariants(*replayed), "");
        EXPECT_TRUE(kytest::sameSceneState(end, state(*replayed)));
        // Both saved and read again: the same project.
        ASSERT_EQ(replayed->saveProject(m_fresh + QStringLiteral("/proj.kvr"), 0), 0);
        services.setCurrentScene(static_cast<kyNetScene*>(nullptr));
        manager.scene = nullptr;
        replayed.reset();
        std::unique_ptr<kyNetScene> saved = kytest::openProject(m_path);
        std::unique_ptr<kyNetScene> replayedSaved = kytest::openProject(m_fresh + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(saved && replayedSaved);
        EXPECT_TRUE(kytest::sameSceneState(state(*saved), state(*replayedSaved)));
    }

    kyWinMain* window() const { return m_window; }

private:
    void newHistory()
    {
        if (!scene())
            return;
        EXPECT_FALSE(m_window->undoStack->canUndo());
        m_base = state(*scene());
    }

    // Holes of the project, some of them (repeats and full holes among
    // them).
    QVector<int> someHoles()
    {
        QVector<int> out;
        const int n = 1 + r(3);
        for (int i = 0; i < n; ++i)
            out.append(r(scene()->holes.size()));
        return out;
    }

    void loadHoleList()
    {
        QByteArray text;
        for (int h : someHoles())
            text += QByteArray::number(h) + ' ';
        const QString file = m_dir + QStringLiteral("/list.slv");
        writeFile(file, text);
        unattendedPrompts().queueAnswer(file);
        m_window->onActionLoadFastenings();
    }

    void runFastenerCommand()
    {
        kyNetScene* s = scene();
        QString fixture = QStringLiteral("reaming");
        if (r(3) != 0)
            for (const kyThroughConnectionTerm* p : s->fixtureLibrary.prototypes)
                if (p->type == kyTERM_FASTENER) {
                    fixture = p->name;
                    break;
                }
        QByteArray text = "partName=" + s->getPartName(r(s->project.partCount)).toLatin1() + "\r\nfixtName="
                          + fixture.toLatin1() + "\r\n";
        for (int h : someHoles())
            text += s->holes.at(h)->name.toLatin1() + "\r\n";
        const QString file = m_dir + QStringLiteral("/command.dat");
        writeFile(file, text);
        unattendedPrompts().queueAnswer(QStringList{file});
        m_window->onActionRunFastCommand();
    }

    void arrange()
    {
        kyNetScene& s = *scene();
        if (!s.allHolesHaveDefaultFasteners())
            return;
        int code = 0;
        switch (r(4)) {
        case 0: code = kyArrangeByNumber::arrangeByNumber(false, s, 1 + r(2), 60.0f, 0, 1, -1.0f, false, QString()); break;
        case 1:
            code = kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(false, s, 1, 60.0f, 2, 1, -1.0f, false,
                                                                            QString());
            break;
        case 2: code = kyArrangeByGap::arrangeByGap(false, s, 0.5f, 60.0f, 0, 1, false, QString()); break;
        default:
            code = kyArrangeByGap::arrangeByGapWithInstalled(false, s, 0.5f, 60.0f, 1, 1, false, QString());
            break;
        }
        ++m_arrangeCodes[code >= 0 && code < 32 ? code : 31];
    }

    // False when the action drawn changes nothing.
    bool stageAction()
    {
        kyNetScene* s = scene();
        kyWinTreeOperation* tree = m_window->workPanel->stageTree();
        const int stages = s->stages.size();
        switch (r(5)) {
        case 0: m_window->onActionCreateNewStage(); return true;
        case 1:
            tree->menuStageIndex = r(stages);
            tree->onActionCopyStage();
            return true;
        case 2:
            if (stages < 2)
                return false;
            tree->menuStageIndex = r(stages);
            unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
            tree->onActionDeleteStage();
            return true;
        default: {
            const int index = r(stages);
            if (index == s->currentStage)
                return false;
            QTreeWidgetItem* item = tree->topLevelItem(index);
            item->setSelected(true);
            m_window->workPanel->onItemClickOperations(item, 0);
            return true;
        }
        }
    }

    void scriptOpen()
    {
        const QString file = m_dir + QStringLiteral("/open.js");
        writeFile(file, ("// a script\r\nOpenKvr(" + kyScriptLog::quoted(m_path) + ");\r\n").toLatin1());
        kyDialogScript runner;
        unattendedPrompts().queueAnswer(file);
        runner.onButtonOpen();
        // The changes are dropped.
        if (m_window->projectModified())
            unattendedPrompts().queueAnswer(int(kyPromptService::No));
        runner.onButtonRun();
        EXPECT_EQ(runner.m_lineStatus->text().toStdString(), "Script executed successfully");
    }

public:
    int m_arrangeCodes[32] = {};

private:
    std::unique_ptr<kyGenProject> m_gen;
    unsigned m_seed;
    int m_opens = 0;
    QString m_dir;
    QString m_fresh;
    QString m_path;
    QString m_orderFile;
    QString m_base;
    kyWinMain* m_window = nullptr;
};

void runSession(const QString& tag, const QStringList& args, unsigned seed, int steps)
{
    SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(args.join(' ')).arg(seed).toStdString());
    Session session(tag, args, seed);
    ASSERT_TRUE(session.opened());
    kySrand(seed);
    QString done;
    for (int k = 0; k < steps; ++k) {
        done += QLatin1Char(session.step());
        ASSERT_NE(session.scene(), nullptr) << done.toStdString();
        ASSERT_EQ(kytest::checkInvariants(*session.scene()), "") << done.toStdString();
    }
    std::fprintf(stderr, "session %u: %s\n", seed, done.toLatin1().constData());
    session.undoAndRedoAll();
    session.saveAndReplay();
}

} // namespace

TEST(WindowSession, UndoAndTheLogAgreeWithTheProject)
{
    const struct {
        const char* tag;
        QStringList args;
        unsigned seed;
        int steps;
    } sessions[] = {
        {"session-grid", {QStringLiteral("--grid=7x5")}, 1, 60},
        {"session-grid", {QStringLiteral("--grid=7x5")}, 2, 60},
        {"session-plates", {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")}, 3, 40},
    };
    for (const auto& s : sessions)
        runSession(QString::fromLatin1(s.tag), s.args, s.seed, s.steps);
}

// The long run (CTest entry "app_slow", label slow).
TEST(WindowSessionSlow, LongSessions)
{
    // More sessions, or others, when asked for.
    const int count = qEnvironmentVariableIntValue("KYLN_SESSION_COUNT");
    const int first = qEnvironmentVariableIntValue("KYLN_SESSION_SEED");
    unsigned seed = first > 0 ? unsigned(first) : 100u;
    for (int k = 0; k < (count > 0 ? count : 4); ++k) {
        runSession(QStringLiteral("session-slow-grid"), {QStringLiteral("--grid=9x5")}, seed++, 200);
        runSession(QStringLiteral("session-slow-plates"), {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")},
                   seed++, 150);
    }
}
