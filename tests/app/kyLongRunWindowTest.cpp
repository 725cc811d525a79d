// Long runs in the real main window: each opens one progress window whose
// figure rises from 0 while the run works (the window's events are
// processed meanwhile: the test's own timer presses Stop), and Stop ends the
// run after the step in hand, which then says what it did. The random force
// test, the forces over a gap cloud and the verification of a gap cloud.
// With KYLN_SHOTS set, the progress windows are pictured there.

#include "kyBoxWatcher.h"
#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"

#include "app/kyWinMain.h"
#include "arrangement/kyCloudForces.h"
#include "arrangement/kyGapParamList.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySolverChoice.h"
#include "calculation/kySolveWatch.h"
#include "solver/kyLemkeSolver.h"
#include "solver/kyQuadraticProblem.h"
#include "solver/kySolveStop.h"
#include "calculation/kySubArea.h"
#include "dialogs/kyCustomizeSolver.h"
#include "dialogs/kyRunProgressWindow.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "dialogs/kyWinDialogGenerateGap.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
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
            if (firstRange.isEmpty())
                firstRange = {run->bar()->minimum(), run->bar()->maximum()};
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
    // The bar's range when the window was first seen ((0, 0): busy).
    QVector<int> firstRange;
    QString title;
    bool pressed = false;
    bool modal = false;
    bool stopEnabledAfter = true;
};

using BoxWatcher = kytest::BoxWatcher<kyRunProgressWindow>;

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

// A run to its end closes its progress window before the box that says
// how it ended, so that no Stop is left live behind it.
TEST(WindowLongRuns, ForcesOverACloudCloseTheProgressWindowBeforeTheirBox)
{
    BoxWatcher prompts;
    GeneratedWindow w(QStringLiteral("winlongcloudend"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    prompts.queueAnswer(0.05);
    prompts.queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    prompts.queueAnswer(w.dir + QStringLiteral("/summary.txt"));
    prompts.clearTranscript();
    w.window->getVertToolBar()->onActionCalcForces();
    EXPECT_TRUE(prompts.said().contains(QStringLiteral("Forces are calculated"))) << qPrintable(prompts.said());
    EXPECT_EQ(prompts.behindProgress, QStringList());
    EXPECT_EQ(w.window->runWindow(), nullptr);
}

// A project whose forces cannot be calculated is refused before any
// question, and a question cancelled makes no folder: the folders of the
// reports are made when a run starts.
TEST(WindowLongRuns, CloudRunsRefusedOrCancelledMakeNoFolder)
{
    {
        GeneratedWindow w(QStringLiteral("winlongfree"), {QStringLiteral("--free"), QStringLiteral("--grid=5x4")});
        ASSERT_TRUE(w.scene());
        unattendedPrompts().clearTranscript();
        w.window->getVertToolBar()->onActionCalcForces();
        const QStringList said = unattendedPrompts().transcript();
        ASSERT_EQ(said.size(), 1) << qPrintable(said.join('\n'));
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Calculate forces for cloud of gaps: ")));
        EXPECT_TRUE(said.first().contains(QStringLiteral("Free"))) << qPrintable(said.first());
        EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/gaps_TEST")));
    }
    GeneratedWindow w(QStringLiteral("winlongcancel"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=2")});
    ASSERT_TRUE(w.scene());
    // Cancelled at each of the three questions of the forces, and at the
    // verification's folder (as Escape does).
    const QList<QVariantList> answers = {
        {QVariant()},
        {0.05, QVariant()},
        {0.05, w.dir + QStringLiteral("/gapcloud"), QVariant()},
    };
    for (const QVariantList& a : answers) {
        unattendedPrompts().clearTranscript();
        for (const QVariant& v : a)
            unattendedPrompts().queueAnswer(v);
        w.window->getVertToolBar()->onActionCalcForces();
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_EQ(unattendedPrompts().transcript().size(), a.size()) << qPrintable(w.transcript());
        EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/gaps_TEST"))) << a.size() << " questions";
    }
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(QVariant());
    w.window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1) << qPrintable(w.transcript());
    EXPECT_FALSE(QFileInfo::exists(w.dir + QStringLiteral("/gaps_TEST")));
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
    // The end says how far the run got and what it wrote.
    // The gap files verified before the Stop are the calculations done.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("gapcloud/: (\\d) of 6 gap files verified with 1 fastener set; stopped after "
                                          "(\\d) of 6 calculations\\.\nReports written:\ngaps_TEST/__verify_INFO.txt\n"))
            .match(said);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(said);
    EXPECT_EQ(m.captured(1), m.captured(2));
    EXPECT_LT(m.captured(1).toInt(), 6);
}

// "Verify set of params" of the random gap generator: the chooser asks for
// the list it reads, the run shows the progress window of long runs, whose
// Stop ends it after the gap file in hand, and the end names the folders
// verified, how far the stopped one got and the reports; a run to the end
// names the node statistics of each folder.
TEST(WindowLongRuns, VerifySetOfParamsStopsAndSaysWhatItWrote)
{
    GeneratedWindow w(QStringLiteral("winlongparams"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    // The first pair's cloud is the generated one under its list name; the
    // second pair has none.
    const QString test = w.dir + QStringLiteral("/gaps_TEST/");
    const QString name = kyGapParamList::verifyFolderName(0.002f, 0.5f, 0);
    ASSERT_TRUE(QDir().mkpath(test + name));
    for (const QString& f : QDir(w.dir + QStringLiteral("/gapcloud")).entryList({QStringLiteral("*.bin")}))
        ASSERT_TRUE(QFile::copy(w.dir + QStringLiteral("/gapcloud/") + f, test + name + QLatin1Char('/') + f));
    writeFile(test + QStringLiteral("pairs.txt"), "0.5 0.002\n0.3 0.004\n");
    kyWinDialogGenerateGap dialog(w.window);
    dialog.show();

    StopPresser stop(*w.window, 1, QStringLiteral("verifySetOfParamsProgress"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(test + QStringLiteral("pairs.txt"));
    EXPECT_FALSE(dialog.onVerifyWithDiffParameters());
    stop.timer.stop();
    EXPECT_TRUE(stop.pressed);
    EXPECT_TRUE(stop.modal);
    EXPECT_EQ(stop.title, QStringLiteral("Verify set of params"));
    EXPECT_EQ(w.window->runWindow(), nullptr);
    QString said = w.transcript();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Open file with list of (G, Alpha) values to verify: ") + test))
        << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Verify set of params: 0 of the 2 gap folders of gaps_TEST/pairs.txt "
                                             "verified; stopped in gaps_TEST/%1/ after ")
                                  .arg(name)))
        << qPrintable(said);
    // No folder was complete: neither the results nor node statistics.
    EXPECT_TRUE(said.contains(QStringLiteral(" of 6 calculations.\nReports written:\ngaps_TEST/__verify_INFO.txt\n"
                                             "gaps_TEST/__verify_TABLE.txt")))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("results_data.txt"))) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Node statistics written"))) << qPrintable(said);
    EXPECT_TRUE(dialog.m_verifySetOfParams->isEnabled()) << "the dialog takes input again";

    // To the end: the missing folder is counted, the node statistics named.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(test + QStringLiteral("pairs.txt"));
    EXPECT_TRUE(dialog.onVerifyWithDiffParameters());
    said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Verify set of params: 1 of the 2 gap folders of gaps_TEST/pairs.txt "
                                             "verified (1 not found).\nReports written:\n")))
        << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("\nNode statistics written:\ngaps_TEST/%1/Verify in nodes/").arg(name)))
        << qPrintable(said);
    EXPECT_TRUE(QFileInfo(test + name + QStringLiteral("/Verify in nodes")).isDir());
    w.pictureBox(QStringLiteral("Verify set of params"), QStringLiteral("verifySetOfParamsDone"));
}

// Gap > Save cloud of current gaps: Stop in its progress window ends the run
// before the next member; the end says how many were written.
TEST(WindowLongRuns, CloudOfCurrentGapsStopsBeforeTheNextMember)
{
    GeneratedWindow w(QStringLiteral("winlongcurrent"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    const QString out = w.dir + QStringLiteral("/current");
    ASSERT_TRUE(QDir().mkpath(out));
    StopPresser stop(*w.window, 1, QStringLiteral("cloudOfCurrentGapsProgress"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    unattendedPrompts().queueAnswer(out);
    w.window->onActionSaveCloudOfGaps();
    stop.timer.stop();
    EXPECT_TRUE(stop.pressed);
    EXPECT_EQ(stop.title, QStringLiteral("Cloud of current gaps"));
    EXPECT_EQ(w.window->runWindow(), nullptr);
    const int written = filesIn(out, QStringLiteral("*.bin"));
    EXPECT_GE(written, 1);
    EXPECT_LT(written, 6);
    EXPECT_TRUE(w.transcript().endsWith(QStringLiteral("Save cloud of current gaps: Stopped. %1 of 6 gap files of "
                                                       "gapcloud/ calculated; %2 current-gap files written to current/.")
                                            .arg(written)
                                            .arg(2 * written)))
        << qPrintable(w.transcript());
}

// Customize > Solver > "Solve relative problem" > OK on a project whose
// relative problem is not built: the question says that the build can be
// stopped; the build shows its figure in the progress window "Relative
// problem", whose Stop ends it (here in its third piece): nothing of it is
// kept (no matrices, no cache file), the primal problem is chosen again on
// the page and in the project, whose results are current as before, a box
// says so, and the dialog stays open. A second OK builds it whole.
TEST(WindowLongRuns, TheRelativeBuildStopsAndKeepsNothing)
{
    GeneratedWindow w(QStringLiteral("winrelstop"), {QStringLiteral("--grid=12x9")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    ASSERT_TRUE(s.resultsCurrent());
    // The watch's clock moves a second with each question: the line and
    // the window are brought up to date at every one.
    qint64 clock = 0;
    kySolveWatch::setClock([&clock] { return clock += 1000; });
    struct Reset {
        ~Reset() { kySolveWatch::setClock(nullptr); }
    } reset;
    kyQuadraticProblem* R = s.problemSet->findProblem(0, 0, false, 1);
    ASSERT_TRUE(R);
    ASSERT_TRUE(R->blocks.empty());
    kyWinDialogCustomize dialog(w.window);
    dialog.solverPage->m_radioRelative->click();
    EXPECT_TRUE(s.solveSettings.relativeProblem);
    StopPresser stop(*w.window, 30, QStringLiteral("relativeBuildProgress"));
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    dialog.onAccept();
    stop.timer.stop();

    EXPECT_TRUE(stop.pressed);
    EXPECT_TRUE(stop.modal);
    EXPECT_EQ(stop.title, QStringLiteral("Relative problem"));
    ASSERT_FALSE(stop.seen.isEmpty());
    EXPECT_GE(stop.seen.last(), 30) << "the build's figure";
    EXPECT_LT(stop.seen.last(), 100);
    EXPECT_EQ(w.window->runWindow(), nullptr) << "the window goes with the build";
    const QString said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Creation of the relative problem requires some time (once per model). "
                                             "Do you want to proceed?\n\nThe Stop of its progress window ends the "
                                             "build at any time: nothing of it is kept, and the relative problem is "
                                             "not chosen.")))
        << qPrintable(said);
    EXPECT_EQ(said.count(QStringLiteral("was stopped")), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Relative problem: The build of the relative problem of net 0 was "
                                             "stopped: nothing of it is kept, and the primal problem stays chosen.")))
        << qPrintable(said);
    if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS")) {
        // The question as the window asks it.
        const QString question = unattendedPrompts().transcript().filter(QStringLiteral("Creation of")).value(0);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Warning"), question.mid(question.indexOf(": ") + 2),
                        QMessageBox::Yes | QMessageBox::No, w.window);
        box.show();
        box.grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/relativeBuildQuestion.png"));
    }
    w.pictureBox(QStringLiteral("Relative problem"), QStringLiteral("relativeBuildStopped"));
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    EXPECT_FALSE(s.solveSettings.relativeProblem);
    EXPECT_EQ(s.solveSettings.problemType, kyPRIMAL);
    EXPECT_TRUE(dialog.solverPage->m_radioPrimal->isChecked());
    EXPECT_FALSE(dialog.solverPage->m_radioRelative->isChecked());
    EXPECT_TRUE(R->blocks.empty());
    EXPECT_FALSE(R->hasFactors());
    EXPECT_FALSE(QFile::exists(R->matrixFile)) << qPrintable(R->matrixFile);
    EXPECT_FALSE(QFile::exists(R->cholFile)) << qPrintable(R->cholFile);
    EXPECT_EQ(s.problemSet->relativeBuilds, 0);
    EXPECT_TRUE(s.resultsCurrent());
    EXPECT_EQ(w.window->toolBar->calcState(), 0);

    // Chosen again: built whole.
    kySolveWatch::setClock(nullptr);
    dialog.solverPage->m_radioRelative->click();
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    dialog.onAccept();
    EXPECT_TRUE(s.solveSettings.relativeProblem);
    EXPECT_EQ(s.problemSet->relativeBuilds, 1);
    EXPECT_FALSE(R->blocks.empty());
    EXPECT_TRUE(QFile::exists(R->matrixFile));
}

// Customize > Solver > "Solve relative problem" > OK, from the primal and
// from the dual problem with current results, the relative problem not
// built. A No to the build's question keeps the dialog open with the button
// checked, and a build stopped in its progress window keeps the dialog open
// with the formulation of before checked: either way the project solves as
// it did, its results are current and the Calculate button says so at once;
// Cancel then changes nothing, and the next Calculate solves nothing. After
// the No, a second OK whose question is answered Yes builds the relative
// problem, which the project then solves: its results are out of date until
// the next Calculate solves it.
TEST(WindowLongRuns, ADeclinedOrStoppedRelativeBuildLeavesTheResultsAsTheyWere)
{
    enum End { DeclinedThenCancel, StoppedThenCancel, DeclinedThenBuilt, ChosenThenCancel };
    struct Case {
        kyProblemType start;
        End end;
    };
    for (const Case c : {Case{kyPRIMAL, DeclinedThenCancel}, Case{kyDUAL, DeclinedThenCancel},
                         Case{kyDUAL, StoppedThenCancel}, Case{kyPRIMAL, DeclinedThenBuilt},
                         Case{kyDUAL, DeclinedThenBuilt}, Case{kyPRIMAL, ChosenThenCancel},
                         Case{kyDUAL, ChosenThenCancel}}) {
        const QString tag = QStringLiteral("winreldecline%1%2").arg(int(c.start)).arg(int(c.end));
        SCOPED_TRACE(tag.toStdString());
        // The stopped build needs room for its progress window's figure.
        GeneratedWindow w(tag, {c.end == StoppedThenCancel ? QStringLiteral("--grid=12x9") : QStringLiteral("--grid=6x5")});
        ASSERT_TRUE(w.scene());
        w.window->show();
        kyNetScene& s = *w.scene();
        kyToolBar& bar = *w.window->toolBar;
        if (c.start == kyDUAL) {
            kyWinDialogCustomize choose(w.window);
            choose.solverPage->m_radioDual->click();
            choose.onAccept();
            ASSERT_EQ(choose.result(), int(QDialog::Accepted));
        }
        w.window->onActionCalculate();
        ASSERT_TRUE(s.resultsCurrent());
        ASSERT_EQ(s.solveSettings.problemType, c.start);
        ASSERT_EQ(bar.calcState(), 0);
        const kyQuadraticProblem* R = s.problemSet->findProblem(0, 0, false, 1);
        ASSERT_TRUE(R && R->blocks.empty());
        const int solves = s.getCalcNetSet()->solveCounter;
        const QString status = w.window->statusBar()->currentMessage();
        auto asAtStart = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(s.solveSettings.problemType, c.start);
            EXPECT_FALSE(s.solveSettings.relativeProblem);
            EXPECT_TRUE(s.resultsCurrent());
            EXPECT_EQ(bar.calcState(), 0) << "grey: the results are current";
        };

        kyWinDialogCustomize dialog(w.window);
        dialog.solverPage->m_radioRelative->click();
        EXPECT_EQ(bar.calcState(), 1) << "green: the relative problem chosen";
        unattendedPrompts().clearTranscript();
        if (c.end != ChosenThenCancel)
            unattendedPrompts().queueAnswer(
                int(c.end == StoppedThenCancel ? kyPromptService::Yes : kyPromptService::No));
        qint64 clock = 0;
        if (c.end == ChosenThenCancel) {
            // Cancel without an OK: nothing builds the relative problem,
            // so the choice is taken back.
            EXPECT_TRUE(s.solveSettings.relativeProblem);
        } else if (c.end == StoppedThenCancel) {
            // The watch's clock moves a second with each question: the
            // progress window opens at once.
            kySolveWatch::setClock([&clock] { return clock += 1000; });
            StopPresser stop(*w.window, 30, QStringLiteral("relativeBuildStoppedFromDual"));
            dialog.onAccept();
            stop.timer.stop();
            kySolveWatch::setClock(nullptr);
            EXPECT_TRUE(stop.pressed);
            EXPECT_TRUE(w.transcript().contains(QStringLiteral("was stopped: nothing of it is kept, and the dual "
                                                               "problem stays chosen.")))
                << qPrintable(w.transcript());
            EXPECT_TRUE(dialog.solverPage->m_radioDual->isChecked());
        } else {
            dialog.onAccept();
            EXPECT_EQ(w.transcript().count(QStringLiteral("Creation of the relative problem")), 1);
            EXPECT_TRUE(dialog.solverPage->m_radioRelative->isChecked()) << "the next OK asks again";
        }
        if (c.end != ChosenThenCancel) {
            EXPECT_NE(dialog.result(), int(QDialog::Accepted)) << "the dialog stays open";
            asAtStart("after the build");
        }
        const QString shots = qEnvironmentVariable("KYLN_SHOTS");
        if (!shots.isEmpty()) {
            dialog.show();
            dialog.grab().save(shots + QLatin1Char('/') + tag + QStringLiteral("-dialog.png"));
            w.window->grab().save(shots + QLatin1Char('/') + tag + QStringLiteral("-window.png"));
            dialog.hide();
        }
        EXPECT_TRUE(R->blocks.empty());

        if (c.end == DeclinedThenBuilt) {
            unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
            dialog.onAccept();
            EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
            EXPECT_FALSE(R->blocks.empty());
            EXPECT_TRUE(s.solveSettings.relativeProblem);
            EXPECT_EQ(s.solveSettings.problemType, kyPRIMAL);
            EXPECT_FALSE(s.resultsCurrent());
            EXPECT_EQ(bar.calcState(), 1) << "green: the relative problem is to be solved";
            w.window->onActionCalculate();
            EXPECT_GT(s.getCalcNetSet()->solveCounter, solves);
            EXPECT_TRUE(s.resultsCurrent());
            EXPECT_EQ(bar.calcState(), 0);
            EXPECT_TRUE(w.window->takeFailures().isEmpty());
            continue;
        }
        dialog.onReject();
        EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
        asAtStart("after Cancel");
        w.window->onActionCalculate();
        EXPECT_EQ(s.getCalcNetSet()->solveCounter, solves) << "current results: nothing to solve";
        asAtStart("after Calculate");
        EXPECT_EQ(w.window->statusBar()->currentMessage(), status);
        EXPECT_TRUE(w.window->takeFailures().isEmpty());
    }
}

// A Calculate that runs long opens the progress window titled "Calculate"
// (here at once: no delay), and its Stop ends the solve in hand: the box
// says the calculation was stopped, nothing is stored, the results stay out
// of date, and the next Calculate solves.
TEST(WindowLongRuns, CalculateStopsTheSolveInHand)
{
    GeneratedWindow w(QStringLiteral("wincalcstop"), {QStringLiteral("--grid=12x9"), QStringLiteral("--plates=3"),
                                                      QStringLiteral("--fixed=0")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kySolveWatch::setWindowDelay(0);
    struct Reset {
        ~Reset() { kySolveWatch::setWindowDelay(500); }
    } reset;
    ASSERT_FALSE(w.scene()->calcOutdated);
    std::vector<float> before;
    for (const kyComplexNode& n : w.scene()->complexNodes)
        before.push_back(n.displacement.dot(n.normal));
    for (kySubArea& sub : w.scene()->subAreas)
        for (kyLayerGap& g : sub.gaps)
            if (g.initialGap != -5000.0f)
                g.initialGap *= 1.5f;
    w.scene()->setCalcOutdated(true, true);
    StopPresser stop(*w.window, 0, QStringLiteral("calculateProgress"));
    unattendedPrompts().clearTranscript();
    w.window->onActionCalculate();
    stop.timer.stop();

    EXPECT_TRUE(stop.pressed);
    EXPECT_TRUE(stop.modal);
    EXPECT_EQ(stop.title, QStringLiteral("Calculate"));
    // A solve gives no figure: the window shows it busy from the first
    // moment it is seen, never a figure of 0.
    EXPECT_EQ(stop.firstRange, QVector<int>({0, 0}));
    EXPECT_EQ(w.window->runWindow(), nullptr) << "the window goes with the solve";
    const QString said = w.transcript();
    EXPECT_TRUE(said.contains(QStringLiteral("Calculation stopped: ") + kyCalcNetSet::stoppedText(0)))
        << qPrintable(said);
    EXPECT_EQ(said.count(QStringLiteral("Calculation stopped")), 1) << qPrintable(said);
    w.pictureBox(QStringLiteral("Calculate"), QStringLiteral("calculateStopped"));
    EXPECT_TRUE(w.scene()->calcOutdated);
    std::vector<float> after;
    for (const kyComplexNode& n : w.scene()->complexNodes)
        after.push_back(n.displacement.dot(n.normal));
    EXPECT_EQ(after, before) << "nothing stored";

    unattendedPrompts().clearTranscript();
    w.window->onActionCalculate();
    EXPECT_FALSE(w.scene()->calcOutdated) << qPrintable(w.transcript());
    EXPECT_TRUE(w.transcript().isEmpty()) << qPrintable(w.transcript());
}

// A Calculate that Lemke's method cannot finish (its pivots held to one
// here, as a run that reaches its pivot limit): the box that says so comes
// after the progress window has closed, never above a window that still
// reads "Solving net 0" with its Stop offered, and it names the method to
// choose instead. Nothing is stored; the active-set method then solves.
TEST(WindowLongRuns, LemkesRefusalComesAfterTheWindowClosedAndNamesAMethod)
{
    GeneratedWindow w(QStringLiteral("winlemkerefusal"), {QStringLiteral("--grid=12x9"), QStringLiteral("--seed=31")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    kySolveWatch::setWindowDelay(0);
    kyLemkeSolver::setPivotLimit(1);
    struct Reset {
        ~Reset()
        {
            kySolveWatch::setWindowDelay(500);
            kyLemkeSolver::setPivotLimit(0);
        }
    } reset;
    s.solveSettings.problemType = kyDUAL;
    s.solveSettings.solverMethod = kyLM;
    s.setCalcOutdated(true, true);
    std::vector<float> before;
    for (const kyComplexNode& n : s.complexNodes)
        before.push_back(n.displacement.dot(n.normal));
    bool windowSeen = false;
    kySolveWatch::setClock([&]() {
        windowSeen = windowSeen || w.window->runWindow();
        return qint64(0);
    });
    BoxWatcher prompts;
    w.window->onActionCalculate();
    kySolveWatch::setClock(nullptr);
    EXPECT_TRUE(windowSeen) << "the solve had its progress window";
    const QString text = QStringLiteral("The computations were not done: Lemke's method did not converge within 1 "
                                        "pivots. The active set method (Tools > Customize > Solver) solves the dual "
                                        "problem as well: choose it for this net.");
    EXPECT_EQ(prompts.transcript(), QStringList{QStringLiteral("Warning: ") + text}) << qPrintable(prompts.said());
    EXPECT_TRUE(prompts.behindProgress.isEmpty()) << qPrintable(prompts.behindProgress.join(' '));
    EXPECT_EQ(s.netSet->lastMessage, QStringLiteral("Net 0: ") + text);
    if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS")) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Ok, w.window);
        box.show();
        box.grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/lemkeRefusal.png"));
    }
    EXPECT_TRUE(s.calcOutdated);
    std::vector<float> after;
    for (const kyComplexNode& n : s.complexNodes)
        after.push_back(n.displacement.dot(n.normal));
    EXPECT_EQ(after, before) << "nothing stored";

    s.solveSettings.solverMethod = kyASM;
    prompts.clearTranscript();
    w.window->onActionCalculate();
    EXPECT_FALSE(s.calcOutdated) << qPrintable(prompts.said());
    EXPECT_TRUE(prompts.transcript().isEmpty()) << qPrintable(prompts.said());
}

// The progress window of a Calculate comes from the solve's own questions
// once the solve has run its time on the watch's clock, without a pass of
// the event loop: here the clock moves 100 ms with each question, the
// Calculate runs on the test's own call (nothing processes events), and a
// timer posted before it has not fired when the fifth question (500 ms)
// asks for the window; the window is there at the next question, showing
// the solve busy (no figure) with its time in the line.
TEST(WindowLongRuns, TheCalculateWindowComesFromTheSolvesQuestionsWhateverTheEventLoop)
{
    GeneratedWindow w(QStringLiteral("wincalcclock"), {QStringLiteral("--grid=12x9"), QStringLiteral("--plates=3"),
                                                       QStringLiteral("--fixed=0")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    QApplication::processEvents();
    kyNetScene& s = *w.scene();
    s.solveSettings.solverMethod = kyGPM;
    for (kySubArea& sub : s.subAreas)
        for (kyLayerGap& g : sub.gaps)
            if (g.initialGap != -5000.0f)
                g.initialGap *= 1.5f;
    s.setCalcOutdated(true, true);

    struct Read {
        qint64 at;
        bool window;   // the progress window exists at this read
        bool busyBar;  // ... and shows a busy bar
        bool timerRan; // the timer posted before the Calculate has fired
        QString line;
    };
    QVector<Read> reads;
    bool timerRan = false;
    QTimer::singleShot(0, [&timerRan] { timerRan = true; });
    bool pictured = false;
    kySolveWatch::setClock([&]() {
        const qint64 at = 100 * reads.size();
        kyRunProgressWindow* run = w.window->runWindow();
        reads.append({at, run != nullptr, run && run->bar()->minimum() == 0 && run->bar()->maximum() == 0, timerRan,
                      run ? run->findChild<QLabel*>(QStringLiteral("runText"))->text() : QString()});
        if (run && !pictured && reads.size() > 12) {
            run->grab().save(kytest::pictureFolder() + QStringLiteral("/calculate_progress_busy.png"), "PNG");
            pictured = true;
        }
        return at;
    });
    struct Reset {
        ~Reset() { kySolveWatch::setClock(nullptr); }
    } reset;
    unattendedPrompts().clearTranscript();
    w.window->onActionCalculate();
    kySolveWatch::setClock(nullptr);
    ASSERT_FALSE(s.calcOutdated) << qPrintable(w.transcript());
    EXPECT_EQ(w.window->runWindow(), nullptr) << "the window goes with the solve";

    // Read 0 starts the watch; reads 1 to 5 are the first questions, the
    // fifth at 500 ms opens the window.
    ASSERT_GT(reads.size(), 12) << "a solve of few questions shows nothing";
    for (int i = 0; i <= 5; ++i) {
        EXPECT_FALSE(reads.at(i).window) << "a window before the solve's time, at read " << i;
    }
    EXPECT_FALSE(reads.at(5).timerRan) << "the event loop ran before the window was asked for";
    for (int i = 6; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(reads.at(i).window);
        EXPECT_TRUE(reads.at(i).busyBar) << "a figure where the solve gives none";
    }
    // The line says how long the solve has run, on the watch's clock.
    EXPECT_TRUE(reads.last().line.startsWith(QStringLiteral("Solving net 0 (")));
    EXPECT_TRUE(reads.last().line.contains(QStringLiteral(" s; Stop ends the solve, and nothing is stored)")));
    EXPECT_TRUE(timerRan) << "the window kept the events going";
}

// The Calculate window of every formulation and method (the gradient
// projection first) on a project of 20 x 15 nodes, on the test's clock,
// which moves 100 ms with each question: the window is there from the
// question that finds 500 ms passed, showing the solve busy, whatever piece
// of the method asks it (the forming of an operator, a factor read, a
// product, a step); its Stop, pressed two questions later, ends the solve
// within a few questions more (the piece in hand), with the box that says
// it was stopped, and nothing is stored. Then the next Calculate solves.
TEST(WindowLongRuns, EveryMethodsCalculateWindowComesOnTimeAndItsStopEndsTheSolve)
{
    GeneratedWindow w(QStringLiteral("wincalcmethods"), {QStringLiteral("--grid=20x15"), QStringLiteral("--seed=4711")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    QApplication::processEvents();
    kyNetScene& s = *w.scene();
    ASSERT_TRUE(s.problemSet->createRelativeProblem(0, false));
    struct Reset {
        ~Reset() { kySolveWatch::setClock(nullptr); }
    } reset;
    const struct {
        kyProblemType type;
        kySolverMethod method;
        bool relative;
    } combos[] = {{kyPRIMAL, kyGPM, false}, {kyDUAL, kyGPM, false}, {kyPRIMAL, kyGPM, true},
                  {kyPRIMAL, kyASM, false}, {kyDUAL, kyASM, false}, {kyPRIMAL, kyASM, true},
                  {kyDUAL, kyIPM, false},   {kyPRIMAL, kyIPM, true},  {kyDUAL, kyLM, false}};
    for (const auto& c : combos) {
        SCOPED_TRACE(testing::Message() << "problem " << c.type << ", method " << c.method << ", relative " << c.relative);
        s.solveSettings.problemType = c.type;
        s.solveSettings.solverMethod = c.method;
        s.solveSettings.relativeProblem = c.relative;
        std::vector<float> before;
        for (const kyComplexNode& n : s.complexNodes)
            before.push_back(n.displacement.dot(n.normal));
        s.setCalcOutdated(true, true);
        int reads = 0, firstWindow = -1, pressedAt = -1;
        bool busy = false;
        long questionsAtStop = -1;
        kySolveWatch::setClock([&]() {
            const qint64 at = 100 * reads++;
            kyRunProgressWindow* run = w.window->runWindow();
            if (run && firstWindow < 0) {
                firstWindow = reads - 1;
                busy = run->bar()->minimum() == 0 && run->bar()->maximum() == 0;
            }
            if (run && pressedAt < 0 && reads - 1 == firstWindow + 2) {
                pressedAt = reads - 1;
                run->stopButton()->click();
                questionsAtStop = kySolveStop::questionCount();
            }
            return at;
        });
        unattendedPrompts().clearTranscript();
        w.window->onActionCalculate();
        const long afterStop = kySolveStop::questionCount() - questionsAtStop;
        kySolveWatch::setClock(nullptr);
        // Read 0 starts the watch; the fifth question (500 ms) opens it.
        EXPECT_EQ(firstWindow, 6);
        EXPECT_TRUE(busy);
        ASSERT_EQ(pressedAt, 8) << "the solve ended before its Stop: " << reads << " questions";
        EXPECT_LE(afterStop, 64) << afterStop << " questions after the Stop";
        EXPECT_EQ(reads, pressedAt + 1) << "a Stop seen is asked no more";
        EXPECT_EQ(w.window->runWindow(), nullptr);
        EXPECT_TRUE(w.transcript().contains(QStringLiteral("Calculation stopped: ") + kyCalcNetSet::stoppedText(0)))
            << qPrintable(w.transcript());
        EXPECT_TRUE(s.calcOutdated);
        std::vector<float> after;
        for (const kyComplexNode& n : s.complexNodes)
            after.push_back(n.displacement.dot(n.normal));
        EXPECT_EQ(after, before) << "nothing stored";

        unattendedPrompts().clearTranscript();
        w.window->onActionCalculate();
        EXPECT_FALSE(s.calcOutdated) << qPrintable(w.transcript());
    }
}
