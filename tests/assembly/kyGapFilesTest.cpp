// Gap vectors and gap binary files of the scene: the exact byte layout, round
// trips, and files refused with the scene left as it was.

#include "kySceneFixture.h"
#include "kyTestEnv.h"

#include "calculation/kyPartRecord.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "solver/kyMotionGroup.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kytest;

namespace {

// Sub-areas of 1 and 3 records (parts 0/1 and 1/2, the second with a third
// layer on part -1 when asked) with distinct initial and current gaps.
std::unique_ptr<kyNetScene> gapScene(bool withMinusOne = false)
{
    auto s = makeStackScene();
    const int sizes[] = {1, 3};
    for (int i = 0; i < 2; ++i) {
        kySubArea a;
        a.index = i;
        a.id = i;
        for (int j = 0; j <= sizes[i]; ++j) {
            a.nodes.append(10 * i + j);
            a.parts.append(j);
        }
        for (int j = 0; j < sizes[i]; ++j) {
            kyLayerGap g;
            g.node1 = 10 * i + j;
            g.node2 = 10 * i + j + 1;
            g.initialGap = 0.25f * float(i + 1) + 0.01f * float(j);
            g.gap = 1.0f + float(j);
            a.gaps.append(g);
        }
        s->subAreas.append(a);
    }
    if (withMinusOne) {
        kySubArea a = s->subAreas.at(0);
        a.index = 2;
        a.parts[1] = -1;
        a.gaps[0].initialGap = 0.75f;
        s->subAreas.append(a);
    }
    s->calcOutdated = false;
    return s;
}

QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray lef(float v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// A gap binary file built byte by byte: per sub-area its count and values.
QByteArray gapFile(const QVector<QVector<float>>& areas, qint32 count = -1)
{
    QByteArray out = le32(count >= 0 ? count : areas.size());
    for (const QVector<float>& a : areas) {
        out += le32(a.size());
        for (float v : a)
            out += lef(v);
    }
    return out;
}

} // namespace

TEST(GapFiles, LayoutRoundTripAndVectors)
{
    auto s = gapScene();
    const QString dir = freshDir(QStringLiteral("gapLayout"));
    const QString path = dir + QStringLiteral("/g.bin");
    ASSERT_TRUE(s->saveGapToBin(path, true));

    // 4 + (4 + 4) + (4 + 12) bytes: 2, 1, one value, 3, three values.
    const QByteArray expected = gapFile({{0.25f}, {0.5f, 0.51f, 0.52f}});
    EXPECT_EQ(readBytes(path), expected);
    EXPECT_EQ(expected.size(), 28);
    EXPECT_EQ(s->gapBinarySize(), 28);

    kyGapVector now;
    s->getSubAreaGaps(now);
    EXPECT_EQ(s->readGapBin(path), now);

    // Current gaps with the flag off.
    ASSERT_TRUE(s->saveGapToBin(dir + QStringLiteral("/c.bin"), false));
    EXPECT_EQ(readBytes(dir + QStringLiteral("/c.bin")), gapFile({{1.0f}, {1.0f, 2.0f, 3.0f}}));

    // setSubAreaGaps sets the initial gaps only, and refuses an incomplete
    // vector; the results are those of other initial gaps then.
    const kyGapVector other{{9.0f}, {8.0f, 7.0f, 6.0f}};
    EXPECT_TRUE(s->setSubAreaGaps(other));
    EXPECT_EQ(s->subAreas.at(1).gaps.at(2).initialGap, 6.0f);
    EXPECT_EQ(s->subAreas.at(1).gaps.at(2).gap, 3.0f);
    EXPECT_TRUE(s->calcOutdated);
    EXPECT_FALSE(s->setSubAreaGaps({{1.0f}, {1.0f, 2.0f}}));
    EXPECT_EQ(s->subAreas.at(0).gaps.at(0).initialGap, 9.0f);

    // Loading applies the file and marks the calculation outdated.
    EXPECT_TRUE(s->loadGapFromBin(path, true));
    kyGapVector back;
    s->getSubAreaGaps(back);
    EXPECT_EQ(back, now);
    EXPECT_TRUE(s->calcOutdated);
}

// Every refused file leaves the initial gaps and the flag as they were; the
// loader's box appears only when asked for.
TEST(GapFiles, RefusedFilesChangeNothing)
{
    const QString dir = freshDir(QStringLiteral("gapRefused"));
    const QByteArray good = gapFile({{0.1f}, {0.2f, 0.3f, 0.4f}});
    // why: what the reader says after the file's name.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"missing.bin", QByteArray(), nullptr},
        {"empty.bin", QByteArray(), " ends after 0 bytes; the model's 2 sub-areas need 28"},
        {"wrongCount.bin", gapFile({{0.1f}, {0.2f, 0.3f, 0.4f}}, 3), " holds 3 sub-areas, the model 2"},
        {"oneTooMany.bin", gapFile({{0.1f}, {0.2f, 0.3f, 0.4f, 0.5f}}), ": sub-area 1 holds 4 values, the model's 3"},
        {"truncated.bin", good.left(good.size() - 2), " ends after 26 bytes; the model's 2 sub-areas need 28"},
        {"countOnly.bin", le32(2), " ends after 4 bytes; the model's 2 sub-areas need 28"},
        {"hugeCount.bin", le32(2) + le32(1) + lef(0.1f) + le32(0x7fffffff),
         ": sub-area 1 holds 2147483647 values, the model's 3"},
        {"negativeCount.bin", le32(2) + le32(-1), ": sub-area 0 holds -1 values, the model's 1"},
        {"nan.bin", gapFile({{0.1f}, {0.2f, nan, 0.4f}}), ": value 1 of sub-area 1 is not a number"},
        {"inf.bin", gapFile({{std::numeric_limits<float>::infinity()}, {0.2f, 0.3f, 0.4f}}),
         ": value 0 of sub-area 0 is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        if (QLatin1String(c.name) != QLatin1String("missing.bin"))
            writeBytes(path, c.bytes);
        auto s = gapScene();
        kyGapVector before;
        s->getSubAreaGaps(before);
        QString why;
        EXPECT_TRUE(s->readGapBin(path, &why).isEmpty());
        // The reason names the file and says what is wrong where.
        const QString reason = c.why ? path + QLatin1String(c.why) : why;
        if (c.why)
            EXPECT_EQ(why, reason);
        else
            EXPECT_TRUE(why.startsWith(QStringLiteral("Cannot open the file ") + path)) << why.toStdString();
        unattendedPrompts().clearTranscript();
        EXPECT_FALSE(s->loadGapFromBin(path, true));
        ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
        EXPECT_EQ(unattendedPrompts().transcript().at(0),
                  QStringLiteral("Error: Cannot read gap from file:\r\n") + path + QStringLiteral("\r\n") + reason);
        EXPECT_FALSE(s->loadGapFromBin(path, false));
        EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
        kyGapVector after;
        s->getSubAreaGaps(after);
        EXPECT_EQ(after, before);
        EXPECT_FALSE(s->calcOutdated);
    }

    // A name that ends in "bin" without a dot is a gap file for the reader.
    writeBytes(dir + QStringLiteral("/gapbin"), good);
    EXPECT_EQ(gapScene()->readGapBin(dir + QStringLiteral("/gapbin")).size(), 2);
    // A model without sub-areas reads nothing.
    auto empty = makeStackScene();
    EXPECT_TRUE(empty->readGapBin(dir + QStringLiteral("/gapbin")).isEmpty());
}

// Every tool that lists a cloud reads what it listed: the suffix ".bin" in
// any letter case is a gap file for the listing and both readers; the gap
// reader alone takes "bin" without a dot.
TEST(GapFiles, SuffixInAnyLetterCaseIsListedAndRead)
{
    const QString dir = freshDir(QStringLiteral("gapSuffix"));
    const QByteArray gap = gapFile({{0.1f}, {0.2f, 0.3f, 0.4f}});
    const QByteArray stats = gapFile({{0.125f}, {0.5f, 0.625f, 0.75f}});
    const struct {
        const char* name;
        bool listed, gapRead, statsRead;
    } cases[] = {
        {"a.bin", true, true, true},   {"B.BIN", true, true, true},    {"c.Bin", true, true, true},
        {"d.bIN", true, true, true},   {"Ebin", false, true, false},   {"f.BIN.txt", false, false, false},
        {"g.bi", false, false, false}, {"h.BINX", false, false, false}, {"i.bin.bak", false, false, false},
    };
    QStringList expected;
    QDir(dir).mkdir(QStringLiteral("stats"));
    for (const auto& c : cases) {
        writeBytes(dir + QLatin1Char('/') + QLatin1String(c.name), gap);
        writeBytes(dir + QStringLiteral("/stats/") + QLatin1String(c.name), stats);
        if (c.listed)
            expected << QLatin1String(c.name);
    }
    // A folder named like a gap file is no gap file.
    QDir(dir).mkdir(QStringLiteral("j.BIN"));
    EXPECT_EQ(kyNetScene::gapCloudFiles(dir), expected) << "by name, letter case ignored";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = gapScene();
        EXPECT_EQ(s->readGapBin(dir + QLatin1Char('/') + QLatin1String(c.name)).size(), c.gapRead ? 2 : 0);
        EXPECT_EQ(s->loadGapFromBin(dir + QLatin1Char('/') + QLatin1String(c.name), false), c.gapRead);
        auto t = gapScene(true);
        EXPECT_EQ(t->loadGapStatisticsFromBin(dir + QStringLiteral("/stats/") + QLatin1String(c.name)), c.statsRead);
    }
}

// A gap holding values that are not numbers: one log entry per value, the
// whole file under the ".bad" name (only the suffix replaced), false.
TEST(GapFiles, NotANumberGoesToTheBadName)
{
    const QString dir = freshDir(QStringLiteral("gapNan.bin.folder"));
    sessionLog.setFolder(dir);
    auto s = gapScene();
    s->subAreas[1].gaps[0].initialGap = std::numeric_limits<float>::quiet_NaN();
    s->subAreas[1].gaps[2].initialGap = std::numeric_limits<float>::quiet_NaN();
    const QString path = dir + QStringLiteral("/cloud.bin");
    QString written;
    EXPECT_FALSE(s->saveGapToBin(path, true, &written));
    EXPECT_EQ(written, dir + QStringLiteral("/cloud.bad"));
    EXPECT_FALSE(QFileInfo::exists(path));
    const QByteArray bytes = readBytes(written);
    EXPECT_EQ(bytes.size(), 28);
    const QString log = QString::fromLatin1(readBytes(sessionLog.getFilePath()));
    EXPECT_EQ(log.count(QStringLiteral("Error ocurred while saving gap to bin file ") + path
                        + QStringLiteral(", gap value is NAN")),
              2);

    // A file that cannot be written: false.
    auto ok = gapScene();
    EXPECT_FALSE(ok->saveGapToBin(dir + QStringLiteral("/no/such/folder/g.bin"), true));
}

TEST(GapFiles, StatisticsFileSkipsSubAreasOfPartMinusOne)
{
    const QString dir = freshDir(QStringLiteral("gapStats"));
    auto s = gapScene(true);
    const QString path = dir + QStringLiteral("/stats.bin");
    // Two stored sub-areas; the third (part -1) gets 0.
    writeBytes(path, gapFile({{0.125f}, {0.5f, 0.625f, 0.75f}}));
    EXPECT_TRUE(s->loadGapStatisticsFromBin(path));
    EXPECT_TRUE(s->calcOutdated);
    EXPECT_EQ(s->subAreas.at(0).gaps.at(0).initialGap, 0.125f);
    EXPECT_EQ(s->subAreas.at(1).gaps.at(2).initialGap, 0.75f);
    EXPECT_EQ(s->subAreas.at(2).gaps.at(0).initialGap, 0.0f);

    // Refused: a name without the dot, a third stored sub-area, a short
    // file; nothing changes.
    auto t = gapScene(true);
    writeBytes(dir + QStringLiteral("/statsbin"), readBytes(path));
    writeBytes(dir + QStringLiteral("/three.bin"), gapFile({{0.1f}, {0.2f, 0.3f, 0.4f}, {0.5f}}));
    writeBytes(dir + QStringLiteral("/short.bin"), readBytes(path).left(20));
    for (const char* name : {"statsbin", "three.bin", "short.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(t->loadGapStatisticsFromBin(dir + QLatin1Char('/') + QLatin1String(name)));
        EXPECT_EQ(t->subAreas.at(2).gaps.at(0).initialGap, 0.75f);
        EXPECT_FALSE(t->calcOutdated);
    }
}

// The motion groups of the part records, as the free-part solve of a net
// takes them (kyContactModel::partKindList).
TEST(GapFiles, MotionGroupsOfThePartRecords)
{
    auto s = makeStackScene();
    s->partRecords[0]->setMotionWord(QStringLiteral("Rigid"));
    s->partRecords[1]->setMotionWord(QStringLiteral("Free"));
    const QVector<kyMotionGroup> groups = s->partKindList();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).name, QStringLiteral("P0"));
    EXPECT_EQ(groups.at(0).motion, QStringLiteral("Rigid"));
    EXPECT_EQ(groups.at(0).members, std::vector<int>({0}));
    EXPECT_EQ(groups.at(1).motion, QStringLiteral("Free"));
    EXPECT_EQ(groups.at(1).members, std::vector<int>({0, 1}));
}
