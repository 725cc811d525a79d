// A verification of a gap cloud run again over the folder of a first run to
// its end, and ended by the user at a moment of the run: Escape pressed on
// the progress window (through the window system, so that it goes where the
// keyboard's focus is), its Stop clicked, or the main window closed (its
// close question answered with Close). The run is started inside the
// application's event loop, as the desktop program runs its actions, so
// that a close ends that loop as it ends the program. After each run the
// program is still there, the project and the cloud are as they were, the
// reports hold what the end of the run says, that end is said once and the
// session log holds it.
//
// KYLN_VERIFY_LOOPS sets the number of runs (default 3: one of each kind);
// KYLN_VERIFY_SEED the seed of the moments (0.05 s to 1.5 s after the start,
// spread over the range; they only make the runs reach different states,
// the verdict never rests on them). With KYLN_SHOTS set, the progress window
// and the final box are pictured there.

#include "kyGeneratedWindow.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "common/kyLongRun.h"
#include "common/kyRandom.h"
#include "common/kySessionLog.h"
#include "dialogs/kyRunProgressWindow.h"
#include "view3d/kyGlWidget.h"
#include "dialogs/kyWinDialogGenerateGap.h"
#include "workspace/kyLeftToolBar.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

enum Kind { EscapeKey, StopButton, CloseWindow };

const char* kindName(int kind)
{
    static const char* const names[] = {"Escape", "Stop", "close"};
    return names[kind];
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// The files of a folder (not below it) with a digest of their bytes.
QMap<QString, QByteArray> filesWithDigests(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        out.insert(name, QCryptographicHash::hash(readFile(folder + QLatin1Char('/') + name), QCryptographicHash::Sha1));
    return out;
}

// Every file of the project's folder except the reports' folder and the
// calculation's scratch files.
QMap<QString, QString> projectState(const QString& dir)
{
    QMap<QString, QString> state = folderState(dir);
    for (auto it = state.begin(); it != state.end();)
        it = it.key().startsWith(QStringLiteral("gaps_TEST/")) || it.key().startsWith(QStringLiteral("calc_tmp/"))
                 ? state.erase(it)
                 : std::next(it);
    return state;
}

int rowsOf(const QString& file, const QString& word)
{
    return QString::fromLatin1(readFile(file)).count(word);
}

// What the user did at the moment, and what was there to do it to.
struct Interruption {
    int kind = EscapeKey;
    bool done = false;        // the moment came while the action ran
    bool runWindow = false;   // a progress window was shown then
    bool toRunWindow = false; // Escape: the keyboard's focus was in it
    bool closeAsked = false;  // close: the question was asked
    bool closed = false;      // close: the main window went
    int percent = -1;
};

// The main window closed by a test must not end the application's later
// loops: the quit that the last window's close posts is not made, and none
// is left behind for the tests that follow.
struct NoQuitOnLastWindowClosed {
    NoQuitOnLastWindowClosed() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    ~NoQuitOnLastWindowClosed()
    {
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::Quit);
        QGuiApplication::setQuitOnLastWindowClosed(was);
    }
    const bool was = QGuiApplication::quitOnLastWindowClosed();
};

} // namespace

TEST(VerifyInterruptsGl, SecondRunOverTheFirstsFolderEndsCleanlyWhateverEndsIt)
{
    const NoQuitOnLastWindowClosed noQuit;
    const int loops = envInt("KYLN_VERIFY_LOOPS", 3);
    const unsigned seed = unsigned(envInt("KYLN_VERIFY_SEED", 71));
    const QString shots = qEnvironmentVariable("KYLN_SHOTS");

    GeneratedWindow w(QStringLiteral("verifyloop"),
                      {QStringLiteral("--grid=12x9"), QStringLiteral("--nets=2"), QStringLiteral("--seed=%1").arg(seed)});
    ASSERT_TRUE(w.scene());
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, kytest::eventWaitMs));

    // The cloud of 200 members, from the random gap generator.
    QString cloud;
    {
        kyWinDialogGenerateGap dialog(w.window);
        dialog.m_chkCloudGaps->setChecked(true);
        dialog.m_spinNumTestsGap->setValue(200);
        dialog.m_buttonBox->button(QDialogButtonBox::Apply)->click();
        ASSERT_EQ(dialog.lastOutcome().written, 200) << qPrintable(w.transcript());
        cloud = dialog.lastOutcome().folder;
    }
    // The members with their text twins and the cloud's record.
    const QMap<QString, QByteArray> members = filesWithDigests(cloud);
    ASSERT_EQ(QDir(cloud).entryList({QStringLiteral("*.bin")}, QDir::Files).size(), 200);
    const QString test = w.dir + QStringLiteral("/gaps_TEST/");
    const QString info = test + QStringLiteral("__verify_INFO.txt");
    const QString nodes = cloud + QStringLiteral("/Verify in nodes");
    const QString shownCloud = QStringLiteral("gaps_TEST/") + QFileInfo(cloud).fileName() + QLatin1Char('/');

    // Runs the verification over the cloud inside the application's event
    // loop; `during` is called at the moment (when it comes while the action
    // runs).
    auto verify = [&](int momentMs, const std::function<void()>& during) {
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(cloud);
        QTimer moment;
        moment.setSingleShot(true);
        moment.setInterval(momentMs);
        QObject::connect(&moment, &QTimer::timeout, during);
        QTimer::singleShot(0, [&] {
            moment.start();
            w.window->getVertToolBar()->onActionVerifyGapArrange();
            moment.stop();
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
    };

    // The first run, to the end.
    verify(0, [] {});
    const QString first = w.transcript();
    ASSERT_TRUE(first.contains(QStringLiteral("Verification: %1 verified: 200 gap files with 1 fastener set.").arg(shownCloud)))
        << qPrintable(first);
    ASSERT_EQ(QDir(nodes).entryList(QDir::Files).size(), 7);
    const QMap<QString, QString> project = projectState(w.dir);

    kySrand(seed);
    int counts[3] = {0, 0, 0}, stopped = 0, whole = 0, late = 0;
    for (int i = 0; i < loops; ++i) {
        SCOPED_TRACE(i);
        const int kind = i % 3;
        // Spread over the range: run i takes its place in its tenth of it,
        // tenths taken in turn.
        const double fraction = ((i * 7) % 10 + kyRand() / 32768.0) / 10.0;
        const int momentMs = int(50 + 1450 * fraction);
        if (!w.window->isVisible()) {
            w.window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, kytest::eventWaitMs));
        }
        const int rowsBefore = rowsOf(info, QStringLiteral(".bin"));
        const int nodeFilesBefore = QDir(nodes).entryList(QDir::Files).size();
        const QString logBefore = QString::fromLatin1(readFile(sessionLog.getFilePath()));

        Interruption act;
        act.kind = kind;
        verify(momentMs, [&] {
            act.done = true;
            QPointer<kyRunProgressWindow> run = w.window->runWindow();
            act.runWindow = run && run->isVisible();
            act.percent = run ? run->bar()->value() : -1;
            if (act.runWindow && !shots.isEmpty() && i < 3)
                run->grab().save(shots + QStringLiteral("/verifyInterrupt%1.png").arg(kindName(kind)));
            switch (kind) {
            case EscapeKey: {
                // The key goes where the keyboard's focus is, as a key press
                // of the user's does.
                QWindow* focus = QGuiApplication::focusWindow();
                act.toRunWindow = run && focus && focus == run->windowHandle();
                if (QWindow* target = focus ? focus : (run ? run->windowHandle() : nullptr))
                    QTest::keyClick(target, Qt::Key_Escape);
                break;
            }
            case StopButton:
                if (act.runWindow)
                    QTest::mouseClick(run->stopButton(), Qt::LeftButton);
                break;
            case CloseWindow:
                unattendedPrompts().clearAnswers();
                unattendedPrompts().queueAnswer(int(kyPromptService::Close));
                w.window->close();
                act.closeAsked = unattendedPrompts().pendingAnswers() == 0;
                act.closed = !w.window->isVisible();
                unattendedPrompts().clearAnswers();
                break;
            }
        });
        ++counts[kind];
        if (!act.done)
            ++late;

        // One end of the run, said once.
        const QStringList said = unattendedPrompts().transcript().filter(QRegularExpression(QStringLiteral("^Verification: ")));
        ASSERT_EQ(said.size(), 1) << kindName(kind) << " at " << momentMs << " ms\n" << qPrintable(w.transcript());
        const QString end = said.first().mid(QStringLiteral("Verification: ").size());
        EXPECT_EQ(w.window->runWindow(), nullptr);
        EXPECT_EQ(kyLongRun::current(), nullptr);

        const int rows = rowsOf(info, QStringLiteral(".bin")) - rowsBefore;
        const int nodeFiles = QDir(nodes).entryList(QDir::Files).size() - nodeFilesBefore;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^%1: (\\d+) of 200 gap files verified with 1 fastener set; stopped "
                                              "after (\\d+) of 200 calculations\\.\nReports written:\n")
                                   .arg(QRegularExpression::escape(shownCloud)))
                .match(end);
        if (m.hasMatch()) {
            ++stopped;
            // A stop is the user's: Escape, Stop, or the close.
            EXPECT_TRUE(act.done);
            EXPECT_EQ(m.captured(1), m.captured(2));
            EXPECT_EQ(m.captured(1).toInt(), rows) << qPrintable(end);
            EXPECT_LT(rows, 200);
            EXPECT_EQ(nodeFiles, 0) << "a stopped run writes no node statistics";
            // and names only the reports it wrote.
            EXPECT_TRUE(end.contains(QStringLiteral("Reports written:\ngaps_TEST/__verify_INFO.txt\n"
                                                    "gaps_TEST/__verify_TABLE.txt\n")))
                << qPrintable(end);
            EXPECT_FALSE(end.contains(QStringLiteral("results_data.txt"))) << qPrintable(end);
            EXPECT_FALSE(end.contains(QStringLiteral("Verify in nodes"))) << qPrintable(end);
        } else {
            ++whole;
            EXPECT_TRUE(end.startsWith(QStringLiteral("%1 verified: 200 gap files with 1 fastener set.").arg(shownCloud)))
                << qPrintable(end);
            EXPECT_EQ(rows, 200);
            EXPECT_EQ(nodeFiles, 7);
            EXPECT_TRUE(end.contains(QStringLiteral("gaps_TEST/Verify_results/results_data.txt\n%1Verify in nodes/")
                                         .arg(shownCloud)))
                << qPrintable(end);
            // Nothing ended it: the moment came after the run, or found no
            // progress window to press in, or a close the user took back.
            const bool runAtTheMoment = act.done && act.runWindow;
            if (kind == StopButton || (kind == EscapeKey && act.toRunWindow) || (kind == CloseWindow && act.closed)) {
                EXPECT_FALSE(runAtTheMoment) << kindName(kind) << " at " << momentMs << " ms (" << act.percent
                                             << "%) did not stop the run";
            }
        }
        // The session log has the end of the run.
        const QString log = QString::fromLatin1(readFile(sessionLog.getFilePath())).mid(logBefore.size());
        EXPECT_TRUE(log.contains(QStringLiteral("[information] Verification: ") + end.left(40))) << qPrintable(log);
        if (kind == CloseWindow && act.closed) {
            EXPECT_TRUE(log.contains(QStringLiteral("Main window closed; the run in progress stops after the step in "
                                                    "hand")))
                << qPrintable(log);
        }

        // The project and the cloud are as they were; no temporary is left.
        const QMap<QString, QString> now = projectState(w.dir);
        for (const QString& f : now.keys() + project.keys())
            EXPECT_EQ(now.value(f), project.value(f)) << "project file changed: " << qPrintable(f);
        EXPECT_EQ(filesWithDigests(cloud), members);
        const QRegularExpression statistics(QStringLiteral("^Ver\\d+ .* numFE=\\d+\\.bin$"));
        for (const QString& f : QDir(nodes).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(statistics.match(f).hasMatch()) << "left in the node statistics: " << qPrintable(f);
        std::printf("run %d: %s at %d ms: %s%s, %d rows\n", i, kindName(kind), momentMs,
                    act.done ? (act.runWindow ? "progress window shown" : "no progress window") : "after the run",
                    kind == EscapeKey && act.done ? (act.toRunWindow ? " (focus in it)" : " (focus elsewhere)") : "",
                    rows);
        std::fflush(stdout);
        if (i < 3)
            w.pictureBox(QStringLiteral("Verification"), QStringLiteral("verifyInterruptEnd%1").arg(kindName(kind)));
        if (HasFatalFailure())
            return;
    }
    std::printf("%d runs (Escape %d, Stop %d, close %d): %d stopped, %d whole, %d with the moment after the run\n",
                loops, counts[0], counts[1], counts[2], stopped, whole, late);
}

// An Escape that reaches the main window while it is not the active window
// (the display gives a key to the window under the pointer when no window
// holds the keyboard, as after the progress window or a box has gone) leaves
// the program open; Escape in the active window closes it, and the close is
// said in the session log.
TEST(VerifyInterruptsGl, EscapeClosesOnlyTheActiveWindow)
{
    const NoQuitOnLastWindowClosed noQuit;
    GeneratedWindow w(QStringLiteral("verifyescape"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, kytest::eventWaitMs));
    ASSERT_FALSE(w.window->projectModified());
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kytest::eventWaitMs));
    ASSERT_FALSE(w.window->isActiveWindow());
    // The view held the keyboard when the window was last active.
    w.window->glWidget->setFocus();
    const QString logBefore = QString::fromLatin1(readFile(sessionLog.getFilePath()));

    QTest::keyClick(w.window->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(w.window->isVisible()) << "a stray Escape closed the program";

    other.hide();
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window, kytest::eventWaitMs));
    w.window->glWidget->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window->glWidget->hasFocus(); }, kytest::eventWaitMs));
    QTest::keyClick(w.window->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(w.window->isVisible());
    const QString log = QString::fromLatin1(readFile(sessionLog.getFilePath())).mid(logBefore.size());
    EXPECT_EQ(log.count(QStringLiteral("Main window closed")), 1) << qPrintable(log);
}
