// The comparison of two gap clouds (report layout, norms, extremes) and the
// cloud of current gaps, on a generated project and its gap cloud.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyGapCloudReports.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>

#include <cmath>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

struct Clouds {
    Clouds()
    {
        scene = generateAndOpen(QStringLiteral("gapReports"), {QStringLiteral("--grid=5x4"), QStringLiteral("--gap-files=5")},
                                dir);
        if (scene)
            sessionLog.setFolder(dir);
        cloud = dir + QStringLiteral("/gapcloud");
        report = dir + QStringLiteral("/gaps_comparison_log.txt");
    }
    QString folder(const QString& name)
    {
        const QString f = dir + QLatin1Char('/') + name;
        QDir().mkpath(f);
        return f;
    }
    // A copy of member 0 with every value moved by d.
    void shifted(const QString& path, float d)
    {
        kyGapVector g = scene->readGapBin(cloud + QStringLiteral("/gap000.bin"));
        for (auto& a : g)
            for (float& v : a)
                v += d;
        kyGapVector saved;
        scene->getSubAreaGaps(saved);
        ASSERT_TRUE(scene->setSubAreaGaps(g));
        ASSERT_TRUE(scene->saveGapToBin(path, true));
        scene->setSubAreaGaps(saved);
    }
    QString dir, cloud, report;
    std::unique_ptr<kyNetScene> scene;
};

} // namespace

TEST(GapCloudReports, ComparisonLayoutAndNorms)
{
    Clouds c;
    ASSERT_TRUE(c.scene);
    const kyNetScene& s = *c.scene;
    const QString header = QStringLiteral("New comparison:\r\n%1\r\n%2\r\n"
                                          "FileName  L2_norm  Linf_norm  DeltaMax  DeltaMin  Max1  Max2  Min1  Min2\r\n");

    // Empty first folder against a single file: the header and the summary
    // of the starting values.
    const QString empty = c.folder(QStringLiteral("empty"));
    const QString one = c.folder(QStringLiteral("one"));
    c.shifted(one + QStringLiteral("/shift.bin"), 0.125f);
    ASSERT_EQ(kyGapCloudReports::compareClouds(s, empty, one, c.report), 0);
    EXPECT_EQ(readText(c.report), header.arg(empty, one)
                                      + QStringLiteral("Summary:\r\n0  0  0    0  -3.4e+38  -3.4e+38  3.4e+38  3.4e+38\r\n\r\n"));

    // A cloud against itself: zero norms and deltas on every line.
    QFile::remove(c.report);
    ASSERT_EQ(kyGapCloudReports::compareClouds(s, c.cloud, c.cloud, c.report), 0);
    const QStringList lines = readText(c.report).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4 + 5 + 3 + 1);
    for (int i = 4; i < 9; ++i)
        EXPECT_TRUE(lines.at(i).startsWith(QStringLiteral("gap00%1.bin  0  0  0    0  ").arg(i - 4))) << qPrintable(lines.at(i));

    // Five files against one moved by d everywhere: L2 = sqrt(S / N) = d and
    // Linf = d on the line of member 0.
    QFile::remove(c.report);
    ASSERT_EQ(kyGapCloudReports::compareClouds(s, c.cloud, one, c.report), 0);
    const QStringList moved = readText(c.report).split(QStringLiteral("\r\n"));
    ASSERT_EQ(moved.filter(QStringLiteral(".bin  ")).size(), 5);
    const QStringList first = moved.at(4).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first.at(0), QStringLiteral("gap000.bin"));
    EXPECT_NEAR(first.at(1).toDouble(), 0.125, 1e-6);
    EXPECT_NEAR(first.at(2).toDouble(), 0.125, 1e-6);
    EXPECT_NEAR(first.at(3).toDouble(), 0.125, 1e-6);
    EXPECT_NEAR(first.at(4).toDouble(), 0.125, 1e-6);

    // Unequal counts: nothing written.
    const QString two = c.folder(QStringLiteral("two"));
    c.shifted(two + QStringLiteral("/a.bin"), 0.0f);
    c.shifted(two + QStringLiteral("/b.bin"), 0.0f);
    const QString before = readText(c.report);
    EXPECT_EQ(kyGapCloudReports::compareClouds(s, c.cloud, two, c.report), -1);
    EXPECT_EQ(readText(c.report), before);

    // A file that does not fit the scene ends the comparison without summary.
    QFile bad(two + QStringLiteral("/b.bin"));
    ASSERT_TRUE(bad.open(QIODevice::ReadWrite));
    ASSERT_TRUE(bad.resize(8));
    bad.close();
    QFile::remove(c.report);
    EXPECT_EQ(kyGapCloudReports::compareClouds(s, two, two, c.report), 1);
    EXPECT_FALSE(readText(c.report).contains(QStringLiteral("Summary:")));
    EXPECT_TRUE(readText(c.report).contains(QStringLiteral("a.bin  0  0  0    0  ")));
}

TEST(GapCloudReports, CloudOfCurrentGapsNamesAndValues)
{
    Clouds c;
    ASSERT_TRUE(c.scene);
    kyNetScene& s = *c.scene;
    const QString in = c.folder(QStringLiteral("in"));
    for (const char* name : {"0.bin", "1.bin", "2.bin", "a.bin.bin"})
        ASSERT_TRUE(QFile::copy(c.cloud + QStringLiteral("/gap001.bin"), in + QLatin1Char('/') + QLatin1String(name)));
    kyGapVector before;
    s.getSubAreaGaps(before);
    const QString out = c.dir + QStringLiteral("/out/deeper");
    ASSERT_TRUE(kyGapCloudReports::saveCloudOfCurrentGaps(s, in, out));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/a_gap3.bin")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/a_gap3_net0.dat")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/0_gap0.bin")));
    kyGapVector after;
    s.getSubAreaGaps(after);
    EXPECT_EQ(after, before);

    // The written current gaps are those of a fresh solve of the member.
    auto fresh = openProject(c.dir);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->setSubAreaGaps(fresh->readGapBin(c.cloud + QStringLiteral("/gap001.bin"))));
    fresh->setCalcOutdated(true);
    fresh->getCalcNetSet()->solveCurrentNet();
    const kyGapVector written = s.readGapBin(out + QStringLiteral("/1_gap1.bin"));
    ASSERT_EQ(written.size(), fresh->subAreas.size());
    for (int i = 0; i < written.size(); ++i)
        for (int k = 0; k < written.at(i).size(); ++k)
            EXPECT_NEAR(written.at(i).at(k), fresh->subAreas.at(i).gaps.at(k).gap, 1e-5f) << i << " " << k;

    // A capital ".BIN" is read, and leaves the stem.
    const QString upper = c.folder(QStringLiteral("upper"));
    ASSERT_TRUE(QFile::copy(c.cloud + QStringLiteral("/gap002.bin"), upper + QStringLiteral("/B.BIN")));
    ASSERT_TRUE(kyGapCloudReports::saveCloudOfCurrentGaps(s, upper, out));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/B_gap0.bin")));
}
