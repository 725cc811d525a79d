// The selectable form of the result plot dialog: the verification plot with
// its distribution curve, the force log's runs by hole diameter, and the
// mean and largest forces of a forces-over-a-cloud run. With KYLN_PICTURES
// set, each plot is saved there as a picture.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "arrangement/kyCloudForces.h"
#include "arrangement/kyForceCases.h"
#include "arrangement/kyVerifyResults.h"
#include "dialogs/kyWinDialogPlot.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>

#include <qcustomplot.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

void savePicture(QWidget& w, const char* name)
{
    const QString folder = qEnvironmentVariable("KYLN_PICTURES");
    if (folder.isEmpty())
        return;
    w.show();
    QApplication::processEvents();
    w.grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

QVector<QCPBars*> barsOf(QCustomPlot* plot)
{
    QVector<QCPBars*> out;
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPBars*>(plot->plottable(i)))
            out.append(b);
    return out;
}

// A generated project opened, with test services whose data folder is the
// project's and whose scene is its scene.
struct PlotProject {
    PlotProject(const QString& tag, const QString& grid)
    {
        scene = generateAndOpen(tag, {grid}, dir);
        services = std::make_unique<kytest::kyTestServices>();
        services->setDataPath(dir);
        services->setCurrentScene(scene.get());
    }
    QString dir;
    std::unique_ptr<kyNetScene> scene;
    std::unique_ptr<kytest::kyTestServices> services;
};

// Writes a verification results file of gaps spread over 0 .. 2.2 (some
// above the last interval) into the data folder.
kyVerifyResults writeResults(const QString& data)
{
    kyVerifyResults r(data);
    QVector<float> gaps;
    for (int i = 0; i < 2000; ++i)
        gaps.append(float(0.25 + 0.2 * std::sin(0.7 * i) + 0.15 * std::cos(0.13 * i) + (i % 50 == 0 ? 1.9 : 0.0)));
    r.addGapSample(gaps);
    EXPECT_TRUE(r.write());
    return r;
}

} // namespace

TEST(PlotDialog, VerificationPlotBarsCurveAndBound)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    PlotProject p(QStringLiteral("plotverify"), QStringLiteral("--grid=4x3"));
    ASSERT_TRUE(p.scene);
    const QString& dir = p.dir;
    const kyVerifyResults results = writeResults(dir);

    kyWinDialogPlot dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Plot"));
    EXPECT_EQ(dialog.plotTypeBox()->count(), 4);
    // The bound follows its box only while the verification plot is chosen.
    auto* boundBox = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("m_bound"));
    boundBox->setValue(0.5);
    EXPECT_FLOAT_EQ(dialog.bound(), 0.2f);
    boundBox->setValue(0.2);

    dialog.plotTypeBox()->setCurrentText(QStringLiteral("Verify result"));
    dialog.onButtonUpload();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verify results"));
    auto bars = barsOf(dialog.plot());
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars.at(0)->name(), QStringLiteral("Less than 0.200 mm"));
    EXPECT_EQ(bars.at(1)->name(), QStringLiteral("Greater than 0.200 mm"));
    EXPECT_EQ(bars.at(0)->data()->size() + bars.at(1)->data()->size(), 202);
    // Interval 20 (midpoint 0.193985) is below the bound, 21 above.
    EXPECT_NEAR(bars.at(0)->data()->at(bars.at(0)->data()->size() - 1)->key, 0.193985, 1e-5);
    EXPECT_NEAR(bars.at(1)->data()->at(0)->key, 0.203936, 1e-5);
    ASSERT_NE(dialog.edfAxisRect(), nullptr);
    QCPCurve* edf = nullptr;
    QCPCurve* line = nullptr;
    for (int i = 0; i < dialog.plot()->plottableCount(); ++i)
        if (auto* c = qobject_cast<QCPCurve*>(dialog.plot()->plottable(i)))
            (c->name() == QStringLiteral("Statistical curve (EDF)") ? edf : line) = c;
    ASSERT_TRUE(edf && line);
    EXPECT_EQ(line->name(), QStringLiteral("0.200 mm bound"));
    EXPECT_EQ(line->data()->at(0)->key, double(0.2f));
    EXPECT_EQ(line->data()->at(1)->value, 1.0);
    float counted = 0.0f;
    for (const auto& iv : results.intervals())
        counted += iv.second;
    ASSERT_EQ(edf->data()->size(), 203);
    const double last = edf->data()->at(202)->value;
    EXPECT_NEAR(last, double(counted) / double(results.sampleCount()), 1e-6);
    EXPECT_LT(last, 1.0);
    savePicture(dialog, "plot_verify");

    // Wider bars: 202 intervals in pairs and in threes (the last alone).
    for (const auto& c : {std::make_pair(2, 101), std::make_pair(3, 68)}) {
        dialog.findChild<QSpinBox*>(QStringLiteral("m_scale"))->setValue(c.first);
        dialog.onButtonUpload();
        bars = barsOf(dialog.plot());
        EXPECT_EQ(bars.at(0)->data()->size() + bars.at(1)->data()->size(), c.second) << c.first;
    }

    // No samples: the curve stays at 0 instead of dividing by zero.
    QFile f(results.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    bytes.replace(bytes.indexOf("\r\n") - 4, 4, " 0.0");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    dialog.onButtonUpload();
    for (int i = 0; i < dialog.plot()->plottableCount(); ++i)
        if (auto* c = qobject_cast<QCPCurve*>(dialog.plot()->plottable(i)))
            for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it) {
                EXPECT_TRUE(std::isfinite(it->value));
            }

    // Another plot type takes the distribution's axis rect away.
    dialog.plotTypeBox()->setCurrentText(QStringLiteral("Mean Forces"));
    dialog.onButtonUpload();
    EXPECT_EQ(dialog.edfAxisRect(), nullptr);
    EXPECT_EQ(dialog.plot()->axisRectCount(), 1);
}

TEST(PlotDialog, ForceRunsByDiameterAndPerHoleForces)
{
    PlotProject p(QStringLiteral("plotforces"), QStringLiteral("--grid=6x5"));
    ASSERT_TRUE(p.scene);
    const QString& dir = p.dir;
    kyNetScene* scene = p.scene.get();
    // Three runs of the forces over a cloud of four members.
    QDir(dir).mkpath(QStringLiteral("gaps_TEST"));
    QDir(dir).mkpath(QStringLiteral("cloud"));
    kyGapVector base;
    scene->getSubAreaGaps(base);
    for (int k = 0; k < 4; ++k) {
        kyGapVector m = base;
        for (auto& a : m)
            for (float& v : a)
                v = v * (0.5f + 0.4f * float(k));
        scene->setSubAreaGaps(m);
        ASSERT_TRUE(scene->saveGapToBin(dir + QStringLiteral("/cloud/m%1.bin").arg(k), true));
    }
    scene->setSubAreaGaps(base);
    for (float delta : {0.0f, 0.02f, 0.05f})
        ASSERT_EQ(kyCloudForces::run(*scene, dir, dir + QStringLiteral("/cloud"), dir + QStringLiteral("/sum"), delta)
                      .outcome,
                  kyCloudForces::Done);

    const auto cases = kyWinDialogPlot::readForceCases(dir + QStringLiteral("/gaps_TEST/_forces_INFO.txt"));
    ASSERT_EQ(cases.size(), 3);
    EXPECT_EQ(cases.at(1).name, dir + QStringLiteral("/cloud, Delta = 0.02, NumFast = %1").arg(scene->stageTermCount()));
    ASSERT_FALSE(cases.at(0).forces.isEmpty());
    EXPECT_EQ(cases.at(0).forces.first().size(), 4);

    kyWinDialogPlot dialog(nullptr);
    dialog.plotTypeBox()->setCurrentText(QStringLiteral("Force info"));
    EXPECT_TRUE(dialog.caseBox()->isEnabled());
    ASSERT_EQ(dialog.caseBox()->count(), 3);
    EXPECT_EQ(dialog.selectedCase(), cases.at(0).name);
    dialog.caseBox()->setCurrentIndex(2);
    dialog.onButtonUpload();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Forces by fastener groups"));
    EXPECT_EQ(barsOf(dialog.plot()).size(), cases.at(2).diameters.size());
    for (QCPBars* b : barsOf(dialog.plot()))
        EXPECT_TRUE(b->name().startsWith(QStringLiteral("d = "))) << b->name().toStdString();
    savePicture(dialog, "plot_force_info");

    // Mean forces of the last run; the scale boxes past 25 leave one bin
    // (the width of the bars then comes from the bin, not from two centres).
    dialog.plotTypeBox()->setCurrentText(QStringLiteral("Mean Forces"));
    EXPECT_EQ(dialog.caseBox()->count(), 0);
    dialog.onButtonUpload();
    ASSERT_EQ(barsOf(dialog.plot()).size(), 1);
    EXPECT_EQ(barsOf(dialog.plot()).first()->data()->size(), 50);
    savePicture(dialog, "plot_mean_forces");
    for (int scale : {26, 50, 51, 99}) {
        dialog.findChild<QSpinBox*>(QStringLiteral("m_scale"))->setValue(scale);
        dialog.plotTypeBox()->setCurrentText(QStringLiteral("Max Forces"));
        dialog.onButtonUpload();
        const auto bars = barsOf(dialog.plot());
        ASSERT_EQ(bars.size(), 1) << scale;
        EXPECT_EQ(bars.first()->data()->size(), 1);
        EXPECT_GT(bars.first()->width(), 0.0);
        EXPECT_TRUE(std::isfinite(bars.first()->width()));
    }
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Max Forces"));
}

// The verification plot's axes fit its data: gaps that end near 0.25 give
// an x axis that ends soon after, not at the 2 mm the file covers, and the
// tallest bar stays below the top; the bound is listed once.
TEST(PlotDialog, VerificationAxesFitTheData)
{
    PlotProject p(QStringLiteral("plotaxes"), QStringLiteral("--grid=4x3"));
    ASSERT_TRUE(p.scene);
    const QString& dir = p.dir;
    kyNetScene* scene = p.scene.get();
    kyVerifyResults r(dir);
    QVector<float> gaps;
    for (int i = 0; i < 3000; ++i)
        gaps.append(i % 3 == 0 ? 0.0f : float(0.25 * std::fabs(std::sin(0.37 * i))));
    r.addGapSample(gaps);
    ASSERT_TRUE(r.write());

    kyWinDialogPlot dialog(nullptr);
    dialog.plotTypeBox()->setCurrentText(QStringLiteral("Verify result"));
    EXPECT_TRUE(dialog.message().isEmpty()) << dialog.message().toStdString();
    double tallest = 0.0, lastKey = 0.0;
    for (QCPBars* b : barsOf(dialog.plot()))
        for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
            if (it->value > 0.0) {
                tallest = std::max(tallest, it->value);
                lastKey = std::max(lastKey, it->key);
            }
    ASSERT_GT(tallest, 0.0);
    const QCPRange x = dialog.plot()->xAxis->range(), y = dialog.plot()->yAxis->range();
    EXPECT_GT(x.upper, lastKey);
    EXPECT_LT(x.upper, 0.4) << "the axis ends with the data";
    EXPECT_LT(x.lower, 0.0) << "the bar of the zero gaps is whole";
    EXPECT_GT(y.upper, tallest) << "every bar below the top";
    EXPECT_EQ(y.lower, 0.0);
    ASSERT_NE(dialog.edfAxisRect(), nullptr);
    EXPECT_EQ(dialog.edfAxisRect()->axis(QCPAxis::atBottom)->range(), x);
    EXPECT_GE(dialog.edfAxisRect()->axis(QCPAxis::atLeft)->range().upper, 1.0);
    savePicture(dialog, "plot_verify_fitted");

    // The bounds of the verification reports, each once.
    QStringList printed;
    for (float b : scene->gapScale)
        printed << QString::number(double(b), 'g', 6);
    EXPECT_EQ(printed.removeDuplicates(), 0);
}

// A plot kind without its data leaves labelled axes and says what it needs;
// the force log is read as a user's file (no hang on a pipe or a device).
TEST(PlotDialog, MissingDataIsNamedAndTheForceLogIsBounded)
{
    PlotProject p(QStringLiteral("plotmissing"), QStringLiteral("--grid=4x3"));
    ASSERT_TRUE(p.scene);
    const QString& dir = p.dir;
    kyWinDialogPlot dialog(nullptr);
    struct Case {
        const char* kind;
        const char* needs;
    };
    for (const Case& c : {Case{"Mean Forces", "Calculate forces for gap cloud"},
                          Case{"Max Forces", "Calculate forces for gap cloud"},
                          Case{"Force info", "_forces_INFO.txt"}, Case{"Verify result", "results_data.txt"}}) {
        SCOPED_TRACE(c.kind);
        dialog.plotTypeBox()->setCurrentText(QLatin1String(c.kind));
        dialog.onButtonUpload();
        EXPECT_TRUE(dialog.message().contains(QLatin1String(c.needs))) << dialog.message().toStdString();
        EXPECT_TRUE(barsOf(dialog.plot()).isEmpty());
        EXPECT_FALSE(dialog.plot()->xAxis->label().isEmpty());
        EXPECT_FALSE(dialog.plot()->yAxis->label().isEmpty());
    }
    savePicture(dialog, "plot_missing");

    const QString fifo = dir + QStringLiteral("/fifo_forces_INFO.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir + QStringLiteral("/zero_forces_INFO.txt");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    for (const QString& path : {fifo, zero, dir + QStringLiteral("/missing.txt"), dir}) {
        QVector<kyForceCases::Case> cases;
        QString error;
        EXPECT_FALSE(kyForceCases::read(path, cases, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(QFileInfo(path).fileName())) << error.toStdString();
        EXPECT_TRUE(cases.isEmpty());
    }
}

// A run asked for by name is the first run of that name alone, an empty
// name too (a name line left empty, or missing at the end of the file); a
// name no run has gives none.
TEST(ForceCases, ARunAskedForByNameIsThatRunAlone)
{
    const QString path = kytest::freshDir(QStringLiteral("forcecases")) + QStringLiteral("/_forces_INFO.txt");
    auto run = [](const char* name, const char* value) {
        return QByteArray("NEW TEST:\r\n") + name + "\r\nDelta = 0\r\nNumFast = 1\r\nd 3.2\r\ng0 " + value + "\r\n\r\n";
    };
    struct Case {
        const char* what;
        QByteArray file;
        QString name;
        const char* first; // the force of the run found, none when empty
    };
    const Case cases[] = {
        {"named", run("A", "1") + run("B", "2") + run("A", "3"), QStringLiteral("A, Delta = 0, NumFast = 1"), "1"},
        {"empty in the middle", run("A", "1") + "NEW TEST:\r\n\r\nx\r\ny\r\nd 3.2\r\ng0 2\r\n\r\n" + run("B", "3"),
         QStringLiteral(""), "2"},
        {"missing at the end", run("A", "1") + run("B", "2") + "NEW TEST:\r\n", QString(), "0"},
        {"missing, asked for as empty", run("A", "1") + "NEW TEST:", QStringLiteral(""), "0"},
        {"no such run", run("A", "1") + run("B", "2"), QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        QVector<kyForceCases::Case> all, one;
        ASSERT_TRUE(kyForceCases::read(path, all));
        ASSERT_TRUE(kyForceCases::readRun(path, c.name, one));
        if (QByteArray(c.first).isEmpty()) {
            EXPECT_TRUE(one.isEmpty());
            continue;
        }
        ASSERT_EQ(one.size(), 1);
        EXPECT_EQ(one.first().name, c.name);
        const QVector<float> expected =
            QByteArray(c.first) == "0" ? QVector<float>() : QVector<float>{QByteArray(c.first).toFloat()};
        EXPECT_EQ(one.first().forces.value(0), expected);
    }
}
