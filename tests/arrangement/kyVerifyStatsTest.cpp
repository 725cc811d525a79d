// The statistics records of a verification run on a small generated
// project: level shares, per-position fields written as gap files, and the
// distribution file.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kySlotGapStats.h"
#include "arrangement/kyTestGapStats.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyHoleTerm.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// Sets the current gap of the first records (in the scene's order); every
// other record gets `rest`.
void setGaps(kyNetScene& s, const QVector<float>& first, float rest)
{
    int k = 0;
    for (kySubArea& a : s.subAreas)
        for (kyLayerGap& g : a.gaps)
            g.gap = k < first.size() ? first.at(k++) : rest;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

struct Project {
    Project()
    {
        scene = generateAndOpen(QStringLiteral("stats"), {QStringLiteral("--grid=5x4")}, dir);
        sessionLog.setFolder(dir);
    }
    QString dir;
    std::unique_ptr<kyNetScene> scene;
};

} // namespace

TEST(SlotGapStats, LevelSharesTablesAndSummaries)
{
    Project p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const int K = s.gapScale.size();
    ASSERT_GT(K, 6);
    ASSERT_EQ(s.gapScale.last(), 2.0f);
    const int n = s.subAreas.size();
    ASSERT_EQ(n, 20);

    // Gaps 0, 0.055, 3.0 and, to leave them alone in the shares, nothing
    // else counted: the other records hold NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    setGaps(s, {0.0f, 0.055f, 3.0f}, nan);
    kySlotGapStats all(s, true);
    all.addTest(s);
    EXPECT_EQ(all.slotGaps().size(), n);
    const QString table = p.dir + QStringLiteral("/table.txt");
    all.appendReport(table);
    const QStringList tableLines = readText(table).split(QStringLiteral("\r\n"));
    ASSERT_EQ(tableLines.size(), 3);
    EXPECT_TRUE(tableLines.at(1).startsWith(QStringLiteral("Holes_All_slots       ")));
    const QString line = tableLines.at(0);
    EXPECT_TRUE(line.startsWith(QStringLiteral("      All_slots       33.33    33.33")));
    const QStringList shares = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(shares.size(), 1 + K);
    EXPECT_EQ(shares.at(5), QStringLiteral("33.33"));  // level 0.05: 0.055 above it
    EXPECT_EQ(shares.at(6), QStringLiteral("66.67"));  // level 0.06
    EXPECT_EQ(shares.at(K), QStringLiteral("66.67")); // level 2: 3.0 above every level
    // A gap at 0.05 counts from the fifth level, 0.05 itself (each level is
    // its own value, not a running sum of 0.01).
    setGaps(s, {0.05f}, nan);
    kySlotGapStats at(s, true);
    at.addTest(s);
    EXPECT_EQ(at.levelCounts().at(3), 0);
    EXPECT_EQ(at.levelCounts().at(4), 1);

    // A part-pair record whose names match no part: N = 0 gives shares of 0,
    // not "nan".
    kySlotGapStats none(s, QStringLiteral("wing"), QStringLiteral("triform"), false);
    none.addTest(s);
    const QString pairFile = p.dir + QStringLiteral("/pair.txt");
    none.appendSummary(pairFile, QStringLiteral("g1.bin"));
    none.appendReport(pairFile);
    const QString pair = readText(pairFile);
    EXPECT_TRUE(pair.startsWith(QStringLiteral(" g1.bin wing/triform N = 0\r\n    0.00")));
    EXPECT_FALSE(pair.contains(QLatin1String("nan")));

    // The parts of the project by their names: every pair counts once.
    const QString a = s.getPartName(0).left(3), b = s.getPartName(1).left(3);
    kySlotGapStats named(s, a, b, true);
    setGaps(s, {}, 0.5f);
    named.addTest(s);
    named.addTest(s);
    EXPECT_EQ(named.slotGaps().size(), n);
    EXPECT_EQ(named.levelTotals().at(K - 1) + named.levelTotals().at(K), 2 * n);
    // Hole gaps are collected at empty holes only, every hole logged.
    int empty = 0;
    for (const kyHoleTerm* h : s.holes)
        empty += h->installedFixture ? 0 : 1;
    EXPECT_EQ(named.holeGaps().size(), empty);
    const QString log = readText(sessionLog.getFilePath());
    EXPECT_TRUE(log.contains(QStringLiteral(" Hole") + QString::number(s.holes.size() - 1)));

    // A default record does nothing.
    kySlotGapStats placeholder;
    placeholder.addTest(s);
    placeholder.appendReport(p.dir + QStringLiteral("/nothing.txt"));
    EXPECT_FALSE(QFile::exists(p.dir + QStringLiteral("/nothing.txt")));
}

TEST(TestGapStats, FieldsWrittenAsGapFiles)
{
    Project p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QString folder = p.dir + QStringLiteral("/cloud");
    QDir().mkpath(folder + QStringLiteral("/Verify in nodes"));
    for (const char* name : {"Ver0 Mean numFE=1.bin", "Ver1 Mean numFE=1.bin", "Ver1 Max numFE=1.bin"})
        QFile(folder + QStringLiteral("/Verify in nodes/") + QLatin1String(name)).open(QIODevice::WriteOnly);
    kyTestGapStats stats(folder);
    EXPECT_EQ(stats.runNumber(), 2);

    // Position 0: 0.1 in one of four tests, 0 otherwise; position 1 always
    // negative (skipped).
    for (int t = 0; t < 4; ++t) {
        setGaps(s, {t == 0 ? 0.1f : 0.0f, -1.0f}, 0.3f);
        ASSERT_TRUE(stats.addTest(s));
    }
    EXPECT_FLOAT_EQ(stats.output(0).at(0), 0.25f); // beyond 0.05
    EXPECT_FLOAT_EQ(stats.output(1).at(0), 0.0f);  // 0.1 does not exceed 0.1
    EXPECT_FLOAT_EQ(stats.output(3).at(0), 0.025f); // mean
    EXPECT_FLOAT_EQ(stats.output(6).at(0), 0.1f);  // maximum
    EXPECT_FLOAT_EQ(stats.output(6).at(1), 0.0f);
    EXPECT_FLOAT_EQ(stats.output(2).at(2), 1.0f);  // 0.3 beyond 0.2

    kyGapVector saved;
    s.getSubAreaGaps(saved);
    EXPECT_TRUE(stats.writeReport(s));
    const int terms = s.stageTermCount();
    EXPECT_EQ(stats.outputFileName(0, 40), QStringLiteral("Ver2 Perc b=0.05 numFE=40.bin"));
    EXPECT_EQ(stats.outputFileName(3, 40), QStringLiteral("Ver2 Mean numFE=40.bin"));
    const kyGapVector mean = s.readGapBin(stats.folder() + stats.outputFileName(3, terms));
    ASSERT_EQ(mean.size(), s.subAreas.size());
    EXPECT_FLOAT_EQ(mean.at(0).at(0), 0.025f);
    // Written twice: the same files (the shares are not divided again).
    EXPECT_TRUE(stats.writeReport(s));
    EXPECT_FLOAT_EQ(s.readGapBin(stats.folder() + stats.outputFileName(0, terms)).at(0).at(0), 0.25f);
    s.setSubAreaGaps(saved);
    EXPECT_EQ(kyTestGapStats(folder).runNumber(), 3);

    // A test over another number of positions is refused.
    s.trialDataLoaded = true;
    s.trialSubAreas = {};
    EXPECT_FALSE(stats.addTest(s));
    EXPECT_EQ(stats.testCount(), 4);
}

// A verification killed while it wrote its node statistics left files in
// "Verify in nodes/": the next run into the folder removes the temporaries
// of single-file writes (a 0-byte "Ver43 ... .bin.kysave-*", which would
// also count as a run), finishes a save of the report that was complete and
// removes one that was not, before it counts the runs. Files that are not
// such leftovers stay, and the report leaves none behind.
TEST(TestGapStats, LeftoversOfAKilledRunAreFinishedOrRemoved)
{
    Project p;
    ASSERT_TRUE(p.scene);
    const QString folder = p.dir + QStringLiteral("/cloudkilled");
    const QString nodes = folder + QStringLiteral("/Verify in nodes/");
    ASSERT_TRUE(QDir().mkpath(nodes));
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write(nodes + "Ver0 Mean numFE=200.bin", "old mean");
    // Each killed write recorded itself before it wrote.
    auto recorded = [](const QString& path, kyPendingWrites::Kind kind, const QString& token) {
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(kyPendingWrites::rootFor(path), "write", {{kind, path}}, false, token));
        r.abandon();
    };
    write(nodes + "Ver43 Mean numFE=200.bin.kysave-0123456789ab", QByteArray());
    write(nodes + "Ver43 Max numFE=200.bin.kysave-0123456789ac", "cut");
    recorded(nodes + "Ver43 Mean numFE=200.bin.kysave-0123456789ab", kyPendingWrites::Kind::Temporary, "0123456789ab");
    recorded(nodes + "Ver43 Max numFE=200.bin.kysave-0123456789ac", kyPendingWrites::Kind::Temporary, "0123456789ac");
    // A save of the report that was complete (its journal says committed)
    // and one that was not.
    const QString owner = nodes + "statistics";
    auto journal = [&](const QString& token, const QString& target, bool committed) {
        QByteArray text = "kyln save journal 1\ntarget " + QFile::encodeName(target).toPercentEncoding("/") + "\nend 1\n";
        if (committed)
            text += "commit\n";
        write(kySaveTransaction::journalName(owner, token), text);
        write(nodes + target + ".kysave-" + token, "new " + target.toLatin1());
        recorded(kySaveTransaction::journalName(owner, token), kyPendingWrites::Kind::Journal, token);
    };
    journal("aaaaaaaaaaaa", "Ver1 Mean numFE=200.bin", true);
    journal("bbbbbbbbbbbb", "Ver2 Mean numFE=200.bin", false);
    // Not leftovers of ours: no token, or another folder's.
    write(nodes + "notes.kysave-draft", "mine");
    write(nodes + "readme.txt", "mine");

    kyTestGapStats stats(folder);
    QStringList left = QDir(nodes).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left, (QStringList{"Ver0 Mean numFE=200.bin", "Ver1 Mean numFE=200.bin", "notes.kysave-draft",
                                 "readme.txt"}));
    EXPECT_EQ(readText(nodes + "Ver1 Mean numFE=200.bin"), "new Ver1 Mean numFE=200.bin");
    EXPECT_EQ(stats.runNumber(), 2);

    // The report: seven files more, nothing else.
    ASSERT_TRUE(stats.addTest(*p.scene));
    QString error;
    EXPECT_TRUE(stats.writeReport(*p.scene, &error)) << error.toStdString();
    left = QDir(nodes).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(left.size(), 11) << left.join(", ").toStdString();
    EXPECT_TRUE(left.filter("kysave-").size() == 1) << left.join(", ").toStdString();
    EXPECT_EQ(left.filter(QRegularExpression("^Ver2 .* numFE=\\d+\\.bin$")).size(), 7) << left.join(", ").toStdString();
}

TEST(VerifyResults, DistributionFileRoundTrip)
{
    const QString data = kytest::freshDir(QStringLiteral("verifyResults"));
    kyVerifyResults r(data);
    EXPECT_EQ(r.fileName(), data + QStringLiteral("/gaps_TEST/Verify_results/results_data.txt"));
    EXPECT_FALSE(r.read());
    r.addGapSample({});
    EXPECT_TRUE(r.intervals().isEmpty());

    QVector<float> test(100);
    for (int i = 0; i < 100; ++i)
        test[i] = 0.021f * float(i);
    r.addGapSample(test);
    test[0] = -1.0f; // skipped
    test[1] = 0.0f;  // a gap of 0 goes to interval 1
    r.addGapSample(test);
    EXPECT_FLOAT_EQ(r.sampleCount(), 199.0f);
    EXPECT_EQ(r.intervals().at(0).second, 0.0f);
    EXPECT_EQ(r.intervals().at(1).second, 2.0f);
    float counted = 0.0f;
    for (const auto& iv : r.intervals())
        counted += iv.second;
    EXPECT_FLOAT_EQ(counted, 191.0f); // 2.016 .. 2.079 lie above the last edge, twice
    ASSERT_TRUE(r.write());
    const QStringList lines = readText(r.fileName()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral(" 199")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("-0.00502475 0.00492574 ")));
    EXPECT_EQ(lines.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 202);

    kyVerifyResults back(data);
    ASSERT_TRUE(back.read());
    EXPECT_EQ(back.sampleCount(), 199.0f);
    ASSERT_EQ(back.intervals().size(), 202);
    for (int i = 0; i < 202; ++i) {
        EXPECT_NEAR(back.intervals().at(i).first, r.intervals().at(i).first, 1e-5f); // six digits
        EXPECT_EQ(back.intervals().at(i).second, r.intervals().at(i).second);
    }

    // A third line of one value fewer: refused, nothing changed.
    QFile f(r.fileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("1 2 3\r\n0.5 0.6 \r\n7 ");
    f.close();
    EXPECT_FALSE(back.read());
    EXPECT_EQ(back.sampleCount(), 199.0f);
    EXPECT_EQ(back.intervals().size(), 202);
}
