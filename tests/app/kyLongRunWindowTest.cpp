// Long runs in the real main window: each opens one progress window whose
// figure rises from 0 while the run works (the window's events are
// processed meanwhile: the test's own timer presses Stop), and Stop ends the
// run after the step in hand, which then says what it did. The random force
// test, the forces over a gap cloud and the verification of a gap cloud.
// With KYLN_SHOTS set, the progress windows are pictured there.

#include "kyGeneratedWindow.h"

#include "app/kyWinMain.h"
#include "arrangement/kyCloudForces.h"
#include "dialogs/kyRunProgressWindow.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "workspace/kyLeftToolBar.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

// Presses Stop in the window's progress window, as a user clicks it, once
// its figure has reached `at` percent; keeps the figures it saw.
struct StopPresser {
    StopPresser(kyWinMain& window, int at, const QString& picture)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &window, at, picture] {
            kyRunProgressWindow* run = window.runWindow();
            if (!run || !run->isVisible())
                return;
            title = run->windowTitle();
            modal = run->windowModality() != Qt::NonModal;
            const int value = run->bar()->value();
            if (seen.isEmpty() || seen.last() != value)
                seen.append(value);
            if (pressed || value < at)
                return;
            if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS"))
                run->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QLatin1Char('/') + picture + ".png");
            pressed = true;
            QTest::mouseClick(run->stopButton(), Qt::LeftButton);
            stopEnabledAfter = run->stopButton()->isEnabled();
        });
        timer.start();
    }
    QTimer timer;
    QVector<int> seen;
    QString title;
    bool pressed = false;
    bool modal = false;
    bool stopEnabledAfter = true;
};

int filesIn(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files).size();
}

} // namespace

TEST(WindowLongRuns, RandomForceTestStopsAfterTheRunInHand)
{
    GeneratedWindow w(QStringLiteral("winlongforce"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    const QVector<float> nominal = w.forces();
    kyWinDialogTestFastenersForce dialog(w.window);
    dialog.findChild<QSpinBox*>(QStringLiteral("m_spinNumTestsForces"))->setValue(40);
    StopPresser stop(*w.window, 5, QStringLiteral("randomForceProgress"));
    unattendedPrompts().clearTranscript();
    dialog.onButtonAccepted();
    stop.timer.stop();

    EXPECT_TRUE(stop.pressed);
    EXPECT_TRUE(stop.modal);
    EXPECT_FALSE(stop.stopEnabledAfter) << "Stop is taken once";
    EXPECT_EQ(stop.title, QStringLiteral("Random force test"));
    EXPECT_EQ(w.window->runWindow(), nullptr) << "the window goes with the run";
    ASSERT_FALSE(stop.seen.isEmpty());
    EXPECT_TRUE(std::is_sorted(stop.seen.begin(), stop.seen.end()));
    const QString said = w.transcript();
    EXPECT_FALSE(said.contains(QStringLiteral("Cannot run"))) << qPrintable(said);
    const int done = filesIn(QFileInfo(w.scene()->projectPath()).absolutePath() + "/gaps_TEST/random_forces_tests",
                             QStringLiteral("random_fixinst_*.dat"));
    EXPECT_GE(done, 1);
    EXPECT_LT(done, 40);
    EXPECT_TRUE(said.contains(QStringLiteral("Stopped after %1 of 40 runs.").arg(done))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Total number of tests: %1").arg(done))) << qPrintable(said);
    EXPECT_EQ(w.forces(), nominal);
}

TEST(WindowLongRuns, ForcesOverACloudStopAfterTheMemberInHand)
{
    GeneratedWindow w(QStringLiteral("winlongcloud"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    StopPresser stop(*w.window, 1, QStringLiteral("cloudForcesProgress"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(0.05);
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gaps_TEST/Forces_results/summary.txt"));
    w.window->getVertToolBar()->onActionCalcForces();
    stop.timer.stop();

    EXPECT_TRUE(stop.pressed);
    EXPECT_EQ(stop.title, QStringLiteral("Forces for the cloud of gaps"));
    EXPECT_EQ(w.window->runWindow(), nullptr);
    const QString said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Stopped after 1 of 6 gap files"))) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Forces are calculated"))) << qPrintable(said);
    // One row of the log for the one member done.
    const QString log = QString::fromLatin1(readFile(w.dir + QStringLiteral("/gaps_TEST/_forces_INFO.txt")));
    EXPECT_EQ(log.count(QStringLiteral(".bin ")), 1) << qPrintable(log);
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/gaps_TEST/Forces_results/summary.txt")));
}

TEST(WindowLongRuns, VerificationStopsAndOffersNoPlot)
{
    GeneratedWindow w(QStringLiteral("winlongverify"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    StopPresser stop(*w.window, 1, QStringLiteral("verifyProgress"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    stop.timer.stop();

    EXPECT_TRUE(stop.pressed);
    EXPECT_EQ(stop.title, QStringLiteral("Verification"));
    EXPECT_EQ(w.window->runWindow(), nullptr);
    ASSERT_GE(stop.seen.size(), 1);
    EXPECT_LT(stop.seen.last(), 100);
    const QString said = w.transcript();
    EXPECT_FALSE(said.contains(QStringLiteral("Visualisation"))) << "a stopped run offers no plot\n" << qPrintable(said);
}
