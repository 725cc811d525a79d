// A save in the window that finds another save of its folder running (here
// the test's own lock on the folder, held as another process holds it):
// the window says that it waits, for which folder, keeps repainting and
// offers Stop. Stop gives the save up (nothing written, said in the box of
// the failed save); the other save's end lets the save go on; the bound
// reached is refused in a box. Everything is driven by the window's own
// events, never by the clock.

#include "kyGeneratedWindow.h"
#include "kySaveLocks.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "common/kySaveTransaction.h"
#include "dialogs/kyRunProgressWindow.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kybatchtest;

namespace {

using kytest::FolderHeld;
using kytest::LockWait;

// Counts the main window's paints.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Watches the window's events while the save waits: once the progress
// window is up and says why, asks the main window to repaint, and once that repaint has
// come, does `then` (once).
struct WaitWatcher {
    WaitWatcher(kyWinMain& window, std::function<void(kyRunProgressWindow&)> then)
    {
        window.installEventFilter(&counter);
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, then] {
            kyRunProgressWindow* run = window.runWindow();
            if (!run || !run->isVisible() || done)
                return;
            // The wait has said something beyond the window's title.
            const QLabel* label = run->findChild<QLabel*>(QStringLiteral("runText"));
            if (!label || label->text() == run->windowTitle())
                return;
            if (title.isEmpty()) {
                title = run->windowTitle();
                modal = run->windowModality() != Qt::NonModal;
                paintsAtStart = counter.paints;
                window.update();
                return;
            }
            if (counter.paints == paintsAtStart)
                return;
            repainted = true;
            text = label->text();
            if (picture.isNull())
                picture = run->grab().toImage();
            done = true;
            then(*run);
        });
        timer.start();
    }
    PaintCounter counter;
    QTimer timer;
    QString title;
    QString text;
    QImage picture;
    int paintsAtStart = 0;
    bool modal = false;
    bool repainted = false;
    bool done = false;
};

} // namespace

TEST(SaveWaitWindow, AWaitingSaveIsShownAndCanBeStoppedGoOnOrReachItsBound)
{
    GeneratedWindow w(QStringLiteral("savewait"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    win->show();
    const QString project = w.dir + QStringLiteral("/proj.kvr");
    const QString stages = w.dir + QStringLiteral("/proj_stages.bin");
    const QString fixtures = w.dir + QStringLiteral("/proj_fixinst.dat");
    win->onActionRemoveFastenings();
    ASSERT_TRUE(win->projectModified());
    const QByteArray projectBefore = readFile(project);
    const QByteArray stagesBefore = readFile(stages);
    const QByteArray fixturesBefore = readFile(fixtures);

    // The bound reached: refused in the box of the failed save, nothing
    // written. (The window stays live until then; the watcher does
    // nothing.)
    {
        const LockWait bound(200);
        FolderHeld other(w.dir);
        WaitWatcher watch(*win, [](kyRunProgressWindow&) {});
        unattendedPrompts().clearTranscript();
        win->onActionSaveProject();
        watch.timer.stop();
        EXPECT_EQ(win->runWindow(), nullptr);
        const QString said = w.transcript();
        EXPECT_EQ(said.count(QStringLiteral("Cannot save project")), 1) << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("did not end within 1 second; no file was written"))) << qPrintable(said);
        EXPECT_EQ(readFile(fixtures), fixturesBefore);
        EXPECT_TRUE(win->projectModified());
    }

    // Stop: the save is given up; no file changes, the project is still
    // modified, and the box of the failed save says the wait was stopped.
    {
        FolderHeld other(w.dir);
        WaitWatcher watch(*win, [](kyRunProgressWindow& run) { QTest::mouseClick(run.stopButton(), Qt::LeftButton); });
        unattendedPrompts().clearTranscript();
        win->onActionSaveProject();
        watch.timer.stop();
        EXPECT_TRUE(watch.done);
        EXPECT_EQ(watch.title, QStringLiteral("Waiting for another save"));
        EXPECT_TRUE(watch.modal);
        EXPECT_TRUE(watch.text.contains(QStringLiteral("Waiting for another save of files in"))) << qPrintable(watch.text);
        EXPECT_TRUE(watch.text.contains(
            QStringLiteral("this save gives up after 120 seconds.\nStop gives it up now: nothing is written")))
            << qPrintable(watch.text);
        EXPECT_TRUE(watch.repainted) << "the main window repaints while the save waits";
        if (!watch.picture.isNull())
            kytest::keepPicture(watch.picture, QStringLiteral("save-wait"));
        EXPECT_EQ(win->runWindow(), nullptr);
        const QString said = w.transcript();
        EXPECT_TRUE(said.contains(QStringLiteral("Cannot save project"))) << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("was stopped; no file was written"))) << qPrintable(said);
        EXPECT_EQ(said.count(QStringLiteral("Cannot save project")), 1) << qPrintable(said);
        EXPECT_EQ(readFile(project), projectBefore);
        EXPECT_EQ(readFile(stages), stagesBefore);
        EXPECT_EQ(readFile(fixtures), fixturesBefore);
        EXPECT_TRUE(win->projectModified());
    }

    // The other save ends while this one waits: the save goes on and
    // writes the project.
    {
        FolderHeld other(w.dir);
        WaitWatcher watch(*win, [&other](kyRunProgressWindow&) { other.release(); });
        unattendedPrompts().clearTranscript();
        win->onActionSaveProject();
        watch.timer.stop();
        EXPECT_TRUE(watch.done);
        EXPECT_EQ(win->runWindow(), nullptr);
        EXPECT_FALSE(w.transcript().contains(QStringLiteral("Cannot save project"))) << qPrintable(w.transcript());
        EXPECT_NE(readFile(fixtures), fixturesBefore);
        EXPECT_FALSE(win->projectModified());
    }
}
