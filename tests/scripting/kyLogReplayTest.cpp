// A project edited by commands while its script log is kept; the original
// project opened again by the log's own OpenKvr statement and the log run
// through the script runner gives the same scene. The project lies in a
// folder whose name holds quotes, a backslash, a comma and letters beyond
// ASCII, and the session gives holes and fixtures such names.

#ifdef KYLN_HAVE_PROJGEN

#include "kyOpenedProject.h"
#include "kyRandomEdits.h"
#include "kySceneInvariants.h"
#include "kySceneState.h"
#include "kyTestEnv.h"

#include "assembly/kyHoleTerm.h"
#include "commands/kyCommandDelFixture.h"
#include "commands/kyCommandModFixture.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "common/kyRandom.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"
#include "scripting/kyScriptLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kytest;

namespace {

// Every name of the hostile list that the project's files keep on holes
// and on terms of each kind (the others are refused by the statements).
void renameWithHostileNames(kyNetScene& s, QUndoStack& stack)
{
    const QStringList& holeNames = keptHoleNames();
    for (int k = 0; k < holeNames.size(); ++k) {
        kyHoleTerm templ;
        templ.name = holeNames.at(k);
        stack.push(new kyCommandModiFixtureSet({k % s.holes.size()}, 0x40, templ));
    }
    const QStringList& termNames = keptTermNames();
    for (int k = 0; k < termNames.size() && s.stageTermCount() > 0; ++k) {
        const int i = k % s.stageTermCount();
        std::unique_ptr<kyThroughConnectionTerm> edited(s.stageTermAt(i)->clone());
        edited->name = termNames.at(k);
        stack.push(new kyCommandModFixture(i, *edited));
    }
}

void runReplay(const QString& tag, const QStringList& args, unsigned seed, int steps)
{
    SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(args.join(' ')).arg(seed).toStdString());
    OpenedProject p;
    ASSERT_TRUE(p.open(tag, args));
    QuietPrompts prompts;
    kyNetScene& s = *p.scene;

    // The log of the session, started as the open starts it.
    kyScriptLog log;
    const QString temp = tempRoot() + QStringLiteral("/replay-temp");
    ASSERT_EQ(log.create(p.path, temp), 0);
    ASSERT_EQ(log.append(QStringLiteral("OpenKvr(") + kyScriptLog::quoted(p.path) + QStringLiteral(");")), 0);
    p.services.log = &log;

    QUndoStack stack;
    renameWithHostileNames(s, stack);
    kySrand(seed);
    const int floor = s.holes.size() * 2 / 3;
    // The scene after each step, with the number of statements logged by
    // then.
    QVector<QPair<int, QString>> steps_;
    steps_.append(qMakePair(int(p.services.statements.size()), sceneStateText(s, false)));
    for (int step = 0; step < steps; ++step) {
        randomStep(s, stack, floor);
        ASSERT_EQ(checkInvariants(s), "") << "step " << step;
        steps_.append(qMakePair(int(p.services.statements.size()), sceneStateText(s, false)));
    }
    p.services.log = nullptr;
    const QString edited = sceneStateText(s, false);
    const QStringList statements = p.services.statements;

    // The log's statements one by one on the project opened anew: the scene
    // after each step's statements is the scene the step left.
    std::unique_ptr<kyNetScene> replayed;
    kyPXTScriptManager manager;
    p.services.openForScript = [&](const QString& path) {
        replayed = openProject(path);
        p.services.setCurrentScene(replayed.get());
        manager.scene = replayed.get();
    };
    ASSERT_EQ(manager.evaluate(QStringLiteral("OpenKvr(") + kyScriptLog::quoted(p.path) + QStringLiteral(");"),
                               log.filePath()),
              QString());
    ASSERT_TRUE(replayed);
    int done = 0;
    for (int k = 0; k < steps_.size(); ++k) {
        for (; done < steps_.at(k).first; ++done)
            ASSERT_EQ(manager.evaluate(statements.at(done), log.filePath()).toStdString(), "")
                << "statement " << done << ": " << statements.at(done).left(600).toStdString();
        ASSERT_TRUE(sameSceneState(steps_.at(k).second, sceneStateText(*replayed, false)))
            << "after step " << k << ", statements " << (k > 0 ? steps_.at(k - 1).first : 0) << " to " << done
            << ":\n"
            << statements.mid(k > 0 ? steps_.at(k - 1).first : 0, done - (k > 0 ? steps_.at(k - 1).first : 0))
                   .join('\n')
                   .left(3000)
                   .toStdString();
    }

    // The whole log run by the script runner, its OpenKvr opening the
    // project anew.
    replayed.reset();
    kyDialogScript runner;
    prompts.queueAnswer(log.filePath());
    runner.onButtonOpen();
    ASSERT_EQ(runner.statements.size(), statements.size() + 2);
    runner.onButtonRun();
    EXPECT_EQ(runner.m_lineStatus->text().toStdString(), "Script executed successfully")
        << "row " << runner.currentStatement << ": "
        << runner.statements.value(runner.currentStatement).left(600).toStdString();
    ASSERT_TRUE(replayed);
    EXPECT_EQ(checkInvariants(*replayed), "");
    EXPECT_TRUE(sameSceneState(edited, sceneStateText(*replayed, false)));
    p.services.setCurrentScene(p.scene.get());
}

} // namespace

TEST(LogReplay, AnEditedProjectReplaysToTheSameScene)
{
    const QString tag = QStringLiteral("replay, \"quoted\" back\\slash \u00e9t\u00e9 \u043f\u0440\u043e\u0435\u043a\u0442");
    runReplay(tag, {QStringLiteral("--grid=13x7")}, 3, 400);
    runReplay(tag, {QStringLiteral("--plates=3"), QStringLiteral("--nets=2")}, 11, 300);
}

// The same clamp and probe loaded twice: the session deletes the second
// probe, and its statement, replayed on the project loaded the same way,
// deletes that probe and not the first (the order of the stage once came
// back different). A statement as stored logs hold it, without the
// position, still reads and deletes the first equal term.
TEST(LogReplay, TheDeleteOfTheSecondOfTwoEqualTermsReplaysOnThatTerm)
{
    OpenedProject p;
    ASSERT_TRUE(p.open(QStringLiteral("replay-equal"), {QStringLiteral("--grid=7x5")}));
    QuietPrompts prompts;
    const QString file = QFileInfo(p.path).path() + QStringLiteral("/clamp-probe.dat");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("numFixtures=2\r\n"
                  "type=PROBE\r\nname=Probe06\r\nnormal=0, 0, 1\r\npivotPosition=10, 10, 0\r\nnumParts=1\r\n"
                  "partIndex=0\r\nposStart=10, 10, 0\r\nposEnd=10, 10, 0\r\n"
                  "type=CLAMP\r\nname=Clamp07\r\nnormal=0, 0, 1\r\npivotPosition=20, 10, 0\r\nnumParts=1\r\n"
                  "partIndex=0\r\nposStart=20, 10, 0\r\nposEnd=20, 10, 0\r\nforce=0, 0, 50\r\n"
                  "thickness=1\r\n");
    }
    auto loadTwice = [&](kyNetScene& s) {
        ASSERT_TRUE(s.readInstalledFixtures(file));
        ASSERT_TRUE(s.readInstalledFixtures(file));
    };
    loadTwice(*p.scene);
    const int n = p.scene->stageTermCount();
    ASSERT_EQ(p.scene->stageTermAt(n - 2)->name, QStringLiteral("Probe06"));
    QUndoStack stack;
    stack.push(new kyCommandDelFixture(p.scene->stageTermAt(n - 2)));
    ASSERT_EQ(p.services.statements.size(), 1);
    const QString statement = p.services.statements.first();
    const QString edited = sceneStateText(*p.scene, false);

    std::unique_ptr<kyNetScene> replayed = openProject(p.path);
    ASSERT_TRUE(replayed);
    loadTwice(*replayed);
    const QString loaded = sceneStateText(*replayed, false);
    p.services.setCurrentScene(replayed.get());
    kyPXTScriptManager manager;
    manager.scene = replayed.get();
    ASSERT_EQ(manager.evaluate(statement, QString()).toStdString(), "");
    EXPECT_TRUE(sameSceneState(edited, sceneStateText(*replayed, false)));

    // Without the position (the form of stored logs): the first probe goes.
    const QString stored = statement.left(statement.lastIndexOf(QLatin1Char(','))) + QStringLiteral(");");
    std::unique_ptr<kyNetScene> old = openProject(p.path);
    ASSERT_TRUE(old);
    loadTwice(*old);
    p.services.setCurrentScene(old.get());
    manager.scene = old.get();
    ASSERT_EQ(manager.evaluate(stored, QString()).toStdString(), "");
    ASSERT_EQ(old->stageTermCount(), n - 1);
    EXPECT_EQ(old->stageTermAt(n - 4)->name, QStringLiteral("Clamp07"));
    EXPECT_EQ(old->stageTermAt(n - 3)->name, QStringLiteral("Probe06"));
    EXPECT_NE(sceneStateText(*old, false), edited);
    EXPECT_NE(loaded, edited);
    manager.scene = nullptr;
    p.services.setCurrentScene(p.scene.get());
}

// A script file that is a named pipe or a device: the runner refuses it at
// once with a warning and keeps the script it had (the open of a pipe once
// waited for a writer).
TEST(LogReplay, TheRunnerRefusesAPipeOrADeviceAndKeepsItsScript)
{
    const QString dir = freshDir(QStringLiteral("script-hostile"));
    const QString good = dir + QStringLiteral("/good.js");
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("var a = 1;\nvar b = 2;\n");
    f.close();
    const QString pipe = dir + QStringLiteral("/pipe.js");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = dir + QStringLiteral("/zero.js");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    QuietPrompts prompts;
    kyDialogScript runner;
    prompts.queueAnswer(good);
    runner.onButtonOpen();
    ASSERT_EQ(runner.statements.size(), 2);
    for (const QString& path : {pipe, zero}) {
        SCOPED_TRACE(path.toStdString());
        const int before = prompts.messages;
        prompts.queueAnswer(path);
        runner.onButtonOpen();
        EXPECT_EQ(prompts.messages, before + 1);
        EXPECT_EQ(runner.statements.size(), 2);
        EXPECT_EQ(runner.scriptFileName, good);
    }
}

// The long run (CTest entry "scripting_slow", label slow).
TEST(LogReplaySlow, LongSessionsReplay)
{
    unsigned seed = 200;
    for (const QStringList& args : {QStringList({QStringLiteral("--grid=17x9")}),
                                    QStringList({QStringLiteral("--plates=3"), QStringLiteral("--nets=2")})})
        for (int k = 0; k < 2; ++k)
            runReplay(QStringLiteral("replay-slow"), args, seed++, 3000);
}

#endif // KYLN_HAVE_PROJGEN
