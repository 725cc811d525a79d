// The example files of the README's "Best-fit and hole-shift files", taken
// from the README itself (its fenced blocks, each named after its file) and
// fed to the window's actions on the project they are written for: the
// pattern and measurements give the gap file shown, the reset gives the
// initial gaps said, the import from the two exports gives the same
// measurements and gap file, and the hole-shift file reads. The force
// results examples of "Force files" give the forces said.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptFailures.h"
#include "common/kyPromptService.h"
#include "assembly/kyForceFileReader.h"
#include "gaps/kyBestFitFile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace kybatchtest;

namespace {

// The README's fenced blocks by their info string (here a file name).
QMap<QString, QByteArray> readmeBlocks()
{
    QMap<QString, QByteArray> out;
    QFile file(kytest::sourceDir() + QStringLiteral("/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression fence(QStringLiteral("^```([^\\s`]+)[ \\t]*\\n(.*?)^```[ \\t]*$"),
                                          QRegularExpression::MultilineOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    for (auto it = fence.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.insert(m.captured(1), m.captured(2).toUtf8());
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two gap files hold the same tables: counts, parts, quadrangles and, per
// point, node, position, name and gap.
void expectSameGapTables(const QByteArray& written, const QByteArray& shown, const QString& what)
{
    SCOPED_TRACE(what.toStdString());
    kyBestFitFile a, b;
    int line = 0;
    ASSERT_EQ(a.parseGap(written, &line), kyBestFitFile::Ok) << "line " << line << "\n" << written.constData();
    ASSERT_EQ(b.parseGap(shown, &line), kyBestFitFile::Ok) << "line " << line;
    EXPECT_EQ(a.numBestFitNodes, b.numBestFitNodes);
    EXPECT_EQ(a.numAddNodes, b.numAddNodes);
    EXPECT_EQ(a.partsIndex, b.partsIndex);
    EXPECT_EQ(a.quadrangles, b.quadrangles);
    ASSERT_EQ(a.points.size(), b.points.size()) << written.constData();
    for (int j = 0; j < a.points.size(); ++j) {
        const kyBestFitPoint &p = a.points.at(j), &q = b.points.at(j);
        EXPECT_EQ(p.nodeID, q.nodeID) << j;
        EXPECT_EQ(p.name, q.name) << j;
        EXPECT_NEAR((p.position - q.position).length(), 0.0f, 1e-6f) << j;
        EXPECT_NEAR(p.gap, q.gap, 1e-6f) << j;
    }
}

} // namespace

TEST(ReadmeExamples, BestFitAndHoleShiftFilesDoWhatTheReadmeSays)
{
    const QMap<QString, QByteArray> blocks = readmeBlocks();
    const char* const names[] = {"m1.bfp", "m1_left.bfm", "m1_left.bfg", "bfLeftRight.cwb", "bfLeftRight.owb",
                                 "shifts.txt"};
    for (const char* name : names)
        ASSERT_TRUE(blocks.contains(QString::fromLatin1(name))) << "README.md has no block ```" << name;

    GeneratedWindow w(QStringLiteral("readme-bestfit"), {QStringLiteral("--grid=3x3"), QStringLiteral("--spacing=5")});
    kyNetScene* scene = w.scene();
    ASSERT_TRUE(scene);
    const QString folder = w.dir + QStringLiteral("/BestFit/");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"m1.bfp", "m1_left.bfm", "bfLeftRight.cwb", "bfLeftRight.owb", "shifts.txt"})
        writeFile(folder + QString::fromLatin1(name), blocks.value(QString::fromLatin1(name)));
    const QByteArray shownGapFile = blocks.value(QStringLiteral("m1_left.bfg"));

    // Load Best Fit pattern: the pattern, then its measurements; the fit
    // writes the gap file shown beside the measurements.
    int failures = promptFailureCount();
    unattendedPrompts().queueAnswer(folder + QStringLiteral("m1.bfp"));
    unattendedPrompts().queueAnswer(folder + QStringLiteral("m1_left.bfm"));
    w.window->onActionReadBestFitPattern();
    EXPECT_EQ(promptFailureCount(), failures) << qPrintable(w.transcript());
    expectSameGapTables(readAll(folder + QStringLiteral("m1_left.bfg")), shownGapFile, QStringLiteral("fit"));

    // The reset from that gap file: the negated gap interpolated at each
    // pivot node, 0.1 + 0.01 (x + y) over the example's square.
    failures = promptFailureCount();
    unattendedPrompts().queueAnswer(folder + QStringLiteral("m1_left.bfg"));
    w.window->onActionResetGapWithBestFitData();
    EXPECT_EQ(promptFailureCount(), failures) << qPrintable(w.transcript());
    ASSERT_EQ(scene->subAreas.size(), 9);
    for (const kySubArea& area : scene->subAreas) {
        const kyV3d p = scene->complexNodes.at(area.nodeAt(0)).position;
        ASSERT_FALSE(area.gaps.isEmpty());
        EXPECT_NEAR(area.gaps.at(0).initialGap, -(0.1f + 0.01f * (p.x + p.y)), 1e-5f) << p.x << " " << p.y;
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("BestFit_initgap0.dat")));

    // Import Best Fit measurements with the example as its template: the
    // exports give the example's measurements again, and its fit the same
    // gap file.
    failures = promptFailureCount();
    unattendedPrompts().queueAnswer(folder + QStringLiteral("m1_left.bfm"));
    w.window->onActionFillBestFitData();
    EXPECT_EQ(promptFailureCount(), failures) << qPrintable(w.transcript());
    kyBestFitFile imported, shown;
    int line = 0;
    ASSERT_EQ(imported.parseMeasurements(readAll(w.dir + QStringLiteral("/proj_upper_left.bfm")), 4, &line),
              kyBestFitFile::Ok)
        << "line " << line;
    ASSERT_EQ(shown.parseMeasurements(blocks.value(QStringLiteral("m1_left.bfm")), 4, &line), kyBestFitFile::Ok);
    EXPECT_EQ(imported.partsIndex, shown.partsIndex);
    ASSERT_EQ(imported.measurements.size(), 8);
    ASSERT_EQ(shown.measurements.size(), 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(imported.measurements.at(k).name, shown.measurements.at(k).name) << k;
        EXPECT_NEAR((imported.measurements.at(k).position - shown.measurements.at(k).position).length(), 0.0f, 1e-6f)
            << k;
        EXPECT_NEAR((imported.measurements.at(k).normal - shown.measurements.at(k).normal).length(), 0.0f, 1e-6f)
            << k;
    }
    expectSameGapTables(readAll(w.dir + QStringLiteral("/proj_upper_left.bfg")), shownGapFile, QStringLiteral("import"));

    // Load tangential gap in holes reads the hole-shift example without a word
    // of failure and changes nothing that a calculation reads.
    failures = promptFailureCount();
    const bool outdated = scene->calcOutdated;
    unattendedPrompts().queueAnswer(folder + QStringLiteral("shifts.txt"));
    w.window->onActionReadTangGap();
    EXPECT_EQ(promptFailureCount(), failures) << qPrintable(w.transcript());
    EXPECT_EQ(scene->calcOutdated, outdated);
}

// The README's two force results examples ("Force files"), read for a
// project of three holes: each gives the forces the README says, and
// neither reads as the other form.
TEST(ReadmeExamples, ForceResultsFormsGiveWhatTheReadmeSays)
{
    const QMap<QString, QByteArray> blocks = readmeBlocks();
    const struct {
        const char* name;
        kyForceFileReader::Layout layout;
        QVector<float> mean, max;
    } examples[] = {
        {"forceres_lines.txt", kyForceFileReader::TwoLines, {120, 95.5f, 140}, {180, 130, 210}},
        {"forceres_table.txt", kyForceFileReader::Table, {120, 0, 140}, {180, 0, 210}},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(blocks.contains(QString::fromLatin1(e.name))) << "README.md has no block ```" << e.name;
        kyForceFileReader reader;
        reader.setText(blocks.value(QString::fromLatin1(e.name)));
        EXPECT_EQ(reader.layout(), e.layout);
        QVector<float> mean, max;
        ASSERT_TRUE(reader.forceResults(3, mean, max)) << qPrintable(reader.error);
        EXPECT_EQ(mean, e.mean);
        EXPECT_EQ(max, e.max);
        EXPECT_TRUE(reader.twoReadings(3).isEmpty()) << qPrintable(reader.twoReadings(3));
    }
}
