// The scene's gap statistics (histogram over the gap scale, share of
// sub-areas, force estimate, fastener marker) and the trial-point check, on
// generated projects.

#include "kyOpenedProject.h"
#include "kyTestEnv.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyRivetTerm.h"
#include "calculation/kyTermKind.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <limits>

#include <algorithm>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

TEST(GapStatistics, DefaultGapScaleListsEachBoundOnce)
{
    const QVector<float> scale = kyNetScene::defaultGapScale();
    ASSERT_EQ(scale.size(), 56);
    EXPECT_EQ(scale.first(), 0.01f);
    EXPECT_EQ(scale.at(38), 0.39f);
    EXPECT_EQ(scale.at(39), 0.4f);
    EXPECT_EQ(scale.at(54), 1.9f);
    EXPECT_EQ(scale.last(), 2.0f);
    // As the reports print them: ascending, no bound twice.
    QStringList printed;
    for (float b : scale)
        printed << QString::number(double(b), 'g', 6);
    EXPECT_EQ(printed.removeDuplicates(), 0) << qPrintable(printed.join(' '));
    EXPECT_TRUE(std::is_sorted(scale.begin(), scale.end()));
}

TEST(GapStatistics, HistogramEntriesAndThresholdCount)
{
    kyNetScene s(nullptr);
    s.gapScale = kyNetScene::defaultGapScale();
    const int m = s.gapScale.size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float gap;
        int entry; // -1: counted nowhere
        bool belowThreshold;
    };
    const Case cases[] = {
        {0.01f, 0, true}, {0.0f, 0, true}, {0.015f, 1, true}, {0.2f, 19, true}, {0.2001f, 20, false},
        {2.0f, m - 1, false}, {2.5f, m, false}, {-0.001f, -1, false}, {nan, -1, false},
    };
    for (const Case& c : cases) {
        QVector<int> h{7, 7};
        const int count = s.gapHistogram({c.gap}, h, 0.2f);
        ASSERT_EQ(h.size(), m + 1);
        int total = 0;
        for (int v : h)
            total += v;
        EXPECT_EQ(total, c.entry >= 0 ? 1 : 0) << c.gap;
        if (c.entry >= 0) {
            EXPECT_EQ(h.at(c.entry), 1) << c.gap;
        }
        EXPECT_EQ(count, c.belowThreshold ? 1 : 0) << c.gap;
    }
    QVector<int> h;
    EXPECT_EQ(s.gapHistogram({}, h, 0.2f), 0);
    EXPECT_EQ(h, QVector<int>(m + 1, 0));
}

TEST(GapStatistics, CumulativeShareRow)
{
    // Entries 1, 1, 2 and one above the last bound: 20, 40, 80 percent.
    EXPECT_EQ(kyNetScene::cumulativeShareRow({1, 1, 2, 1}, 3), QStringLiteral("20.00   40.00   80.00   \r\n"));
    // Nothing counted: zeros rather than a division by zero.
    EXPECT_EQ(kyNetScene::cumulativeShareRow({0, 0, 0}, 2), QStringLiteral("0.00   0.00   \r\n"));
}

TEST(GapStatistics, ShareForceEstimateAndMarker)
{
    OpenedProject p;
    ASSERT_TRUE(p.open(QStringLiteral("gapStatistics"), {QStringLiteral("--grid=5x4")}));
    kyNetScene& s = *p.scene;
    ASSERT_GE(s.holes.size(), 2);
    ASSERT_FALSE(s.subAreas.isEmpty());

    // Share of sub-areas: a largest gap equal to x counts.
    for (kySubArea& a : s.subAreas)
        for (kyLayerGap& g : a.gaps)
            g.gap = 0.0f;
    s.subAreas[0].gaps[0].gap = 0.3f;
    EXPECT_FLOAT_EQ(s.percentSubAreasWithGapAtLeast(0.3f), 100.0f / float(s.subAreas.size()));
    EXPECT_FLOAT_EQ(s.percentSubAreasWithGapAtLeast(0.0f), 100.0f);
    // Sub-areas whose records read "not calculated" (a net that was not
    // solved) are not in the share.
    const int n = s.subAreas.size();
    ASSERT_GE(n, 4);
    for (int a = n / 2; a < n; ++a)
        for (kyLayerGap& g : s.subAreas[a].gaps)
            g.gap = -1.0f;
    const int calculated = n / 2 + std::count_if(s.subAreas.begin() + n / 2, s.subAreas.end(),
                                                 [](const kySubArea& a) { return a.gaps.isEmpty(); });
    EXPECT_FLOAT_EQ(s.percentSubAreasWithGapAtLeast(0.3f), 100.0f / float(calculated));
    EXPECT_FLOAT_EQ(s.percentSubAreasWithGapAtLeast(0.0f), 100.0f);

    int free = 0;
    while (free < s.holes.size() && s.holes.at(free)->installedFixture)
        ++free;
    ASSERT_LT(free, s.holes.size());
    EXPECT_EQ(s.holeFastenerMarker(free), 0.0);
    ASSERT_TRUE(s.setHoleFastened(free, true));
    EXPECT_EQ(s.holeFastenerMarker(free), 1000.0);
    EXPECT_EQ(s.holeFastenerMarker(-1), 0.0);
    EXPECT_EQ(s.holeFastenerMarker(s.holes.size()), 0.0);

    const int term = s.stageTermCount() - 1;
    auto* f = dynamic_cast<kyFixtureTerm*>(s.stageTermAt(term));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->holeIndex, free);
    const int sub = s.holes.at(free)->netLocations.value(0, -1);
    ASSERT_GE(sub, 0);
    // ((g - r) s + f) / 10, rounded half away from zero.
    struct Case {
        float gap, reference, stiffness, base;
        double expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 125.0f, 13.0}, {0.0f, 0.0f, 0.0f, -125.0f, -13.0}, {0.0f, 0.0f, 0.0f, 124.0f, 12.0},
        {0.5f, 0.25f, 100.0f, 0.0f, 3.0},  {0.25f, 0.5f, 100.0f, 0.0f, -3.0}, {0.1f, 0.0f, 0.0f, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        s.subAreas[sub].gaps[0].gap = c.gap;
        f->rigidity = c.reference;
        f->forceAbs = c.base;
        s.solveSettings.stiffness = c.stiffness;
        EXPECT_EQ(s.fastenerForceEstimate(term), c.expected) << c.gap << " " << c.reference << " " << c.base;
    }
    // A rivet in the hole gives no estimate, nor does a term outside the stage.
    s.holes.at(free)->installedFixture->type = kyTERM_RIVET;
    EXPECT_EQ(s.fastenerForceEstimate(term), 0.0);
    EXPECT_EQ(s.holeFastenerMarker(free), 0.0);
    s.holes.at(free)->installedFixture->type = kyTERM_FASTENER;
    EXPECT_EQ(s.fastenerForceEstimate(s.stageTermCount()), 0.0);

    if (!s.diameterGroups.isEmpty()) {
        s.diameterGroups[0].defaultFastenerName = QStringLiteral("F1");
        EXPECT_EQ(s.groupDefaultFastenerName(0), QStringLiteral("F1"));
    }
    EXPECT_TRUE(s.groupDefaultFastenerName(s.diameterGroups.size()).isEmpty());
}

namespace {

struct TrialProject {
    TrialProject()
    {
        ok = p.open(QStringLiteral("trialPoints"), {QStringLiteral("--grid=6x5")});
        data = QFileInfo(p.path).absolutePath();
        p.services.setDataPath(data);
        QDir(data).mkpath(QStringLiteral("gaps_TEST"));
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(data);
    }
    ~TrialProject()
    {
        QDir::setCurrent(oldCurrent);
        kytest::resetDataPath();
    }
    void write(const QString& name, const QString& text)
    {
        writeTextToFile(text, data + QStringLiteral("/gaps_TEST/") + name, true);
    }
    // Position of the first node of sub-area s.
    kyV3d nodeOf(int s) const
    {
        return p.scene->complexNodes.at(p.scene->subAreas.at(s).nodes.first()).position;
    }
    QString point(int s, const QString& extra = QString()) const
    {
        const kyV3d v = nodeOf(s);
        return QStringLiteral("%1, %2, %3 %4\n").arg(v.x).arg(v.y).arg(v.z).arg(extra);
    }
    OpenedProject p;
    QString data, oldCurrent;
    bool ok = false;
};

} // namespace

TEST(TrialPoints, BoundsFileGapScaleAndQuadrangle)
{
    TrialProject t;
    ASSERT_TRUE(t.ok);
    kyNetScene& s = *t.p.scene;
    // No files: the default scale, no selection, and nothing in the log
    // (both files are optional).
    sessionLog.setFolder(kytest::freshDir(QStringLiteral("trial_points_log")));
    s.verifyGapAtTrialPoints();
    EXPECT_EQ(s.gapScale, kyNetScene::defaultGapScale());
    EXPECT_FALSE(s.trialDataLoaded);
    const QString log = QString::fromLatin1(kytest::readBytes(sessionLog.getFilePath()));
    EXPECT_FALSE(log.contains(QStringLiteral("VerifyGap.txt"))) << log.toStdString();
    // A file that is there but cannot be read is said: a folder in its place.
    ASSERT_TRUE(QDir().mkpath(t.data + QStringLiteral("/gaps_TEST/boundsVerifyGap.txt")));
    s.verifyGapAtTrialPoints();
    EXPECT_EQ(s.gapScale, kyNetScene::defaultGapScale());
    const QString after = QString::fromLatin1(kytest::readBytes(sessionLog.getFilePath()));
    EXPECT_TRUE(after.contains(QStringLiteral("boundsVerifyGap.txt"))) << after.toStdString();
    ASSERT_TRUE(QDir(t.data + QStringLiteral("/gaps_TEST/boundsVerifyGap.txt")).removeRecursively());

    // One bound keeps the default; two or more are taken as written.
    t.write(QStringLiteral("boundsVerifyGap.txt"), QStringLiteral("bounds = 0.3\n"));
    s.verifyGapAtTrialPoints();
    EXPECT_EQ(s.gapScale, kyNetScene::defaultGapScale());
    t.write(QStringLiteral("boundsVerifyGap.txt"), QStringLiteral("bounds = 0.3; 0.1,0.5\n\ngapQuadCorners\n1 2\n"
                                                                  "0 0 0\n1 0 0\n1 1 0\n"));
    s.verifyGapAtTrialPoints();
    EXPECT_EQ(s.gapScale, (QVector<float>{0.3f, 0.1f, 0.5f}));
    // Three corners: no quadrangle, so no selection.
    EXPECT_EQ(s.trialRegion.size(), 3);
    EXPECT_FALSE(s.trialDataLoaded);

    // A quadrangle around the whole model selects every sub-area; a fifth
    // corner line is not read.
    t.write(QStringLiteral("boundsVerifyGap.txt"), QStringLiteral("gapQuadCorners\n-1e4 -1e4 0\n1e4 -1e4 0\n"
                                                                  "1e4 1e4 0\n-1e4 1e4 0\n5 5 5\n"));
    s.verifyGapAtTrialPoints();
    EXPECT_EQ(s.trialRegion.size(), 4);
    EXPECT_TRUE(s.trialDataLoaded);
    EXPECT_EQ(s.trialSubAreas.size(), s.subAreas.size());
}

TEST(TrialPoints, NearestSubAreasLeaveOutAndReport)
{
    TrialProject t;
    ASSERT_TRUE(t.ok);
    kyNetScene& s = *t.p.scene;
    ASSERT_GE(s.subAreas.size(), 10);

    // A single trial point leaves the check inactive.
    t.write(QStringLiteral("trialPointsVerifyGap.txt"), t.point(3));
    s.verifyGapAtTrialPoints();
    EXPECT_FALSE(s.trialDataLoaded);
    EXPECT_EQ(s.trialPoints.size(), 1);

    // Two points select their nearest sub-areas; a comment holding "width"
    // is no leave-out line, "ID = 7" is.
    t.write(QStringLiteral("trialPointsVerifyGap.txt"),
            QStringLiteral("# width of the region 1 2 3\n") + t.point(3) + t.point(7, QStringLiteral("0.001"))
                + QStringLiteral("ID = 7\n"));
    s.verifyGapAtTrialPoints();
    ASSERT_EQ(s.trialPoints.size(), 2);
    EXPECT_EQ(s.trialPoints.at(1).hasRadius, -1);
    EXPECT_EQ(s.trialPoints.at(0).hasRadius, 1);
    EXPECT_TRUE(s.trialDataLoaded);
    EXPECT_EQ(s.trialSubAreas, QVector<int>{3});
    // The report lies beside the trial-point files, not in the current folder.
    const QString report = readText(t.data + QStringLiteral("/gaps_TEST/nearestCnodeTry.txt"));
    EXPECT_FALSE(QFile::exists(QDir::current().absoluteFilePath(QStringLiteral("nearestCnodeTry.txt"))));
    EXPECT_TRUE(report.startsWith(QStringLiteral(" Point_0 = [")));
    EXPECT_TRUE(report.contains(QStringLiteral("\t ID = 3, posNear = [")));
    EXPECT_EQ(report.count(QStringLiteral("\t number nearest Nodes = 1\r\n")), 2);
    EXPECT_EQ(report.count(QStringLiteral("\t skip complexNode ID = 7\r\n")), 1);

    // Sub-areas in the quadrangle are never nearest; they are selected when
    // within the radius of a point that has one.
    const kyV3d a = t.nodeOf(3);
    t.write(QStringLiteral("boundsVerifyGap.txt"),
            QStringLiteral("gapQuadCorners\n%1 %2 0\n%3 %2 0\n%3 %4 0\n%1 %4 0\n")
                .arg(a.x - 0.5f).arg(a.y - 0.5f).arg(a.x + 0.5f).arg(a.y + 0.5f));
    t.write(QStringLiteral("trialPointsVerifyGap.txt"), t.point(3) + t.point(8));
    s.verifyGapAtTrialPoints();
    EXPECT_FALSE(s.trialSubAreas.contains(3));
    EXPECT_TRUE(s.trialSubAreas.contains(8));
    t.write(QStringLiteral("trialPointsVerifyGap.txt"), t.point(3, QStringLiteral("0.01")) + t.point(8));
    s.verifyGapAtTrialPoints();
    EXPECT_TRUE(s.trialSubAreas.contains(3));
    EXPECT_TRUE(s.trialSubAreas.contains(8));
}

TEST(GapTestCase, HeaderOnceRowsAndGapsKept)
{
    OpenedProject p;
    ASSERT_TRUE(p.open(QStringLiteral("gapTestCase"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=3")}));
    kyNetScene& s = *p.scene;
    const QString data = QFileInfo(p.path).absolutePath();
    p.services.setDataPath(data);
    const QString cloud = data + QStringLiteral("/gapcloud");
    QVector<quint32> before;
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps) {
            quint32 b;
            std::memcpy(&b, &g.initialGap, 4);
            before << b;
        }

    const QString report = data + QStringLiteral("/testCase.txt");
    ASSERT_TRUE(s.runGapTestCase(cloud, report, -1));
    writeTextToFile(QStringLiteral("After new forces:\r\n"), report, false);
    // A part that no node carries leaves every gap in.
    ASSERT_TRUE(s.runGapTestCase(cloud, report, 99));
    const QStringList lines = readText(report).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.at(4), QStringLiteral("After new forces:"));
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("BoundGaps:  0.01  0.02  ")));
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("1.9  2  ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("numFast = %1").arg(s.stageTermCount()));
    EXPECT_EQ(lines.at(2), QStringLiteral("For initial forces:"));
    EXPECT_EQ(lines.at(3), lines.at(5));
    EXPECT_EQ(lines.at(3).split(QStringLiteral("   "), Qt::SkipEmptyParts).size(), s.gapScale.size());
    // The gaps the project held before the cases.
    QVector<quint32> after;
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps) {
            quint32 b;
            std::memcpy(&b, &g.initialGap, 4);
            after << b;
        }
    EXPECT_EQ(after, before);

    // A file that holds text gets no header; an unreadable member, no row.
    const QString other = data + QStringLiteral("/other.txt");
    writeTextToFile(QStringLiteral("caller's line\r\n"), other, true);
    QFile f(cloud + QStringLiteral("/gap001.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(6));
    f.close();
    EXPECT_FALSE(s.runGapTestCase(cloud, other, -1));
    EXPECT_EQ(readText(other), QStringLiteral("caller's line\r\n"));
    kytest::resetDataPath();
}
