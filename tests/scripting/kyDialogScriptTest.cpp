// The script runner driven by its buttons: the button states after each
// action, the status texts, the rows and the statements kept together, and
// a picture of the form (written when KYLN_PICTURE_DIR names a folder).

#include "kyRandomEdits.h"
#include "kyTestEnv.h"

#include "commands/kyCommandDelAllFixtures.h"
#include "common/kySessionLog.h"
#include "scripting/kyDialogScript.h"
#include "scripting/kyPXTScriptManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QScriptEngine>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QWindow>

#include <gtest/gtest.h>

#ifdef KYLN_HAVE_PROJGEN
#include "kyOpenedProject.h"
#include "kySceneInvariants.h"
#endif

#include <algorithm>

using namespace kytest;

namespace {

// Restart, Go, Step, Continue, Run: 1 on, 0 off.
QString buttons(const kyDialogScript& d)
{
    QString out;
    for (const QPushButton* b :
         {d.m_buttonRestart, d.m_buttonGo, d.m_buttonStep, d.m_buttonContinue, d.m_buttonRun})
        out += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

QString writeScript(const QString& name, const QByteArray& text)
{
    const QString path = freshDir(QStringLiteral("runner")) + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

struct RunnerTest : public ::testing::Test
{
    kyPXTScriptManager manager;
    QuietPrompts prompts;
    kyDialogScript dialog;

    void SetUp() override { dialog.show(); }
    void press(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    void open(const QString& path)
    {
        prompts.queueAnswer(path);
        press(dialog.m_buttonOpen);
    }
    QString status() const { return dialog.m_lineStatus->text(); }
    int value(const char* variable) { return manager.scriptEngine->evaluate(QString::fromLatin1(variable)).toInt32(); }
};

// Six statements: a comment, a declaration, three calls (whose value is
// undefined: a number would be a result code) and a line of blanks; the
// empty lines between them are dropped.
const QByteArray cleanScript = "// Log was created at 2020_07_08 14_05_09\r\n"
                               "var a = 0; function add(n) { a = a + n; }\r\n\r\n"
                               "add(1);\n"
                               "add(10);\r"
                               "add(100);\r\n"
                               "   \r\n";

} // namespace

TEST_F(RunnerTest, ButtonStatesFollowEveryAction)
{
    EXPECT_EQ(buttons(dialog), "00000");
    EXPECT_EQ(status(), "Press Open button");
    EXPECT_EQ(dialog.windowTitle(), "Script");
    EXPECT_EQ(dialog.size(), QSize(348, 516));

    const QString path = writeScript(QStringLiteral("clean.js"), cleanScript);
    open(path);
    EXPECT_EQ(dialog.m_listScript->count(), 6);
    EXPECT_EQ(dialog.statements.size(), 6);
    EXPECT_EQ(dialog.statements.at(5), "   ");
    EXPECT_EQ(dialog.m_lineFileName->text(), path);
    EXPECT_EQ(buttons(dialog), "00111");
    EXPECT_EQ(status(), "Now you can Run or Debug (step by step) script");
    EXPECT_EQ(dialog.currentStatement, 0);

    // A row at or above the current statement keeps Go off; one below turns
    // it on, and Go runs up to it.
    dialog.m_listScript->setCurrentRow(0);
    EXPECT_EQ(buttons(dialog), "00111");
    dialog.m_listScript->setCurrentRow(3);
    EXPECT_EQ(buttons(dialog), "01111");
    press(dialog.m_buttonGo);
    EXPECT_EQ(value("a"), 1);
    EXPECT_EQ(dialog.currentStatement, 3);
    EXPECT_EQ(status(), "Script executed successfully");
    EXPECT_EQ(buttons(dialog), "10110");
    EXPECT_EQ(dialog.breakpointRow, -1);

    // A step moves the list's row (the breakpoint) along: Go stays off.
    press(dialog.m_buttonStep);
    EXPECT_EQ(value("a"), 11);
    EXPECT_EQ(status(), "You can continue debug by line");
    EXPECT_EQ(dialog.currentStatement, 4);
    EXPECT_EQ(dialog.m_listScript->currentRow(), 4);
    EXPECT_EQ(buttons(dialog), "10110");
    dialog.m_listScript->setCurrentRow(5);
    EXPECT_EQ(buttons(dialog), "11110");

    // Continue runs to the end.
    press(dialog.m_buttonContinue);
    EXPECT_EQ(value("a"), 111);
    EXPECT_EQ(status(), "Script executed successfully");
    EXPECT_EQ(dialog.currentStatement, -1);
    EXPECT_EQ(buttons(dialog), "10000");

    // Restart, then Run: the script runs again on what the first run left.
    press(dialog.m_buttonRestart);
    EXPECT_EQ(buttons(dialog), "00111");
    EXPECT_EQ(dialog.currentStatement, 0);
    press(dialog.m_buttonRun);
    EXPECT_EQ(value("a"), 111);
    EXPECT_EQ(buttons(dialog), "10000");

    // Step to the end.
    press(dialog.m_buttonRestart);
    for (int i = 0; i < 5; ++i)
        press(dialog.m_buttonStep);
    EXPECT_EQ(buttons(dialog), "10110");
    press(dialog.m_buttonStep);
    EXPECT_EQ(status(), "Script executed successfully");
    EXPECT_EQ(buttons(dialog), "10000");
    EXPECT_EQ(dialog.m_listScript->currentRow(), -1);
}

TEST_F(RunnerTest, AFailingStatementStopsTheRunOnItsRow)
{
    const QString path = writeScript(QStringLiteral("failing.js"),
                                     "var b = 1;\n'stopped here';\nvar c = 2;\nDeleteFFE();\nNoSuch(1);\n");
    open(path);
    // Run stops at the string, which the status line shows.
    press(dialog.m_buttonRun);
    EXPECT_EQ(status(), "stopped here");
    EXPECT_EQ(dialog.currentStatement, 1);
    EXPECT_TRUE(dialog.stoppedOnError);
    EXPECT_EQ(buttons(dialog), "10000");
    dialog.m_listScript->setCurrentRow(4);
    EXPECT_EQ(buttons(dialog), "10000");
    EXPECT_EQ(value("b"), 1);

    // Step into a native's result code, and into a call of nothing.
    press(dialog.m_buttonRestart);
    dialog.currentStatement = 3;
    press(dialog.m_buttonStep);
    EXPECT_EQ(status(), "Command arguments count is invalid");
    EXPECT_EQ(buttons(dialog), "10000");
    EXPECT_EQ(dialog.currentStatement, 3);
    press(dialog.m_buttonRestart);
    dialog.currentStatement = 4;
    press(dialog.m_buttonStep);
    EXPECT_EQ(status(), "Syntax error: file = " + path + ", line number = 1");
}

// The status texts are shown whole: the status area wraps them and is tall
// enough for every status the runner writes, the error texts included.
TEST_F(RunnerTest, StatusTextsAreShownWhole)
{
    const QString path = writeScript(QStringLiteral("wrapped.js"), "NoSuch(1);\n");
    open(path);
    press(dialog.m_buttonStep);
    EXPECT_EQ(status(), "Syntax error: file = " + path + ", line number = 1");
    EXPECT_TRUE(dialog.m_lineStatus->wordWrap());
    for (const char* text : {"Now you can Run or Debug (step by step) script", "You can continue debug by line",
                             "Destination scene for term is invalid(nullptr)",
                             "Syntax error: file = /home/user/scripts/wing_box.js, line number = 12"}) {
        SCOPED_TRACE(text);
        dialog.m_lineStatus->setText(QString::fromLatin1(text));
        const QRect room = dialog.m_lineStatus->contentsRect().adjusted(3, 3, -3, -3);
        const QRect needed = dialog.m_lineStatus->fontMetrics().boundingRect(
            room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(text));
        EXPECT_LE(needed.width(), room.width());
        EXPECT_LE(needed.height(), room.height());
    }
}

TEST_F(RunnerTest, RowsAndStatementsStayTogether)
{
    const QString path = writeScript(QStringLiteral("kept.js"), cleanScript);
    open(path);
    press(dialog.m_buttonStep);
    const QString before = buttons(dialog);
    // A cancelled Open, and a file that cannot be read, keep the script.
    prompts.queueAnswer(QVariant());
    press(dialog.m_buttonOpen);
    open(path + QStringLiteral(".missing"));
    EXPECT_EQ(dialog.m_listScript->count(), 6);
    EXPECT_EQ(dialog.statements.size(), 6);
    EXPECT_EQ(dialog.currentStatement, 1);
    EXPECT_EQ(buttons(dialog), before);
    EXPECT_EQ(dialog.scriptFileName, path);
    press(dialog.m_buttonContinue);
    EXPECT_EQ(status(), "Script executed successfully");

    // A file without a statement leaves nothing to run.
    open(writeScript(QStringLiteral("empty.js"), "\r\n\n\r"));
    EXPECT_EQ(dialog.m_listScript->count(), 0);
    EXPECT_EQ(buttons(dialog), "00000");
    dialog.onButtonStep();
    dialog.onButtonContinue();
    EXPECT_EQ(dialog.m_listScript->count(), 0);
}

// A statement that never returns is ended by Stop, or by a window closed,
// while the window answers: a timer fires during the run, a click elsewhere
// is dropped and the window asked to close stays. The run stops at that
// row, as at an error; what ran before it stays done.
TEST_F(RunnerTest, StopEndsAStatementThatNeverReturns)
{
    enum Ender { StopButton, WindowClosed };
    for (Ender ender : {StopButton, WindowClosed}) {
        SCOPED_TRACE(ender);
        open(writeScript(QStringLiteral("forever.js"), "var n = 0; var after = 0;\nwhile (true) { n++; }\nafter = 1;\n"));
        QPushButton other(QStringLiteral("Other"));
        other.show();
        int otherClicks = 0;
        QObject::connect(&other, &QPushButton::clicked, [&] { ++otherClicks; });
        bool fired = false;
        QTimer::singleShot(300, [&] {
            fired = true;
            EXPECT_TRUE(dialog.m_buttonStop->isEnabled());
            EXPECT_FALSE(dialog.m_buttonRun->isEnabled());
            QTest::mouseClick(&other, Qt::LeftButton);
            if (ender == StopButton)
                QTest::mouseClick(dialog.m_buttonStop, Qt::LeftButton);
            else
                EXPECT_FALSE(other.close());
        });
        QElapsedTimer clock;
        clock.start();
        press(dialog.m_buttonRun);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(fired);
        EXPECT_EQ(otherClicks, 0);
        EXPECT_TRUE(other.isVisible());
        EXPECT_EQ(status(), "Script stopped");
        EXPECT_EQ(dialog.currentStatement, 1);
        EXPECT_EQ(buttons(dialog), "10000");
        EXPECT_FALSE(dialog.m_buttonStop->isEnabled());
        EXPECT_GT(value("n"), 0);
        EXPECT_EQ(value("after"), 0);
        // Input goes where it goes again.
        QTest::mouseClick(&other, Qt::LeftButton);
        EXPECT_EQ(otherClicks, 1);
    }
}

// Stop clicked as the window system delivers a click (to the window first,
// which passes it to the button) ends a counting loop, also while the
// pointer moves over the form.
TEST_F(RunnerTest, StopClickedThroughTheWindowEndsALoop)
{
    open(writeScript(QStringLiteral("counting.js"), "var k = 0;\nfor (var i = 0; i < 2000000000; i++) { }\nk = 1, undefined;\n"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kytest::eventWaitMs));
    QWindow* window = dialog.windowHandle();
    ASSERT_NE(window, nullptr);
    bool fired = false;
    QTimer::singleShot(300, [&] {
        fired = true;
        const QPoint at = dialog.m_buttonStop->mapTo(&dialog, dialog.m_buttonStop->rect().center());
        QTest::mouseMove(window, at);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
    });
    QElapsedTimer clock;
    clock.start();
    press(dialog.m_buttonRun);
    EXPECT_TRUE(fired);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(status(), "Script stopped");
    EXPECT_EQ(dialog.currentStatement, 1);
    EXPECT_EQ(value("k"), 0);
}

// A loop whose every turn spends its time in the engine's own functions
// (an array joined, concatenated or turned into text) keeps the window
// answering: the events come in every few turns, not every thousand, and
// Stop, clicked from one of them, ends the loop. The turns between two
// events are counted by the script itself; the engine's own check alone
// lets hundreds pass.
TEST_F(RunnerTest, StopEndsALoopOfEngineFunctions)
{
    const QByteArray loops[] = {"var n = 0;\nwhile (true) { n++; new Array(200000).join(\"x\"); }\n",
                                "var n = 0;\nwhile (true) { n++; [].concat(new Array(400000)); }\n",
                                "var n = 0;\nfor (;;) { n++; JSON.stringify(new Array(100000)); }\n"};
    for (const QByteArray& loop : loops) {
        SCOPED_TRACE(loop.constData());
        open(writeScript(QStringLiteral("engineloop.js"), loop));
        QVector<int> turns; // n at each event
        QTimer events;
        events.setInterval(0);
        QObject::connect(&events, &QTimer::timeout, [&] {
            if (!dialog.m_buttonStop->isEnabled())
                return;
            turns.append(manager.scriptEngine->globalObject().property(QStringLiteral("n")).toInt32());
            if (turns.size() == 6)
                QTest::mouseClick(dialog.m_buttonStop, Qt::LeftButton);
        });
        events.start();
        press(dialog.m_buttonRun);
        events.stop();
        EXPECT_EQ(status(), "Script stopped");
        EXPECT_EQ(dialog.currentStatement, 1);
        ASSERT_GE(turns.size(), 6);
        int widest = turns.first();
        QString seen = QString::number(turns.first());
        for (int i = 1; i < turns.size(); ++i) {
            widest = std::max(widest, turns.at(i) - turns.at(i - 1));
            seen += QLatin1Char(' ') + QString::number(turns.at(i));
        }
        EXPECT_LT(widest, 150) << "turns at the events: " << seen.toStdString();
        EXPECT_LE(value("n") - turns.last(), 2) << "the loop went on after Stop";
    }
}

// A program that catches its own errors takes the engine's abort in its
// catch like any other exception. Stop ends it all the same: the request
// holds until the program has ended, so neither a catch nor a finally that
// swallows it, nor a loop inside the catch, runs on. Stop is clicked from
// an event once the loop has turned a few times; the turns after it are
// counted by the script. The time-out is set far out, only as a guard
// against a loop that Stop missed (the status then names the time-out).
TEST_F(RunnerTest, StopEndsALoopThatCatchesItsOwnErrors)
{
    dialog.m_spinTimeout->setValue(600);
    const QByteArray loops[] = {
        // Each turn overflows the stack and catches the error.
        "var n = 0; function g(k) { return g(k + 1) + 1; }\n"
        "while (true) { try { g(0); } catch (e) { } n++; }\n",
        "var n = 0;\nwhile (true) { try { for (var i = 0; i < 100000; i++) { } } catch (e) { } n++; }\n",
        // A finally that continues swallows whatever was thrown.
        "var n = 0;\nwhile (true) { try { for (var i = 0; i < 100000; i++) { } } finally { n++; continue; } }\n",
        // The catch itself loops on.
        "var n = 0;\ntry { while (true) { n++; } } catch (e) { while (true) { n++; } }\n",
    };
    for (const QByteArray& loop : loops) {
        SCOPED_TRACE(loop.constData());
        open(writeScript(QStringLiteral("catching.js"), loop));
        int events = 0;
        int atStop = -1;
        QTimer ticks;
        ticks.setInterval(0);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            if (!dialog.m_buttonStop->isEnabled() || atStop >= 0)
                return;
            const int n = manager.scriptEngine->globalObject().property(QStringLiteral("n")).toInt32();
            if (++events >= 3 && n >= 3) {
                atStop = n;
                QTest::mouseClick(dialog.m_buttonStop, Qt::LeftButton);
            }
        });
        ticks.start();
        press(dialog.m_buttonRun);
        ticks.stop();
        ASSERT_GE(atStop, 3) << "Stop was never clicked";
        EXPECT_EQ(status(), "Script stopped");
        EXPECT_EQ(dialog.currentStatement, 1);
        EXPECT_EQ(buttons(dialog), "10000");
        EXPECT_LE(value("n") - atStop, 1) << "the loop went on after Stop";
    }
    // The statements after it run again, and a later run is not stopped by
    // the earlier request.
    open(writeScript(QStringLiteral("after.js"), cleanScript));
    press(dialog.m_buttonRun);
    EXPECT_EQ(status(), "Script executed successfully");
    EXPECT_EQ(value("a"), 111);
    appSettings()->remove(QString::fromLatin1(kyDialogScript::timeoutKey));
}

// The time-out (a setting, kept) ends a statement that runs longer, also a
// loop of the engine's own functions; a string doubled
// in a loop ends too, by the time-out or by the engine's refusal, and the
// program goes on.
TEST_F(RunnerTest, TheTimeOutEndsARunawayStatement)
{
    dialog.m_spinTimeout->setValue(1);
    EXPECT_EQ(appSettings()->value(QString::fromLatin1(kyDialogScript::timeoutKey)).toInt(), 1);
    {
        kyDialogScript again;
        EXPECT_EQ(again.m_spinTimeout->value(), 1);
    }
    const QByteArray scripts[] = {"while (true) {}\n", "var s = 'x'; while (true) { s = s + s; }\n",
                                  "while (true) new Array(100000).join(\"x\");\n"};
    for (const QByteArray& script : scripts) {
        SCOPED_TRACE(script.constData());
        open(writeScript(QStringLiteral("runaway.js"), script));
        QElapsedTimer clock;
        clock.start();
        press(dialog.m_buttonRun);
        const qint64 ms = clock.elapsed();
        EXPECT_LT(ms, 15000);
        EXPECT_NE(status(), "Script executed successfully");
        EXPECT_EQ(buttons(dialog), "10000");
        if (status().startsWith(QLatin1String("Script stopped"))) {
            EXPECT_EQ(status(), "Script stopped: it ran longer than its time-out of 1 s");
            EXPECT_GE(ms, 900);
        }
    }
    // The statements after it run again.
    open(writeScript(QStringLiteral("after.js"), cleanScript));
    press(dialog.m_buttonRun);
    EXPECT_EQ(status(), "Script executed successfully");
    appSettings()->remove(QString::fromLatin1(kyDialogScript::timeoutKey));
}

#ifdef KYLN_HAVE_PROJGEN
// The time-out ends a loop that spends its turns in the program's own
// script functions as it ends one of script code: the loop that deletes and
// restores every fixture of the stage, and the one that deletes them and
// then calls the restoring function without its argument. The time spent in
// the functions counts; the scene holds together after the stop.
TEST_F(RunnerTest, TheTimeOutEndsALoopOfTheProgramsFunctions)
{
    OpenedProject p;
    ASSERT_TRUE(p.open(QStringLiteral("runner-natives"), {QStringLiteral("--grid=13x7")}));
    manager.scene = p.scene.get();
    const int fixtures = p.scene->stageTermCount();
    ASSERT_GT(fixtures, 0);
    {
        QUndoStack stack;
        stack.push(new kyCommandDelAllFixtures);
        stack.undo();
    }
    ASSERT_EQ(p.services.statements.size(), 2);
    const QByteArray restore = p.services.statements.at(1).trimmed().toUtf8();
    p.services.statements.clear();
    dialog.m_spinTimeout->setValue(1);
    const QByteArray scripts[] = {"var n = 0;\nwhile (true) { n++; DeleteAllFixtures(); " + restore + " }\n",
                                  "var n = 0;\nwhile (true) { n++; DeleteAllFixtures(); RestoreAllFixtures(); }\n"};
    for (const QByteArray& script : scripts) {
        SCOPED_TRACE(script.left(80).constData());
        open(writeScript(QStringLiteral("natives.js"), script));
        // Should the time-out miss the loop, Stop ends it (and the test fails
        // on the status) rather than the loop running for ever.
        QTimer backstop;
        backstop.setSingleShot(true);
        QObject::connect(&backstop, &QTimer::timeout, [&] { QTest::mouseClick(dialog.m_buttonStop, Qt::LeftButton); });
        backstop.start(30000);
        QElapsedTimer clock;
        clock.start();
        press(dialog.m_buttonRun);
        const qint64 ms = clock.elapsed();
        EXPECT_LT(ms, 15000);
        EXPECT_GE(ms, 900);
        EXPECT_EQ(status(), "Script stopped: it ran longer than its time-out of 1 s");
        EXPECT_EQ(dialog.currentStatement, 1);
        EXPECT_EQ(buttons(dialog), "10000");
        EXPECT_GT(value("n"), 1);
        EXPECT_EQ(checkInvariants(*p.scene), "");
        // Only the declaration before the loop went to the log.
        EXPECT_EQ(p.services.statements, QStringList({QStringLiteral("var n = 0;")}));
        p.services.statements.clear();
    }
    // The statements after it run again.
    open(writeScript(QStringLiteral("after.js"), cleanScript));
    press(dialog.m_buttonRun);
    EXPECT_EQ(status(), "Script executed successfully");
    manager.scene = nullptr;
    appSettings()->remove(QString::fromLatin1(kyDialogScript::timeoutKey));
}
#endif

TEST_F(RunnerTest, PictureOfTheForm)
{
    const QByteArray folder = qgetenv("KYLN_PICTURE_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "KYLN_PICTURE_DIR not set";
    open(writeScript(QStringLiteral("picture.js"), cleanScript + "DeleteFFE();\nadd(1000);\n"));
    press(dialog.m_buttonStep);
    press(dialog.m_buttonStep);
    dialog.m_listScript->setCurrentRow(5);
    press(dialog.m_buttonGo);
    press(dialog.m_buttonContinue);
    EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/script_runner.png")));
    // And while a runaway loop of engine functions runs: Stop on, the rest
    // off; on a real screen the picture is what the window system shows, so
    // it shows the window repainted while the loop runs. Then after Stop.
    open(writeScript(QStringLiteral("running.js"), "while (true) new Array(100000).join(\"x\");\n"));
    auto picture = [&](const QString& name) {
        const bool screen = QGuiApplication::platformName() != QLatin1String("offscreen") && dialog.screen();
        const QPixmap shot = screen ? dialog.screen()->grabWindow(dialog.winId()) : dialog.grab();
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name));
    };
    QTimer::singleShot(600, [&] {
        picture(QStringLiteral("script_runner_running.png"));
        dialog.onButtonStop();
    });
    press(dialog.m_buttonRun);
    EXPECT_EQ(status(), "Script stopped");
    dialog.repaint();
    QCoreApplication::processEvents();
    picture(QStringLiteral("script_runner_stopped.png"));
}
