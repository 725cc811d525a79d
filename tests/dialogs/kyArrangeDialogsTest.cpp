// The arrangement dialogs on a generated project: the enable table of the
// algorithm levels, the radius from the slider, a run started from Arrange
// (Arrange disabled and a second press refused while it runs, Stop), the
// completion box and the initial gaps given back; the probability dialog
// with two groups and aborted; and their pictures.

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"
#include "kyTestPictures.h"
#include "kyGenTestSupport.h"

#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyBox3d.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "dialogs/kyWinDialogArrangeGap.h"
#include "dialogs/kyWinDialogArrangeNumber.h"
#include "dialogs/kyWinDialogArrangeProb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <cmath>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

struct Project {
    QString dir;
    std::unique_ptr<kyNetScene> scene;
    std::unique_ptr<CurrentScene> current;
    explicit Project(const QString& tag, const QStringList& args = {QStringLiteral("--grid=13x7")})
    {
        if (!generateProject(tag, args, dir))
            return;
        scene = std::make_unique<kyNetScene>(nullptr);
        EXPECT_EQ(scene->openProject(dir + QStringLiteral("/proj.kvr")), 0);
        EXPECT_TRUE(scene->loadFixtureModelsAndLibrary(dir + QStringLiteral("/proj.kvr")));
        scene->getCalcNetSet()->dataFolder = dir;
        current = std::make_unique<CurrentScene>(scene.get());
        sessionLog.setFolder(dir);
    }
};

int countInLog(const char* text)
{
    QFile log(sessionLog.getFilePath());
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return log.readAll().count(text);
}

} // namespace

// Each level of the number dialog sets the slider, the iterations, the
// objective buttons and the check boxes as its row of the table says; the
// radius text follows the slider.
TEST(ArrangeDialogs, NumberDialogLevelsAndRadius)
{
    Project p(QStringLiteral("arrDlgLevels"));
    ASSERT_TRUE(p.scene);
    kyWinDialogArrangeNumber d;
    EXPECT_EQ(currentArrangeNumberDialog, &d);
    EXPECT_EQ(d.m_spinNumFasteners->value(), 30);
    EXPECT_FALSE(d.m_locRadius->isEnabled());
    EXPECT_FALSE(d.m_numIterations->isEnabled());
    EXPECT_FALSE(d.m_buttonStop->isEnabled());

    // The radius: floor(min + (max - min) x position / 100), min = 1.1 x the
    // smallest hole distance, max = the diagonal of the scene's box.
    kyBox3d box;
    p.scene->boundingBox(box);
    const float maxRadius = (box.max - box.min).length();
    const float minRadius = p.scene->minHoleDistance() * 1.1f;
    auto radius = [&](int position) {
        return double(std::floor(minRadius + (maxRadius - minRadius) * float(position) / 100.0f));
    };
    // Before any level is chosen the field shows the radius of the slider's
    // 50, the radius the run is given.
    EXPECT_EQ(d.m_radiusValue->text().toDouble(), radius(50));
    d.show();
    kytest::keepPicture(d.grab().toImage(), QStringLiteral("arrange-number-dialog"));

    struct Row {
        int level;
        bool slider;
        int position, iterations;
        bool iterationsOn, oldOn, gapRadiosOn, deltaChecked, countOn;
    };
    for (const Row& r : {Row{2, true, 30, 2, true, true, true, false, true},
                         Row{3, true, 99, 2, true, true, true, false, true},
                         Row{4, true, 99, 0, false, true, true, false, true},
                         Row{0, false, 50, 0, false, true, false, false, true},
                         Row{1, false, 50, 0, false, false, false, true, true},
                         Row{5, false, 50, 0, false, false, false, true, false}}) {
        SCOPED_TRACE(r.level);
        d.m_optimizationLevel->setCurrentIndex(r.level);
        EXPECT_EQ(d.m_locRadius->isEnabled(), r.slider);
        EXPECT_EQ(d.m_locRadius->value(), r.position);
        // The field shows the radius the run is given, with the slider
        // enabled or not.
        EXPECT_EQ(d.m_radiusValue->text().toDouble(), radius(r.position));
        EXPECT_EQ(d.m_numIterations->value(), r.iterations);
        EXPECT_EQ(d.m_numIterations->isEnabled(), r.iterationsOn);
        EXPECT_EQ(d.m_chkUseOldFasteners->isEnabled(), r.oldOn);
        EXPECT_EQ(d.m_radioButtonGap->isEnabled(), r.gapRadiosOn);
        EXPECT_EQ(d.m_radioButtonPersent->isEnabled(), r.gapRadiosOn);
        EXPECT_EQ(d.m_radioButtonDeltaForces->isChecked(), r.deltaChecked);
        EXPECT_EQ(d.m_spinDeltaForces->isEnabled(), r.deltaChecked);
        EXPECT_EQ(d.m_spinNumFasteners->isEnabled(), r.countOn);
    }
    // Once a geodesic level was chosen, "selected holes only" stays off.
    d.m_optimizationLevel->setCurrentIndex(2);
    EXPECT_FALSE(d.m_chkSelected->isEnabled());
    // The percentage objective enables its gap.
    d.m_radioButtonPersent->setChecked(true);
    EXPECT_TRUE(d.m_spinMaxGap->isEnabled());
    d.m_radioButtonGap->setChecked(true);
    EXPECT_FALSE(d.m_spinMaxGap->isEnabled());

    for (int position : {0, 37, 99}) {
        d.m_locRadius->setValue(position);
        EXPECT_EQ(d.m_radiusValue->text().toDouble(), radius(position));
    }
}

TEST(ArrangeDialogs, GapDialogLevels)
{
    Project p(QStringLiteral("arrDlgGapLevels"));
    ASSERT_TRUE(p.scene);
    kyWinDialogArrangeGap d;
    EXPECT_EQ(currentArrangeGapDialog, &d);
    EXPECT_DOUBLE_EQ(d.m_spinGap->value(), 0.2);
    struct Row {
        int level;
        bool slider;
        int position, iterations;
        bool iterationsOn;
    };
    for (const Row& r : {Row{1, true, 30, 2, true}, Row{2, true, 99, 2, true}, Row{3, true, 99, 0, false},
                         Row{0, false, 50, 0, false}}) {
        SCOPED_TRACE(r.level);
        d.m_optimizationLevel->setCurrentIndex(r.level);
        EXPECT_EQ(d.m_locRadius->isEnabled(), r.slider);
        EXPECT_EQ(d.m_locRadius->value(), r.position);
        EXPECT_FALSE(d.m_radiusValue->text().isEmpty());
        EXPECT_EQ(d.m_numIterations->value(), r.iterations);
        EXPECT_EQ(d.m_numIterations->isEnabled(), r.iterationsOn);
    }
}

// A run from Arrange: while it runs Arrange is disabled, a second press
// starts nothing, Stop ends it (nothing installed); the dialog closes and
// the initial gaps are those of before.
TEST(ArrangeDialogs, ArrangeRunGuardedAndStopped)
{
    Project p(QStringLiteral("arrDlgRun"));
    ASSERT_TRUE(p.scene);
    ModalPrompts prompts;
    QVector<QVector<float>> gaps;
    p.scene->getSubAreaGaps(gaps);
    const int terms = p.scene->stageTermCount();
    kyWinDialogArrangeNumber d;
    bool arrangeEnabledDuringRun = true, stopEnabledDuringRun = false, runningAfterSecondPress = false;
    const int result = runModal(d, {[&](QWidget*) {
        d.m_optimizationLevel->setCurrentIndex(2);
        d.m_spinNumFasteners->setValue(2);
        // Acts inside the engine's event processing (the engine has shown
        // its first gap).
        auto* timer = new QTimer(&d);
        QObject::connect(timer, &QTimer::timeout, &d, [&, timer] {
            if (!d.isRunning() || d.m_gap->text().isEmpty())
                return;
            timer->stop();
            arrangeEnabledDuringRun = d.m_buttonArrange->isEnabled();
            stopEnabledDuringRun = d.m_buttonStop->isEnabled();
            d.onPressedArrange();
            runningAfterSecondPress = d.isRunning();
            clickButton(d.m_buttonStop);
        });
        timer->start(0);
        clickButton(d.m_buttonArrange);
    }});
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_FALSE(arrangeEnabledDuringRun);
    EXPECT_TRUE(stopEnabledDuringRun);
    EXPECT_TRUE(runningAfterSecondPress);
    EXPECT_EQ(countInLog("+++ ARRANGE BY NUMBER +++"), 1);
    EXPECT_EQ(p.scene->stageTermCount(), terms);
    QVector<QVector<float>> after;
    p.scene->getSubAreaGaps(after);
    EXPECT_EQ(after, gaps);
    arrangeStopRequested = false;
}

// A complete run of the gap dialog shows its completion box and installs
// fasteners.
TEST(ArrangeDialogs, GapDialogCompletes)
{
    Project p(QStringLiteral("arrDlgGapRun"));
    ASSERT_TRUE(p.scene);
    ModalPrompts prompts;
    // From empty holes the gap with every hole fastened is the smaller.
    auto solve = [&]() {
        p.scene->setCalcOutdated(true, true);
        p.scene->getCalcNetSet()->solveCurrentNet();
        return p.scene->lastMaxGap;
    };
    for (int h = p.scene->holes.size() - 1; h >= 0; --h)
        p.scene->setHoleFastened(h, false);
    const float initial = solve();
    for (int h = 0; h < p.scene->holes.size(); ++h)
        p.scene->setHoleFastened(h, true);
    const float all = solve();
    for (int h = p.scene->holes.size() - 1; h >= 0; --h)
        p.scene->setHoleFastened(h, false);
    ASSERT_LT(all, initial);
    const int terms = p.scene->stageTermCount();
    kyWinDialogArrangeGap d;
    const int result = runModal(d, {[&](QWidget*) {
        d.m_spinGap->setValue(double(all + 0.5f * (initial - all)));
        clickButton(d.m_buttonArrange);
    }});
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_GT(p.scene->stageTermCount(), terms);
    EXPECT_TRUE(prompts.transcript().join(QLatin1Char('\n')).contains(QLatin1String("Auto arrangement by gap is complete")))
        << prompts.transcript().join(QLatin1Char('\n')).toStdString();
}

// The probability dialog: the two-groups check box is on offer. A run over
// a small cloud from empty holes, with two groups, ends with the box that
// gives both groups' probabilities and the second group's fasteners
// installed; a run with one group aborted from its progress dialog (Arrange
// disabled meanwhile) says that nothing is installed and installs nothing.
// Either way the initial gaps are those of before, and the box says that a
// cloud of two gaps gives a rough estimate, with its standard error.
TEST(ArrangeDialogs, ProbabilityDialogRuns)
{
    Project p(QStringLiteral("arrDlgProb"));
    ASSERT_TRUE(p.scene);
    ModalPrompts prompts;
    headlessServices().setDataPath(p.dir);
    for (int h = p.scene->holes.size() - 1; h >= 0; --h)
        p.scene->setHoleFastened(h, false);
    QVector<QVector<float>> gaps;
    p.scene->getSubAreaGaps(gaps);
    const QString cloud = p.dir + QStringLiteral("/cloud");
    QDir().mkpath(cloud);
    for (int m = 0; m < 2; ++m) {
        QVector<QVector<float>> member = gaps;
        for (auto& a : member)
            for (float& g : a)
                g += 0.05f * float(m);
        p.scene->setSubAreaGaps(member);
        ASSERT_TRUE(p.scene->saveGapToBin(cloud + QStringLiteral("/gap%1.bin").arg(m), true));
    }
    p.scene->setSubAreaGaps(gaps);
    auto fastened = [&]() {
        int n = 0;
        for (const kyHoleTerm* h : p.scene->holes)
            n += h->installedFixture ? 1 : 0;
        return n;
    };
    struct Case {
        bool twoGroups, abort;
        const char* shown;
    };
    for (const Case& c : {Case{true, false, "with estimated probabilities "},
                          Case{false, true, "stopped: no fastener is installed"}}) {
        SCOPED_TRACE(c.shown);
        prompts.clearTranscript();
        kyWinDialogArrangeProb d;
        EXPECT_TRUE(d.m_chkTwoGroups->isEnabled());
        EXPECT_FALSE(d.m_chkTwoGroups->isChecked());
        d.m_chkTwoGroups->setChecked(c.twoGroups);
        d.m_probLimit->setValue(0.5);
        d.m_gapLimit->setValue(0.05);
        bool aborted = false, arrangeEnabledDuringRun = true;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::allWidgets()) {
                auto* progress = qobject_cast<QProgressDialog*>(w);
                if (progress && !progress->wasCanceled() && !aborted) {
                    arrangeEnabledDuringRun = d.m_buttonArrange->isEnabled();
                    aborted = true;
                    progress->cancel();
                }
            }
        });
        if (c.abort)
            timer.start(0);
        EXPECT_TRUE(d.arrange(cloud, 0, d.m_chkTwoGroups->isChecked()));
        timer.stop();
        EXPECT_EQ(aborted, c.abort);
        const QString shown = prompts.transcript().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(QLatin1String(c.shown))) << shown.toStdString();
        // A cloud of two gaps: the result says what its estimate is worth.
        EXPECT_TRUE(shown.contains(QLatin1String("The cloud holds only 2 initial gaps (at least 100 are required")))
            << shown.toStdString();
        EXPECT_TRUE(d.m_buttonArrange->isEnabled());
        if (c.abort) {
            EXPECT_FALSE(arrangeEnabledDuringRun);
            EXPECT_EQ(fastened(), 0);
        } else {
            EXPECT_TRUE(shown.contains(QLatin1String("% and "))) << shown.toStdString();
            EXPECT_EQ(d.m_progressBar->value(), 100);
            // The second group's fasteners stand in the project, as many
            // as shown; they are taken out again for the next run.
            EXPECT_GT(fastened(), 0);
            EXPECT_EQ(d.m_iterNumber->text().toInt(), fastened());
            for (int h = p.scene->holes.size() - 1; h >= 0; --h)
                p.scene->setHoleFastened(h, false);
        }
        QVector<QVector<float>> after;
        p.scene->getSubAreaGaps(after);
        EXPECT_EQ(after, gaps);
    }
    kytest::resetDataPath();
}

// A cloud of one gap whose level cannot be reached with every main-part hole
// fastened: the box says so, with the estimate, the report named with its
// folder and what one gap's estimate is worth; nothing is installed. The
// folder chooser starts in the project's folder.
TEST(ArrangeDialogs, ProbabilityOneGapCloudSaysWhy)
{
    Project p(QStringLiteral("arrDlgProbOne"), {QStringLiteral("--grid=7x5"), QStringLiteral("--gap-files=1")});
    ASSERT_TRUE(p.scene);
    ModalPrompts prompts;
    headlessServices().setDataPath(p.dir);
    for (int h = p.scene->holes.size() - 1; h >= 0; --h)
        p.scene->setHoleFastened(h, false);
    const QString cloud = p.dir + QStringLiteral("/one");
    QDir().mkpath(cloud);
    ASSERT_TRUE(QFile::copy(p.dir + QStringLiteral("/gapcloud/gap000.bin"), cloud + QStringLiteral("/gap0.bin")));
    kyWinDialogArrangeProb d;
    d.m_probLimit->setValue(1.0);
    d.m_gapLimit->setValue(0.001);
    prompts.clearTranscript();
    prompts.queueAnswer(cloud);
    d.onPressedArrange();
    const QStringList t = prompts.transcript();
    ASSERT_GE(t.size(), 2) << t.join('\n').toStdString();
    EXPECT_EQ(t.first(), QStringLiteral("Choose folder with gaps: ") + p.dir);
    const QString said = t.last();
    EXPECT_TRUE(said.startsWith(QStringLiteral("Error: The required probability of 100% cannot be reached: with every "
                                               "hole through the main part fastened the estimated probability is ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("(\"No empty holes\"); no fastener is installed.\r\nFull results are in "
                                             "\"gaps_TEST/Arrange_by_probability_Out.txt\" and "
                                             "\"gaps_TEST/Arrange_by_probability_Verification.txt\"")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("The cloud holds only 1 initial gaps (at least 100 are required for a "
                                             "reliable estimate): the error of the estimate cannot be told from one "
                                             "gap")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Some error occurs"))) << said.toStdString();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), said.mid(7), QMessageBox::Ok);
    savePicture(box, QStringLiteral("probabilityOneGapCloud"));
    for (const kyHoleTerm* h : p.scene->holes)
        EXPECT_EQ(h->installedFixture, nullptr);
    kytest::resetDataPath();
}

TEST(ArrangeDialogsGl, Pictures)
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    Project p(QStringLiteral("arrDlgPictures"));
    ASSERT_TRUE(p.scene);
    kyWinDialogArrangeNumber number;
    number.m_optimizationLevel->setCurrentIndex(2);
    EXPECT_TRUE(savePicture(number, QStringLiteral("arrange_by_number")));
    EXPECT_EQ(cutOffTexts(number), QStringList());
    kyWinDialogArrangeGap gap;
    gap.m_optimizationLevel->setCurrentIndex(1);
    EXPECT_TRUE(savePicture(gap, QStringLiteral("arrange_by_gap")));
    EXPECT_EQ(cutOffTexts(gap), QStringList());
    kyWinDialogArrangeProb probability;
    EXPECT_TRUE(savePicture(probability, QStringLiteral("arrange_by_probability")));
    EXPECT_EQ(cutOffTexts(probability), QStringList());
}
