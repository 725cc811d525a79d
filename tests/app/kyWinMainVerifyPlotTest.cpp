// The view toolbar's verification of a gap cloud in the real main window:
// after a verified folder it offers the result plot, and on Yes shows the
// verification plot of the run's results; on No, or after a run of a
// "gapsToVerify" folder, no plot. With KYLN_SHOTS set the plot is saved there.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyGeneratedWindow.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "dialogs/kyWinDialogPlot.h"
#include "common/kyPromptService.h"
#include "workspace/kyLeftToolBar.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <qcustomplot.h>

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace kybatchtest;

// The unattended answers, but every dialog run through exec is looked at
// (and pictured) before it is answered.
// Unattended answers through a service in force while it lives, which
// runs no dialog's own loop but lets a derived class look at each.
class InstalledPrompts : public kyUnattendedPrompts
{
public:
    InstalledPrompts()
    {
        kyPromptService::setUnattended(false);
        kyPromptService::install(this);
    }
    ~InstalledPrompts() override
    {
        kyPromptService::install(nullptr);
        kyPromptService::setUnattended(true);
    }
};

class PlotWatcher : public InstalledPrompts
{
public:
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
    prompts.queueAnswer(int(kyPromptService::Ok)); // the reports written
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
    prompts.queueAnswer(int(kyPromptService::Ok));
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
    // A sub-folder that is a link out of the project is not read, and said.
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::copy(many + QStringLiteral("/a/g.bin"), outside.path() + QStringLiteral("/g.bin")));
    ASSERT_TRUE(QFile::link(outside.path(), many + QStringLiteral("/c")));
    prompts.clearTranscript();
    prompts.queueAnswer(many);
    window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_TRUE(prompts.said().contains(QStringLiteral("gapsToVerify/c/ is a link to %1, outside the project: not "
                                                       "verified")
                                            .arg(outside.path())))
        << qPrintable(prompts.said());
    EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/Verify in nodes")));
    EXPECT_FALSE(prompts.said().contains(QStringLiteral("Visualisation:"))) << qPrintable(prompts.said());
    EXPECT_EQ(prompts.plots, 1);
    EXPECT_EQ(prompts.pendingAnswers(), 0);
    delete window;
}

// Tools > Plot statistics after the runs that write its data: each of the
// four kinds is drawn from them with labelled axes and no message; before
// the runs each says what it needs. Pictured with KYLN_SHOTS.
class PlotWalker : public InstalledPrompts
{
public:
    struct Seen {
        int bars = 0;
        double counted = 0.0;
        QString message, xLabel, yLabel;
        bool legend = false;
        double xUpper = 0.0;
        QSet<QRgb> colours; // of the series' bars
    };
    int exec(QDialog* dialog, int unattendedResult) override
    {
        if (auto* plot = qobject_cast<kyWinDialogPlot*>(dialog)) {
            for (int k = 0; k < plot->plotTypeBox()->count(); ++k) {
                plot->plotTypeBox()->setCurrentIndex(k);
                Seen s;
                for (int i = 0; i < plot->plot()->plottableCount(); ++i)
                    if (auto* b = qobject_cast<QCPBars*>(plot->plot()->plottable(i))) {
                        ++s.bars;
                        s.colours.insert(b->brush().color().rgb());
                        for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
                            s.counted += it->value;
                    }
                s.message = plot->message();
                s.xLabel = plot->plot()->xAxis->label();
                s.yLabel = plot->plot()->yAxis->label();
                s.legend = plot->plot()->legend->visible();
                s.xUpper = plot->plot()->xAxis->range().upper;
                seen.insert(plot->plotTypeBox()->currentText(), s);
                if (!qEnvironmentVariableIsEmpty("KYLN_SHOTS")) {
                    plot->resize(1000, 600);
                    plot->show();
                    QApplication::processEvents();
                    plot->grab().save(qEnvironmentVariable("KYLN_SHOTS") + QStringLiteral("/plot_%1_%2.png")
                                                                              .arg(tag)
                                                                              .arg(k));
                }
            }
        }
        return kyUnattendedPrompts::exec(dialog, unattendedResult);
    }
    QMap<QString, Seen> seen;
    QString tag;
};

TEST(WinMainVerifyPlot, EveryPlotKindFromTheRunsFiles)
{
    PlotWalker prompts;
    GeneratedWindow w(QStringLiteral("winplotkinds"), {QStringLiteral("--grid=6x4"), QStringLiteral("--gap-files=4")});
    ASSERT_TRUE(w.scene());
    kyWinMain* window = w.window;
    const QString& dir = w.dir;
    const QStringList kinds = {QStringLiteral("Mean Forces"), QStringLiteral("Max Forces"), QStringLiteral("Force info"),
                               QStringLiteral("Verify result")};

    // Before any run: every kind names what it needs.
    prompts.tag = QStringLiteral("empty");
    window->onActionPrintPlot();
    ASSERT_EQ(prompts.seen.size(), 4);
    for (const QString& kind : kinds) {
        const PlotWalker::Seen& s = prompts.seen.value(kind);
        EXPECT_EQ(s.bars, 0) << qPrintable(kind);
        EXPECT_FALSE(s.xLabel.isEmpty()) << qPrintable(kind);
        EXPECT_FALSE(s.yLabel.isEmpty()) << qPrintable(kind);
    }
    for (const QString& kind : {kinds.at(0), kinds.at(1)})
        EXPECT_TRUE(prompts.seen.value(kind).message.contains(QStringLiteral("Calculate forces for gap cloud")))
            << qPrintable(prompts.seen.value(kind).message);
    EXPECT_TRUE(prompts.seen.value(kinds.at(2)).message.contains(QStringLiteral("_forces_INFO.txt")))
        << qPrintable(prompts.seen.value(kinds.at(2)).message);
    EXPECT_TRUE(prompts.seen.value(kinds.at(3)).message.contains(QStringLiteral("results_data.txt")))
        << qPrintable(prompts.seen.value(kinds.at(3)).message);

    // The forces over the cloud and its verification (no plot offered now).
    prompts.queueAnswer(0.02);
    prompts.queueAnswer(dir + QStringLiteral("/gapcloud"));
    prompts.queueAnswer(dir + QStringLiteral("/gaps_TEST/Forces_results/summary.txt"));
    window->getVertToolBar()->onActionCalcForces();
    // Forces but no verification yet: the verification plot, chosen after
    // the forces by group, shows empty axes, not their ranges and legend.
    prompts.seen.clear();
    prompts.tag = QStringLiteral("forces");
    window->onActionPrintPlot();
    EXPECT_TRUE(prompts.seen.value(kinds.at(2)).legend);
    EXPECT_GT(prompts.seen.value(kinds.at(2)).xUpper, 5.0);
    EXPECT_FALSE(prompts.seen.value(kinds.at(3)).legend);
    EXPECT_EQ(prompts.seen.value(kinds.at(3)).xUpper, 5.0);
    EXPECT_EQ(prompts.seen.value(kinds.at(3)).bars, 0);
    prompts.queueAnswer(dir + QStringLiteral("/gapcloud"));
    prompts.queueAnswer(int(kyPromptService::No));
    window->getVertToolBar()->onActionVerifyGapArrange();
    EXPECT_EQ(prompts.pendingAnswers(), 0);

    prompts.seen.clear();
    prompts.tag = QStringLiteral("runs");
    window->onActionPrintPlot();
    // The forces by fastener group: one series per diameter, each in its
    // own colour.
    EXPECT_GE(prompts.seen.value(kinds.at(2)).bars, 2);
    EXPECT_EQ(prompts.seen.value(kinds.at(2)).colours.size(), prompts.seen.value(kinds.at(2)).bars);
    for (const QString& kind : kinds) {
        const PlotWalker::Seen& s = prompts.seen.value(kind);
        EXPECT_GE(s.bars, 1) << qPrintable(kind);
        EXPECT_GT(s.counted, 0.0) << qPrintable(kind);
        EXPECT_TRUE(s.message.isEmpty()) << qPrintable(kind) << ": " << qPrintable(s.message);
        EXPECT_FALSE(s.xLabel.isEmpty()) << qPrintable(kind);
    }
}

} // namespace
