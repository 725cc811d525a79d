// The view toolbar's verification of a gap cloud in the real main window:
// after a verified folder it offers the result plot, and on Yes shows the
// verification plot of the run's results; on No, or after a run of a
// "gapsToVerify" folder, no plot. With KYLN_SHOTS set the plot is saved there.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "dialogs/kyWinDialogPlot.h"
#include "common/kyPromptService.h"
#include "workspace/kyLeftToolBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace {

using namespace kybatchtest;

// The unattended answers, but every dialog run through exec is looked at
// (and pictured) before it is answered.
class PlotWatcher : public kyUnattendedPrompts
{
public:
    PlotWatcher()
    {
        kyPromptService::setUnattended(false);
        kyPromptService::install(this);
    }
    ~PlotWatcher() override
    {
        kyPromptService::install(nullptr);
        kyPromptService::setUnattended(true);
    }
    int exec(QDialog* dialog, int unattendedResult) override
    {
        auto* plot = qobject_cast<kyWinDialogPlot*>(dialog);
        if (plot) {
            ++plots;
            plotType = plot->plotTypeBox()->currentText();
            for (int i = 0; i < plot->plot()->plottableCount(); ++i) {
                QCPAbstractPlottable* p = plot->plot()->plottable(i);
                if (qobject_cast<QCPCurve*>(p))
                    ++curves;
                if (auto* b = qobject_cast<QCPBars*>(p)) {
                    ++bars;
                    for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
                        barTotal += it->value;
                }
            }
            if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS")) {
                plot->resize(900, 600);
                plot->show();
                QApplication::processEvents();
                plot->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/verifyPlot.png"));
            }
        }
        return kyUnattendedPrompts::exec(dialog, unattendedResult);
    }
    QString said() const { return transcript().join(QLatin1Char('\n')); }

    int plots = 0, curves = 0, bars = 0;
    double barTotal = 0;
    QString plotType;
};

TEST(WinMainVerifyPlot, OfferedAfterAVerifiedFolder)
{
    QString dir;
    auto gen = generate(QStringLiteral("winverifyplot"), {QStringLiteral("--grid=6x4"), QStringLiteral("--gap-files=3")}, dir);
    ASSERT_TRUE(gen);
    PlotWatcher prompts;
    auto* window = new kyWinMain;
    window->setupWindow();
    ASSERT_EQ(window->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    const QString cloud = dir + QStringLiteral("/gapcloud");
    ASSERT_FALSE(QDir(cloud).entryList({QStringLiteral("*.bin")}, QDir::Files).isEmpty());

    // Yes: the plot of the results file the run wrote.
    prompts.clearTranscript();
    prompts.queueAnswer(cloud);
    prompts.queueAnswer(int(kyPromptService::Yes));
    window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_TRUE(prompts.said().contains(QStringLiteral("Visualisation: Do you want to plot the result for all slots?")))
        << qPrintable(prompts.said());
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/gaps_TEST/Verify_results/results_data.txt")));
    EXPECT_EQ(prompts.plots, 1);
    EXPECT_EQ(prompts.plotType, QStringLiteral("Verify result"));
    EXPECT_GE(prompts.curves, 1) << "the distribution curve";
    EXPECT_EQ(prompts.bars, 2) << "the gaps below and above the bound";
    EXPECT_GT(prompts.barTotal, 0.0) << "the run's gaps are counted";
    EXPECT_EQ(window->findChild<kyWinDialogPlot*>(), nullptr) << "the dialog is deleted";

    // No: the question, no plot.
    prompts.clearTranscript();
    prompts.queueAnswer(cloud);
    prompts.queueAnswer(int(kyPromptService::No));
    window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_TRUE(prompts.said().contains(QStringLiteral("Visualisation:")));
    EXPECT_EQ(prompts.plots, 1);

    // A "gapsToVerify" folder verifies its sub-folders and asks nothing.
    const QString many = dir + QStringLiteral("/gapsToVerify");
    for (const char* sub : {"a", "b"}) {
        ASSERT_TRUE(QDir(many).mkpath(QLatin1String(sub)));
        ASSERT_TRUE(QFile::copy(cloud + QLatin1Char('/') + QDir(cloud).entryList({QStringLiteral("*.bin")}).first(),
                                many + QLatin1Char('/') + QLatin1String(sub) + QStringLiteral("/g.bin")));
    }
    prompts.clearTranscript();
    prompts.queueAnswer(many);
    window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_FALSE(prompts.said().contains(QStringLiteral("Visualisation:"))) << qPrintable(prompts.said());
    EXPECT_EQ(prompts.plots, 1);
    EXPECT_EQ(prompts.pendingAnswers(), 0);
    delete window;
}

} // namespace
