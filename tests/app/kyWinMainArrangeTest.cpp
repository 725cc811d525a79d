// The arrangement dialogs in the real main window: a number larger than the
// free positions is refused with both counts and the dialog stays open for
// the number to be corrected; the calculation indicator shows the results
// as they are (unchanged after the refused run or a run that changed
// nothing, current after an arrangement, out of date after its undo, which
// solves nothing, and current again after the redo that comes back to the
// calculated fixtures; never "calculating" while nothing runs); the view
// after an arrangement and its redo is the calculation of the fixtures
// installed, after its undo and a Calculate that of the fixtures left; the window's events are processed during a run over a
// gap cloud before its first trial move; the iteration shown at the end is
// the one reached, not the one asked for. With KYLN_SHOTS set, the dialogs
// are pictured mid-run.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeParams.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kySubArea.h"
#include "common/kyNumberText.h"
#include "dialogs/kyWinDialogArrangeGap.h"
#include "dialogs/kyWinDialogArrangeProb.h"
#include "dialogs/kyWinDialogArrangeNumber.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QStatusBar>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

int freePositions(const kyNetScene& scene)
{
    kyArrangeParams params;
    kyArrangeEngine::collectEmptyCandidateHoles(false, scene, params);
    return params.candidates.size();
}

// Every hole of the generated project emptied (it comes with fasteners).
void emptyHoles(kyNetScene& scene)
{
    for (int h = scene.holes.size() - 1; h >= 0; --h)
        scene.setHoleFastened(h, false);
}

// Pictures the dialog once while it runs with its bar moved.
void pictureWhileRunning(kyArrangeDialogBase* d, const QString& name, bool* taken)
{
    auto* timer = new QTimer(d);
    QObject::connect(timer, &QTimer::timeout, d, [d, name, taken, timer] {
        if (!d->isRunning() || d->m_progressBar->value() == 0)
            return;
        timer->stop();
        *taken = true;
        if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS"))
            d->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QLatin1Char('/') + name + QStringLiteral(".png"));
    });
    timer->start(0);
}

} // namespace

TEST(WinMainArrange, RefusedNumberRunUndoAndRedo)
{
    GeneratedWindow w(QStringLiteral("winarrange"), {QStringLiteral("--grid=7x5")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyToolBar* bar = w.window->getHorToolBar();
    emptyHoles(*w.scene());
    w.window->onActionCalculate();
    ASSERT_EQ(bar->calcState(), 0);
    const int free = freePositions(*w.scene());
    ASSERT_GT(free, 3);
    const int terms = w.scene()->stageTermCount();
    kytest::ModalPrompts prompts;

    bool openAfterRefusal = false, pictured = false;
    int numberAfterRefusal = -1, stateAfterRefusal = -1;
    QString refusal;
    int updatesBefore = 0, barAtTheEnd = -1;
    kytest::driveModal(
        {[&](QWidget* modal) {
             auto* d = qobject_cast<kyWinDialogArrangeNumber*>(modal);
             ASSERT_NE(d, nullptr);
             d->m_optimizationLevel->setCurrentIndex(0);
             d->m_spinNumFasteners->setValue(free + 1);
             kytest::clickButton(d->m_buttonArrange);
             openAfterRefusal = d->isVisible() && !d->isRunning();
             numberAfterRefusal = d->m_spinNumFasteners->value();
             stateAfterRefusal = bar->calcState();
             refusal = prompts.transcript().join(QLatin1Char('\n'));
         },
         [&](QWidget* modal) {
             auto* d = qobject_cast<kyWinDialogArrangeNumber*>(modal);
             ASSERT_NE(d, nullptr);
             d->m_spinNumFasteners->setValue(3);
             pictureWhileRunning(d, QStringLiteral("arrangeNumberRunning"), &pictured);
             updatesBefore = w.window->viewUpdateCount();
             kytest::clickButton(d->m_buttonArrange);
             barAtTheEnd = d->m_progressBar->value();
         }},
        [&] { w.window->onActionArrangeByNumber(); });

    EXPECT_TRUE(refusal.contains(QStringLiteral("%1 free for %2 new fasteners").arg(free).arg(free + 1)))
        << qPrintable(refusal);
    EXPECT_TRUE(openAfterRefusal) << "the number can be corrected";
    EXPECT_EQ(numberAfterRefusal, free + 1);
    EXPECT_EQ(stateAfterRefusal, 0) << "nothing changed: the results are still current";
    EXPECT_TRUE(pictured) << "the progress bar moved during the run";
    EXPECT_EQ(barAtTheEnd, 100) << "the finished run shows a full bar";

    // The arrangement: installed and calculated, the view asked to repaint.
    EXPECT_EQ(w.scene()->stageTermCount(), terms + 3);
    EXPECT_EQ(bar->calcState(), 0);
    EXPECT_FALSE(w.scene()->calcOutdated);
    EXPECT_GT(w.window->viewUpdateCount(), updatesBefore);
    // Undo and redo solve nothing (the session's script log holds no
    // calculation): after the undo the results are out of date, the redo
    // comes back to the fixtures they were calculated for.
    for (auto id : {kyToolBar::Undo, kyToolBar::Redo}) {
        const int before = w.window->viewUpdateCount();
        const int runs = w.scene()->getCalcNetSet()->runCounter;
        ASSERT_TRUE(bar->action(id)->isEnabled());
        bar->action(id)->trigger();
        EXPECT_GT(w.window->viewUpdateCount(), before) << id;
        EXPECT_EQ(bar->calcState(), id == kyToolBar::Undo ? 1 : 0) << id;
        EXPECT_EQ(w.scene()->calcOutdated, id == kyToolBar::Undo) << id;
        EXPECT_EQ(w.scene()->getCalcNetSet()->runCounter, runs) << id;
        EXPECT_EQ(w.scene()->stageTermCount(), id == kyToolBar::Undo ? terms : terms + 3);
        const QString said = w.window->statusBar()->currentMessage();
        EXPECT_TRUE(said.endsWith(id == kyToolBar::Undo ? QStringLiteral("; the results are out of date (Calculate)")
                                                        : QStringLiteral("; the results shown are current")))
            << qPrintable(said);
    }
}

TEST(WinMainArrange, GapCloudRunKeepsTheWindowCurrentAndShowsTheIterationReached)
{
    GeneratedWindow w(QStringLiteral("winarrangecloud"), {QStringLiteral("--grid=9x7"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    emptyHoles(*w.scene());
    kytest::ModalPrompts prompts;
    prompts.queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    int ticksBeforeFirstTrial = 0;
    bool pictured = false;
    QString shownAtEnd;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeNumber*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(2); // iterative, constant radius
                           d->m_numIterations->setValue(200);
                           d->m_spinNumFasteners->setValue(2);
                           d->m_chkUseGapCloud->setChecked(true);
                           // The window's events while the run places its
                           // fasteners over the cloud, before any trial move.
                           auto* timer = new QTimer(d);
                           QObject::connect(timer, &QTimer::timeout, d, [&, d] {
                               if (d->isRunning() && d->m_iterNumber->text() == QStringLiteral("0"))
                                   ++ticksBeforeFirstTrial;
                           });
                           timer->start(0);
                           pictureWhileRunning(d, QStringLiteral("arrangeCloudRunning"), &pictured);
                           kytest::clickButton(d->m_buttonArrange);
                           shownAtEnd = d->m_iterNumber->text();
                       }},
                       [&] { w.window->onActionArrangeByNumber(); });
    const QString said = prompts.transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Auto arrangement by number is complete"))) << qPrintable(said);
    // The cloud's chooser starts in the project's data folder.
    EXPECT_TRUE(prompts.transcript().contains(QStringLiteral("Choose folder with gaps: ") + w.dir)) << qPrintable(said);
    EXPECT_GT(ticksBeforeFirstTrial, 0) << "events are processed between the solves of the cloud";
    EXPECT_TRUE(pictured);
    bool ok = false;
    const int reached = shownAtEnd.toInt(&ok);
    EXPECT_TRUE(ok) << qPrintable(shownAtEnd);
    EXPECT_GE(reached, 1);
    EXPECT_LT(reached, 200) << "the iteration reached, not the number asked for";
}

TEST(WinMainArrange, GapDialogShowsProgress)
{
    GeneratedWindow w(QStringLiteral("winarrangegap"), {QStringLiteral("--grid=9x7")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    // From empty holes the gap with every hole fastened is the smaller; the
    // required gap lies between.
    auto solve = [&s] {
        s.setCalcOutdated(true, true);
        s.getCalcNetSet()->solveCurrentNet();
        return s.lastMaxGap;
    };
    emptyHoles(s);
    const float initial = solve();
    for (int h = 0; h < s.holes.size(); ++h)
        s.setHoleFastened(h, true);
    const float all = solve();
    emptyHoles(s);
    ASSERT_LT(all, initial);
    kytest::ModalPrompts prompts;
    bool pictured = false;
    int barMaximum = 0, barAtTheEnd = -1;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeGap*>(modal);
                           ASSERT_NE(d, nullptr);
                           barMaximum = d->m_progressBar->maximum();
                           d->m_optimizationLevel->setCurrentIndex(0);
                           d->m_spinGap->setValue(double(all + 0.3f * (initial - all)));
                           pictureWhileRunning(d, QStringLiteral("arrangeGapRunning"), &pictured);
                           kytest::clickButton(d->m_buttonArrange);
                           barAtTheEnd = d->m_progressBar->value();
                       }},
                       [&] { w.window->onActionArrangeByGap(); });
    EXPECT_EQ(barMaximum, 100);
    EXPECT_EQ(barAtTheEnd, 100) << "the finished run shows a full bar";
    EXPECT_TRUE(pictured) << "the by-gap run moves its progress bar";
    EXPECT_TRUE(prompts.transcript().join(QLatin1Char('\n')).contains(QStringLiteral("Auto arrangement by gap is complete")))
        << qPrintable(prompts.transcript().join(QLatin1Char('\n')));
}

// A required gap far below what every hole fastened gives: the bar shows the
// check with every hole fastened half done while it runs, and full when the
// run has ended out of reach (before its warning) and after it; "Gap, mm"
// then shows the best gap the warning names (not the last one the
// initial positioning evaluated); nothing is installed.
TEST(WinMainArrange, UnreachableGapRunMovesAndFillsItsBar)
{
    GeneratedWindow w(QStringLiteral("winarrangegapfar"), {QStringLiteral("--grid=8x6"), QStringLiteral("--nets=2")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    emptyHoles(s);
    for (int h = 0; h < s.holes.size(); ++h)
        s.setHoleFastened(h, true);
    s.setCalcOutdated(true, true);
    s.getCalcNetSet()->solveCurrentNet();
    const float all = s.lastMaxGap;
    emptyHoles(s);
    ASSERT_GT(all, 0.002f);
    const int before = s.stageTermCount();
    kytest::ModalPrompts prompts;
    QVector<int> whileRunning;
    int barAtTheEnd = -1;
    QString gapShown;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeGap*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(0);
                           d->m_spinGap->setValue(double(all) * 0.5);
                           // Every figure the run sets on the bar.
                           const QMetaObject::Connection seen = QObject::connect(
                               d->m_progressBar, &QProgressBar::valueChanged, [&whileRunning, d](int value) {
                                   if (d->isRunning())
                                       whileRunning.append(value);
                               });
                           kytest::clickButton(d->m_buttonArrange);
                           QObject::disconnect(seen);
                           barAtTheEnd = d->m_progressBar->value();
                           gapShown = d->m_gap->text();
                           kytest::keepPicture(d->grab().toImage(), QStringLiteral("arrangeGapOutOfReach"));
                           kytest::clickButton(d->m_buttonCancel);
                       }},
                       [&] { w.window->onActionArrangeByGap(); });
    const QString said = prompts.transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Required gap is unreachable"))) << qPrintable(said);
    const QString lead = QStringLiteral("leaves a largest gap of ");
    const int at = said.indexOf(lead);
    ASSERT_GE(at, 0) << qPrintable(said);
    const QString best = said.mid(at + lead.size()).section(QLatin1Char(' '), 0, 0);
    double bestGap = 0.0;
    ASSERT_TRUE(kyReadTypedNumber(best, &bestGap)) << qPrintable(best);
    EXPECT_GT(bestGap, 0.0);
    EXPECT_EQ(gapShown.toStdString(), kyShownNumber(bestGap, 'g', 4).toStdString()) << qPrintable(said);
    EXPECT_TRUE(whileRunning.contains(50)) << "the check shows its half";
    ASSERT_FALSE(whileRunning.isEmpty());
    EXPECT_EQ(whileRunning.last(), 100) << "full when the run ends out of reach";
    EXPECT_EQ(barAtTheEnd, 100) << "and after it";
    EXPECT_EQ(s.stageTermCount(), before);
}

// A required gap the current arrangement already keeps: news, not an error,
// with the gap found, which "Gap, mm" shows too; nothing is installed.
TEST(WinMainArrange, GapAlreadyReachedIsNewsNotAnError)
{
    GeneratedWindow w(QStringLiteral("winarrangegapreached"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    s.setCalcOutdated(true, true);
    s.getCalcNetSet()->solveCurrentNet();
    const int before = s.stageTermCount();
    bool openAfter = false;
    QString gapShown;
    kytest::ModalPrompts prompts;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeGap*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(0);
                           d->m_spinGap->setValue(double(s.lastMaxGap) + 0.5);
                           kytest::clickButton(d->m_buttonArrange);
                           // The gap can be corrected: the dialog stays.
                           openAfter = d->isVisible() && !d->isRunning() && d->m_buttonArrange->isEnabled();
                           gapShown = d->m_gap->text();
                           kytest::keepPicture(d->grab().toImage(), QStringLiteral("arrangeGapOutOfReach"));
                           kytest::clickButton(d->m_buttonCancel);
                       }},
                       [&] { w.window->onActionArrangeByGap(); });
    const QString said = prompts.transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("is already less than the required gap: no fastener is installed")))
        << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("Error log"))) << qPrintable(said);
    EXPECT_EQ(gapShown.toStdString(), kyShownNumber(double(s.lastMaxGap), 'g', 4).toStdString());
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(s.stageTermCount(), before);
}

// A by-gap run whose required gap cannot be reached changes nothing: the
// indicator shows the results as they were before the run (current), and
// so does the view.
TEST(WinMainArrange, UnreachableGapLeavesTheIndicatorAsItWas)
{
    GeneratedWindow w(QStringLiteral("winarrangegapunreachable"), {QStringLiteral("--grid=7x5")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    kyToolBar* bar = w.window->getHorToolBar();
    emptyHoles(s);
    w.window->onActionCalculate();
    ASSERT_EQ(bar->calcState(), 0);
    const int terms = s.stageTermCount();
    const int steps = w.window->undoStack->count();
    const QString range = w.window->minEdit->text() + w.window->maxEdit->text();
    kytest::ModalPrompts prompts;
    QSet<int> duringRun;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeGap*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(0);
                           d->m_spinGap->setValue(0.0);
                           auto* timer = new QTimer(d);
                           QObject::connect(timer, &QTimer::timeout, d, [&] {
                               if (s.getCalcNetSet()->inSolveRun())
                                   duringRun.insert(bar->calcState());
                           });
                           timer->start(0);
                           kytest::clickButton(d->m_buttonArrange);
                           timer->stop();
                           kytest::clickButton(d->m_buttonCancel);
                       }},
                       [&] { w.window->onActionArrangeByGap(); });
    const QString said = prompts.transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Required gap is unreachable"))) << qPrintable(said);
    EXPECT_EQ(s.stageTermCount(), terms);
    EXPECT_EQ(w.window->undoStack->count(), steps);
    EXPECT_EQ(duringRun, QSet<int>{2}) << "running while the trials solve";
    EXPECT_EQ(bar->calcState(), 0) << "nothing changed: the results are current";
    EXPECT_FALSE(s.calcOutdated);
    EXPECT_EQ(w.window->minEdit->text() + w.window->maxEdit->text(), range);
}

namespace {

// The results the nodes and sub-areas hold, bit for bit.
QByteArray resultBytes(const kyNetScene& s)
{
    QByteArray out;
    for (const kyComplexNode& n : s.complexNodes)
        out.append(reinterpret_cast<const char*>(&n.displacement), int(sizeof n.displacement));
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps)
            out.append(reinterpret_cast<const char*>(&g.gap), int(sizeof g.gap));
    return out;
}

} // namespace

// Arrangements that end installing nothing leave the indicator as it was
// before them at every moment: while their report is shown, with their
// dialog still open after it, and after it closes; the results in the
// nodes are those shown before, and the range editors too. A table: by gap
// with a gap already kept and one out of reach, by probability with a level
// out of reach, each from a current (grey) and an outdated (green)
// indicator.
TEST(WinMainArrange, RunsThatInstallNothingLeaveTheIndicatorAsItWas)
{
    GeneratedWindow w(QStringLiteral("winarrangenothing"),
                      {QStringLiteral("--grid=6x4"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    kyNetScene& s = *w.scene();
    kyToolBar* bar = w.window->getHorToolBar();
    emptyHoles(s);
    const QString cloud = w.dir + QStringLiteral("/gapcloud");
    struct Case {
        const char* name;
        const char* said;
        std::function<void()> open;
        std::function<void(QWidget*)> run; // sets the dialog up and presses Arrange
        std::function<void(QWidget*)> close;
    };
    auto gapRun = [](double gap) {
        return [gap](QWidget* modal) {
            auto* d = qobject_cast<kyWinDialogArrangeGap*>(modal);
            ASSERT_NE(d, nullptr);
            d->m_optimizationLevel->setCurrentIndex(0);
            d->m_spinGap->setValue(gap);
            kytest::clickButton(d->m_buttonArrange);
        };
    };
    auto gapClose = [](QWidget* modal) {
        kytest::clickButton(qobject_cast<kyWinDialogArrangeGap*>(modal)->m_buttonCancel);
    };
    const Case cases[] = {
        {"by gap, already kept", "is already less than the required gap: no fastener is installed",
         [&] { w.window->onActionArrangeByGap(); }, gapRun(100.0), gapClose},
        {"by gap, out of reach", "Required gap is unreachable", [&] { w.window->onActionArrangeByGap(); },
         gapRun(0.0), gapClose},
        {"by probability, out of reach", "no fastener is installed",
         [&] { w.window->onActionArrangeByProbability(); },
         [&](QWidget* modal) {
             auto* d = qobject_cast<kyWinDialogArrangeProb*>(modal);
             ASSERT_NE(d, nullptr);
             d->m_gapLimit->setValue(0.001);
             d->m_probLimit->setValue(1.0);
             // The prompt service in force answers the folder chooser.
             auto* service = dynamic_cast<kyUnattendedPrompts*>(&prompts());
             ASSERT_NE(service, nullptr);
             service->queueAnswer(cloud);
             kytest::clickButton(d->m_buttonArrange);
         },
         [](QWidget* modal) { kytest::clickButton(qobject_cast<kyWinDialogArrangeProb*>(modal)->m_buttonClose); }},
    };
    for (const Case& c : cases)
        for (bool currentBefore : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (currentBefore ? ", current before" : ", outdated before"));
            w.window->onActionCalculate();
            ASSERT_EQ(bar->calcState(), 0);
            if (!currentBefore) {
                // An edit that is not calculated yet.
                s.setCalcOutdated(true);
                ASSERT_EQ(bar->calcState(), 1);
            }
            const int expected = currentBefore ? 0 : 1;
            const QByteArray results = resultBytes(s);
            const QString range = w.window->minEdit->text() + w.window->maxEdit->text();
            const int terms = s.stageTermCount();
            const int steps = w.window->undoStack->count();
            const int solves = s.getCalcNetSet()->solveCounter;
            QVector<int> atBoxes;
            kytest::WatchingPrompts prompts([&] { atBoxes.append(bar->calcState()); });
            int afterRun = -1;
            QByteArray resultsAfterRun;
            kytest::driveModal({[&](QWidget* modal) {
                                    c.run(modal);
                                    afterRun = bar->calcState();
                                    resultsAfterRun = resultBytes(s);
                                    if (currentBefore && c.name == cases[0].name)
                                        kytest::keepPicture(bar->calculateButton()->grab().toImage(),
                                                    QStringLiteral("indicator-after-arrangement-dialog-open"));
                                    c.close(modal);
                                }},
                               c.open);
            const QString said = prompts.transcript().join(QLatin1Char('\n'));
            EXPECT_TRUE(said.contains(QLatin1String(c.said))) << qPrintable(said);
            EXPECT_GT(s.getCalcNetSet()->solveCounter, solves) << "the run solved trials";
            EXPECT_EQ(s.stageTermCount(), terms);
            EXPECT_EQ(w.window->undoStack->count(), steps);
            ASSERT_FALSE(atBoxes.isEmpty());
            EXPECT_EQ(atBoxes.last(), expected) << "while the report is shown";
            EXPECT_EQ(afterRun, expected) << "with the dialog open after the run";
            EXPECT_EQ(resultsAfterRun, results);
            EXPECT_EQ(bar->calcState(), expected) << "after the dialog closed";
            EXPECT_EQ(s.calcOutdated, !currentBefore);
            EXPECT_EQ(resultBytes(s), results);
            EXPECT_EQ(w.window->minEdit->text() + w.window->maxEdit->text(), range);
        }
}

// Tried as a new user would: a two-net project on an empty stage, Arrange
// by number with 6 fasteners. The view right after the arrangement is the
// one Calculate gives for the fasteners installed, and so is the view after
// its undo and redo; after the undo and a Calculate, the view is the empty
// stage's.
TEST(WinMainArrangeGl, ViewAfterArrangementUndoAndRedoIsTheInstalledFixturesResult)
{
    GeneratedWindow w(QStringLiteral("winarrangeview"),
                      {QStringLiteral("--grid=12x9"), QStringLiteral("--nets=2"), QStringLiteral("--seed=311")});
    ASSERT_TRUE(w.scene());
    w.window->resize(1400, 900);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window));
    kyNetScene& s = *w.scene();
    kyToolBar* bar = w.window->getHorToolBar();
    w.window->onActionCreateNewStage();
    ASSERT_EQ(s.stageTermCount(), 0);
    w.window->onActionCalculate();
    ASSERT_EQ(bar->calcState(), 0);

    // What the window shows: the view and the range editors.
    struct Shown {
        QImage view;
        QString range;
    };
    auto shown = [&] {
        return Shown{w.window->glWidget->grabImage(), w.window->minEdit->text() + " .. " + w.window->maxEdit->text()};
    };
    // What a fresh Calculate of the fixtures installed shows.
    auto calculated = [&] {
        s.setCalcOutdated(true);
        w.window->onActionCalculate();
        EXPECT_FALSE(s.calcOutdated);
        return shown();
    };
    const auto differing = kytest::differingPixelShare;
    const Shown empty = shown();

    kytest::ModalPrompts prompts;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeNumber*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(0);
                           d->m_spinNumFasteners->setValue(6);
                           kytest::clickButton(d->m_buttonArrange);
                       }},
                       [&] { w.window->onActionArrangeByNumber(); });
    ASSERT_EQ(s.stageTermCount(), 6) << qPrintable(prompts.transcript().join('\n'));
    EXPECT_EQ(bar->calcState(), 0);
    const Shown arranged = shown();
    EXPECT_GT(differing(arranged.view, empty.view), 0.02) << "six fasteners change the gap field";
    const Shown fresh = calculated();
    EXPECT_LT(differing(arranged.view, fresh.view), 0.001);
    EXPECT_EQ(arranged.range, fresh.range);
    if (!qEnvironmentVariableIsEmpty("KYLN_TEST_PICTURES")) {
        QDir().mkpath(qEnvironmentVariable("KYLN_TEST_PICTURES"));
        w.window->grab().save(qEnvironmentVariable("KYLN_TEST_PICTURES") + "/arranged-by-number-6.png");
    }

    bar->action(kyToolBar::Undo)->trigger();
    ASSERT_EQ(s.stageTermCount(), 0);
    EXPECT_EQ(bar->calcState(), 1) << "out of date until Calculate";
    bar->action(kyToolBar::Redo)->trigger();
    ASSERT_EQ(s.stageTermCount(), 6);
    EXPECT_EQ(bar->calcState(), 0);
    EXPECT_LT(differing(shown().view, arranged.view), 0.001);
    bar->action(kyToolBar::Undo)->trigger();
    w.window->onActionCalculate();
    EXPECT_EQ(bar->calcState(), 0);
    EXPECT_LT(differing(shown().view, empty.view), 0.001);
}

// Escape or the window's close button during a run ask it to stop, as Stop
// does: the dialog stays up until the run has ended and said how far it got.
TEST(WinMainArrange, EscapeDuringARunStopsIt)
{
    GeneratedWindow w(QStringLiteral("winarrangeescape"), {QStringLiteral("--grid=9x7"), QStringLiteral("--gap-files=6")});
    ASSERT_TRUE(w.scene());
    w.window->show();
    emptyHoles(*w.scene());
    kytest::ModalPrompts prompts;
    prompts.queueAnswer(w.dir + QStringLiteral("/gapcloud"));
    bool visibleAfterEscape = false, escaped = false, stopAsked = false;
    QString shownAtEnd;
    kytest::driveModal({[&](QWidget* modal) {
                           auto* d = qobject_cast<kyWinDialogArrangeNumber*>(modal);
                           ASSERT_NE(d, nullptr);
                           d->m_optimizationLevel->setCurrentIndex(2);
                           d->m_numIterations->setValue(200);
                           d->m_spinNumFasteners->setValue(2);
                           d->m_chkUseGapCloud->setChecked(true);
                           auto* timer = new QTimer(d);
                           QObject::connect(timer, &QTimer::timeout, d, [&, d, timer] {
                               if (!d->isRunning() || d->m_iterNumber->text() == QStringLiteral("0"))
                                   return;
                               timer->stop();
                               QTest::keyClick(d, Qt::Key_Escape);
                               escaped = true;
                               visibleAfterEscape = d->isVisible();
                               stopAsked = !d->m_buttonStop->isEnabled();
                           });
                           timer->start(0);
                           kytest::clickButton(d->m_buttonArrange);
                           shownAtEnd = d->m_iterNumber->text();
                       }},
                       [&] { w.window->onActionArrangeByNumber(); });
    EXPECT_TRUE(escaped);
    EXPECT_TRUE(visibleAfterEscape) << "the dialog stays while its run ends";
    EXPECT_TRUE(stopAsked) << "Escape asks the run to stop, as Stop does";
    EXPECT_LT(shownAtEnd.toInt(), 200);
}
