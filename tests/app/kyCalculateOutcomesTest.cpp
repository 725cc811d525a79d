// What a Calculate that could not do all that was asked tells, in the window
// and in a batch run: a stage's external load that the nets' gravity values
// cannot give is refused in a box that names the stage, the net and the
// node (in a batch, on standard error in the line of the command that met
// it), and no result is taken for the one with the load; friction passes
// that stopped on their cap are said in the status bar, naming every net
// that met it (in a batch, a warning on standard error), while the results
// of that calculation are shown. Suites named ...Gl show the window; their
// pictures go to KYLN_TEST_PICTURES when it is set.

#include "kyGeneratedWindow.h"
#include "kyTestPictures.h"

#include "app/kyBatchRunner.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"
#include "dialogs/kyCustomizeMultinet.h"
#include "dialogs/kyCustomizeSolver.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

const QString kCap = QStringLiteral("The friction passes stopped without settling in net 0 (after 1 pass) and net 1 "
                                    "(after 1 pass); the friction state is left as the calculation found it");

// The three-dimensional solve on, as the Solver page switches it, with
// friction when asked.
void solveIn3d(bool friction)
{
    kyCustomizeSolver page;
    page.m_chk3D->click();
    if (friction)
        page.m_chkFriction->click();
}

// Clicks the current stage's "External load" row of the Operations tab.
void switchStageLoad(kyWinMain& window)
{
    kyNetScene* scene = window.currentScene();
    QTreeWidgetItem* stage = window.workPanel->stageTree()->topLevelItem(scene->currentStage);
    ASSERT_NE(stage, nullptr);
    QTreeWidgetItem* load = stage->child(stage->childCount() - 1);
    ASSERT_EQ(load->text(0), QStringLiteral("External load"));
    window.workPanel->onItemClickOperations(load, 0);
}

// Runs the command file's lines through the batch runner of the window;
// what it wrote on standard error in said.
int runJob(kyWinMain& window, const QString& dir, const QByteArray& lines, std::string& said)
{
    const QString job = dir + QStringLiteral("/job.txt");
    writeFile(job, lines);
    ::testing::internal::CaptureStderr();
    int code = -1;
    {
        kyBatchRunner runner(&window);
        code = runner.run({("-open=" + job).toUtf8()});
    }
    said = ::testing::internal::GetCapturedStderr();
    sessionLog.setWarningsToStandardError(false);
    return code;
}

int count(const std::string& text, const QString& part)
{
    return QString::fromStdString(text).count(part);
}

} // namespace

// The load switched on in three dimensions, where the project names only
// two-dimensional gravity values: Calculate says why in a box, once; the
// results are out of date and the picture of the last ones goes. A display
// switch that meets the same failure says nothing more. In a batch run the
// first -save that calculates says it in its line, a later one fails on the
// results that are not current. Switched off, the load asks nothing more
// than the results calculated without it.
TEST(CalculateOutcomes, ALoadThatCannotBeAppliedIsRefusedInTheWindowAndInABatch)
{
    GeneratedWindow w(QStringLiteral("outcome-load3d"), {QStringLiteral("--grid=5x4"), QStringLiteral("--3d")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    solveIn3d(false);
    ASSERT_TRUE(s.solveSettings.solve3d);
    w.window->toolBar->calculateAction()->trigger();
    ASSERT_TRUE(s.resultsCurrent());
    switchStageLoad(*w.window);
    ASSERT_TRUE(s.currentStagePtr()->loadIncluded);

    const QString refusal = QStringLiteral("Calculation failed: Net 0: the external load of stage \"Stage 2\" is "
                                           "switched on, but the net has no three-dimensional gravity values for "
                                           "node ");
    unattendedPrompts().clearTranscript();
    w.window->toolBar->calculateAction()->trigger();
    QStringList boxes = unattendedPrompts().transcript();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join('\n'));
    EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("Calculate: ") + refusal)) << qPrintable(boxes.at(0));
    EXPECT_TRUE(boxes.at(0).endsWith(QStringLiteral(" of part 0 (Plate0), so that load cannot be applied: load them "
                                                    "(Tools > Load gravity) or switch the load off (Operations tab)")))
        << qPrintable(boxes.at(0));
    w.pictureBox(QStringLiteral("Calculate"), QStringLiteral("calculate-load-refused"));
    EXPECT_EQ(w.window->toolBar->calcState(), 1);
    EXPECT_FALSE(s.resultsCurrent());
    w.window->onActionTextureRainbow();
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1) << "said once";

    // The batch: the load switched off and on again is the state that
    // failed, whose outcome was said; a calculation that solves in between
    // (the load off) lets the next one with the load on try anew.
    switchStageLoad(*w.window);
    w.window->toolBar->calculateAction()->trigger();
    ASSERT_TRUE(s.resultsCurrent());
    switchStageLoad(*w.window);
    std::string said;
    const QString t1 = w.dir + QStringLiteral("/t1.txt"), t2 = w.dir + QStringLiteral("/t2.txt");
    EXPECT_EQ(runJob(*w.window, w.dir, ("-save=" + t1 + "\n-save=" + t2 + "\n").toUtf8(), said), 1);
    EXPECT_EQ(count(said, QStringLiteral("job.txt:1: -save=%1: ").arg(t1) + refusal), 1) << said;
    EXPECT_EQ(count(said, QStringLiteral("the external load of stage")), 1) << said;
    EXPECT_EQ(count(said, QStringLiteral("job.txt:2: -save=%1: The results are not current; no table written").arg(t2)),
              1)
        << said;
    EXPECT_FALSE(QFileInfo::exists(t1));
    EXPECT_FALSE(QFileInfo::exists(t2));

    switchStageLoad(*w.window);
    unattendedPrompts().clearTranscript();
    w.window->toolBar->calculateAction()->trigger();
    EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << qPrintable(w.transcript());
    EXPECT_TRUE(s.resultsCurrent());
    EXPECT_EQ(w.window->toolBar->calcState(), 0);
}

// Friction passes capped at one pass on two nets: the status bar names both
// (not only net 0), once, and keeps saying it while those results are
// shown (a Calculate with nothing to solve, a display switch); a
// calculation whose passes settle takes it back. A batch run says it as a
// warning on standard error, and the command does not fail.
TEST(CalculateOutcomes, TheFrictionCapIsSaidInTheStatusBarAndInABatch)
{
    const QStringList args = {QStringLiteral("--grid=5x4"), QStringLiteral("--3d"), QStringLiteral("--nets=2")};
    auto capped = [](GeneratedWindow& w) {
        solveIn3d(true);
        kyCustomizeMultinet page;
        page.m_radioPrecise->click();
        w.scene()->solveSettings.frictionPassLimit = 1;
    };
    // The session log the window writes.
    auto logged = []() {
        QFile f(sessionLog.getFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).count(kCap) : -1;
    };
    {
        GeneratedWindow w(QStringLiteral("outcome-cap"), args);
        ASSERT_TRUE(w.scene());
        kyNetScene& s = *w.scene();
        capped(w);
        ASSERT_EQ(s.solveSettings.computeAllNets, 1);
        const int before = logged();
        unattendedPrompts().clearTranscript();
        w.window->toolBar->calculateAction()->trigger();
        EXPECT_TRUE(s.resultsCurrent());
        EXPECT_EQ(w.window->toolBar->calcState(), 0);
        EXPECT_EQ(w.window->statusBar()->currentMessage(), kCap);
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << qPrintable(w.transcript());
        EXPECT_EQ(logged(), before + 1);
        w.window->toolBar->calculateAction()->trigger();
        w.window->onActionTextureRainbow();
        EXPECT_EQ(w.window->statusBar()->currentMessage(), kCap);
        EXPECT_EQ(logged(), before + 1) << "said once";
        s.solveSettings.frictionPassLimit = 30;
        w.window->toolBar->calculateAction()->trigger();
        EXPECT_EQ(s.getCalcNetSet()->lastStatus, kyCalcNetSet::Solved);
        EXPECT_TRUE(w.window->statusBar()->currentMessage().isEmpty())
            << qPrintable(w.window->statusBar()->currentMessage());
    }
    {
        GeneratedWindow w(QStringLiteral("outcome-cap-batch"), args);
        ASSERT_TRUE(w.scene());
        capped(w);
        std::string said;
        const QString tables = w.dir + QStringLiteral("/t.txt");
        EXPECT_EQ(runJob(*w.window, w.dir, ("-save=" + tables + "\n").toUtf8(), said), 0) << said;
        EXPECT_EQ(count(said, QStringLiteral("kyln: warning: ") + kCap + QLatin1Char('\n')), 1) << said;
        EXPECT_EQ(count(said, QStringLiteral("kyln: ")), 1) << said;
        EXPECT_TRUE(QFileInfo::exists(tables));
    }
}

// The cap in the status bar of the window shown, to be looked at.
TEST(CalculateOutcomesGl, TheFrictionCapInTheStatusBar)
{
    GeneratedWindow w(QStringLiteral("outcome-cap-shown"),
                      {QStringLiteral("--grid=5x4"), QStringLiteral("--3d"), QStringLiteral("--nets=2")});
    ASSERT_TRUE(w.scene());
    w.window->resize(1400, 900);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    solveIn3d(true);
    {
        kyCustomizeMultinet page;
        page.m_radioPrecise->click();
    }
    w.scene()->solveSettings.frictionPassLimit = 1;
    w.window->toolBar->calculateAction()->trigger();
    EXPECT_EQ(w.window->statusBar()->currentMessage(), kCap);
    kytest::keepPicture(w.window->grab().toImage(), QStringLiteral("friction-cap-status-bar"));
}
