// Fastener forces over a gap cloud, checked against forces solved afresh for
// every member in a scene of its own; the model's gaps after a run, a stop
// and a member that cannot be read.

#include "kyArrangeTestSupport.h"

#include "arrangement/kyCloudForces.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "calculation/kySubArea.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// Runs the force calculation over a small gap cloud and compares its text reports and return
// values with independent solves. CloudProject generates a project with three member files and
// leaves the scene solved for its own gaps. Each test takes sceneState and currentGaps before a
// run and expects both unchanged afterwards, whether the run ends, stops or fails. The reports are
// read back through readText and numbers, where a file that cannot be opened reads as empty text.
// Messages are checked in the transcript of the unattended prompts, which is shared between runs
// and so is cleared where old text could mislead.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// Empty pieces are skipped, so the trailing space of a histogram adds no value and the size of the
// result is the number of values written.
QVector<float> numbers(const QString& text)
{
    QVector<float> out;
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(piece.toFloat());
    return out;
}

// One list per sub-area, holding the gap of each of its layer gaps. These are the solved gaps,
// which sceneState does not cover, so the tests compare both.
QVector<QVector<float>> currentGaps(const kyNetScene& s)
{
    QVector<QVector<float>> out;
    for (const kySubArea& a : s.subAreas) {
        QVector<float> c;
        for (const kyLayerGap& g : a.gaps)
            c.append(g.gap);
        out.append(c);
    }
    return out;
}

// The per-hole forces of each member, each solved in a scene of its own.
QVector<QVector<float>> freshMemberForces(const QString& dir, const QStringList& files, float delta)
{
    QVector<QVector<float>> out;
    for (const QString& f : files) {
        auto s = openProject(dir);
        // The empty result makes the caller's size check fail, so a project or file that does not
        // load is never compared as if its forces were zero.
        if (!s || !s->loadGapFromBin(f, false))
            return {};
        kyCalcNet* net = s->getCalcNetSet()->currentNet();
        // The forces are left in the net's holeForces, indexed by hole, and are copied out before
        // the scene of this member goes away.
        s->problemSet->computeFastenerForces(net->index(), delta);
        out.append(net->holeForces);
    }
    return out;
}

// The project the tests run on. The scene stays null if generation fails, so a test has to check
// it before use; the cloud and the solved nets exist only when it is set.
struct CloudProject {
    CloudProject()
    {
        scene = generateAndOpen(QStringLiteral("cloudforces"), {QStringLiteral("--grid=6x5")}, dir);
        if (scene) {
            QDir(dir).mkdir(QStringLiteral("gaps_TEST"));
            // Three members: the model's gaps scaled up, down and left, with
            // a ripple so that the holes differ.
            QDir(dir).mkdir(QStringLiteral("gapcloud"));
            kyGapVector base;
            scene->getSubAreaGaps(base);
            const float factors[] = {1.6f, 0.4f, 1.0f};
            for (int k = 0; k < 3; ++k) {
                kyGapVector member = base;
                int i = 0;
                // The index i runs on across the sub-areas. For k = 1 the factor is 0.4 and the
                // ripple added to the first four values is 0.03, 0.06, 0.09 and 0, then it
                // repeats.
                for (auto& a : member)
                    for (float& v : a)
                        v = v * factors[k] + 0.03f * float((i++ + k) % 4);
                // The scene writes the gaps it holds, so each member is set before it is saved.
                // Zero-padded names, gap000.bin to gap002.bin, keep name order equal to member
                // order.
                scene->setSubAreaGaps(member);
                EXPECT_TRUE(scene->saveGapToBin(dir + QStringLiteral("/gapcloud/gap%1.bin").arg(k, 3, 10, QLatin1Char('0')), true));
            }
            // The last member is still in the scene here. The base gaps go back and the nets are
            // solved again, so that the state a test records before its run belongs to the
            // project's own gaps.
            scene->setSubAreaGaps(base);
            scene->setCalcOutdated(true, true);
            scene->getCalcNetSet()->computeNets();
        }
    }
    QString dir;
    std::unique_ptr<kyNetScene> scene;
};

} // namespace

TEST(CloudForces, ReportsAgreeWithFreshSolvesOfEveryMember)
{
    CloudProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QString cloud = p.dir + QStringLiteral("/gapcloud");
    // The order of this list matters: the fresh solves follow it, and the histograms and log rows
    // are compared with them position by position.
    const QStringList files = kyCloudForces::gapFiles(cloud);
    ASSERT_EQ(files.size(), 3);
    // A stale file of an earlier run is removed with the folder's others.
    QDir(p.dir).mkpath(QStringLiteral("gaps_TEST/Forces_histograms"));
    const QString histFolder = p.dir + QStringLiteral("/gaps_TEST/Forces_histograms/");
    QFile stale(histFolder + QStringLiteral("forces_in_hole_999.txt"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const QStringList before = sceneState(s);
    const auto currentBefore = currentGaps(s);
    const float delta = 0.05f;
    // Leaves only the messages of this run for the text checks below.
    unattendedPrompts().clearTranscript();
    const auto r = kyCloudForces::run(s, p.dir, cloud, p.dir + QStringLiteral("/summary"), delta);
    ASSERT_EQ(r.outcome, kyCloudForces::Done);
    EXPECT_EQ(r.members, 3);
    EXPECT_EQ(r.summaryFile, p.dir + QStringLiteral("/summary.txt"));
    // The news names what was written.
    const QString said = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Forces are calculated: ") + r.summaryFile)) << qPrintable(said);
    EXPECT_TRUE(said.contains(histFolder)) << qPrintable(said);
    EXPECT_EQ(sceneState(s), before);
    EXPECT_EQ(currentGaps(s), currentBefore);
    EXPECT_FALSE(QFile::exists(stale.fileName()));

    const auto fresh = freshMemberForces(p.dir, files, delta);
    ASSERT_EQ(fresh.size(), 3);
    const int holes = s.holes.size();
    const QStringList summary = readText(r.summaryFile).split(QStringLiteral("\r\n"));
    // The header, one row per hole, and the empty piece that split leaves after the final line
    // break.
    ASSERT_EQ(summary.size(), holes + 2);
    EXPECT_EQ(summary.at(0), QStringLiteral("HoleId,  X,  Y,  Z,  MeanForce,  MaxForce:"));
    bool anyForce = false;
    for (int h = 0; h < holes; ++h) {
        // A histogram holds the running maximum, not the force of each member. Forces of 3, 5 and
        // 4 give "3 5 5 " in the histogram, and a mean of 4 and a maximum of 5 in the summary.
        float runningMax = 0.0f, sum = 0.0f;
        QVector<float> expected;
        for (const auto& member : fresh) {
            runningMax = std::max(runningMax, member.value(h));
            sum += member.value(h);
            expected.append(runningMax);
        }
        const QString histogram = readText(histFolder + QStringLiteral("forces_in_hole_%1.txt").arg(h));
        // The comparison is exact: the text must carry enough digits to give back the same floats,
        // and solving the members one after another in one scene must give what separate scenes
        // give.
        EXPECT_EQ(numbers(histogram), expected) << h;
        EXPECT_TRUE(histogram.endsWith(QLatin1Char(' ')));
        const QStringList row = summary.at(h + 1).split(QStringLiteral("       "));
        ASSERT_EQ(row.size(), 6) << summary.at(h + 1).toStdString();
        EXPECT_EQ(row.at(0).toInt(), h);
        EXPECT_FLOAT_EQ(row.at(1).toFloat(), s.holes.at(h)->pivotPosition.x);
        // The tolerance grows with the sum, as rounding does: 0.003 for a sum of 30, and never
        // less than 0.0001.
        EXPECT_NEAR(row.at(4).toFloat(), sum / 3.0f, 1e-4f * std::max(1.0f, sum));
        EXPECT_FLOAT_EQ(row.at(5).toFloat(), runningMax);
        if (!s.holes.at(h)->installedFixture) {
            EXPECT_EQ(runningMax, 0.0f) << "hole without fastener " << h;
        }
        anyForce = anyForce || runningMax > 0.0f;
    }
    // If every force were zero, the comparisons above would agree without showing anything.
    EXPECT_TRUE(anyForce);

    // The log: the header with the 2-D "Delta" line, then one row per member
    // with a force per diameter group.
    const QStringList info = readText(p.dir + QStringLiteral("/gaps_TEST/_forces_INFO.txt")).split(QStringLiteral("\r\n"));
    // Seven lines up to and including the diameter line, then the three member rows.
    ASSERT_GE(info.size(), 10);
    EXPECT_EQ(info.at(2), QStringLiteral("NEW TEST:"));
    EXPECT_EQ(info.at(3), cloud);
    EXPECT_EQ(info.at(4), QStringLiteral("Delta = 0.05"));
    EXPECT_EQ(info.at(5), QStringLiteral("NumFast = %1").arg(s.stageTermCount()));
    EXPECT_TRUE(info.at(6).startsWith(QStringLiteral("d ")));
    // Past the leading "d ", the diameters are separated by two spaces, and their number fixes the
    // width of the member rows.
    const int groups = info.at(6).mid(2).split(QStringLiteral("  "), Qt::SkipEmptyParts).size();
    EXPECT_GE(groups, 1);
    for (int i = 0; i < 3; ++i) {
        const QStringList row = info.at(7 + i).split(QStringLiteral("  "));
        EXPECT_EQ(row.at(0), QFileInfo(files.at(i)).fileName());
        EXPECT_EQ(row.size(), 1 + groups);
        // Whichever group a hole belongs to, the largest value of the row must be the largest hole
        // force of that member.
        float largest = 0.0f;
        for (float f : fresh.at(i))
            largest = std::max(largest, f);
        float logged = 0.0f;
        for (int g = 1; g < row.size(); ++g)
            logged = std::max(logged, row.at(g).toFloat());
        EXPECT_EQ(logged, largest) << i;
    }
}

TEST(CloudForces, StopAndUnreadableMemberPutTheGapsBack)
{
    CloudProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QString cloud = p.dir + QStringLiteral("/gapcloud");
    const QStringList before = sceneState(s);
    const auto currentBefore = currentGaps(s);
    const QString summary = p.dir + QStringLiteral("/gaps_TEST/sum.txt");

    // Stop after the second member: the summary holds what was done.
    QVector<int> kinds;
    int calls = 0;
    // Kind 2 arrives after each member with the progress out of 256: 85 after the first of three,
    // 170 after the second. The second call returns false, which stops the run. Kinds 0 and 1 come
    // once each, at the start and at the end, and the end is reported for a stopped run too.
    auto r = kyCloudForces::run(s, p.dir, cloud, summary, 0.0f, [&](int kind, int value) {
        kinds.append(kind);
        if (kind == 2) {
            EXPECT_EQ(value, 256 * (calls + 1) / 3);
            return ++calls < 2;
        }
        return true;
    });
    EXPECT_EQ(r.outcome, kyCloudForces::Stopped);
    EXPECT_EQ(r.members, 2);
    EXPECT_EQ(kinds, (QVector<int>{0, 2, 2, 1}));
    EXPECT_EQ(sceneState(s), before);
    EXPECT_EQ(currentGaps(s), currentBefore);
    // One value for each member finished before the stop.
    EXPECT_EQ(numbers(readText(p.dir + QStringLiteral("/gaps_TEST/Forces_histograms/forces_in_hole_0.txt"))).size(), 2);
    EXPECT_TRUE(QFile::exists(summary));

    // A member whose counts do not fit the model: the run ends there.
    QFile bad(cloud + QStringLiteral("/gap001a.bin"));
    // The name sorts between gap001.bin and gap002.bin, so two good members are solved before the
    // run reaches this one.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is given because the data holds zero bytes, at which a plain string write would
    // end.
    bad.write("\x01\x00\x00\x00", 4);
    bad.close();
    // Removes the summary of the stopped run, so that the check below shows whether the failed run
    // wrote one.
    QFile::remove(summary);
    r = kyCloudForces::run(s, p.dir, cloud, summary, 0.0f);
    EXPECT_EQ(r.outcome, kyCloudForces::MemberFailed);
    EXPECT_EQ(r.failedFile, bad.fileName());
    EXPECT_EQ(r.members, 2);
    EXPECT_FALSE(QFile::exists(summary));
    EXPECT_EQ(sceneState(s), before);
    EXPECT_EQ(currentGaps(s), currentBefore);
    EXPECT_TRUE(unattendedPrompts().transcript().join(QLatin1Char('\n')).contains(QStringLiteral("Cannot read gap from file:")));

    // An empty folder: a warning and nothing written.
    QDir(p.dir).mkdir(QStringLiteral("empty"));
    r = kyCloudForces::run(s, p.dir, p.dir + QStringLiteral("/empty"), summary, 0.0f);
    EXPECT_EQ(r.outcome, kyCloudForces::NoGapFiles);
    EXPECT_FALSE(QFile::exists(summary));
}

// Forces that cannot be calculated (no fastener joins layers, a part marked
// "Free") are no zero forces: the run says why in its box, writes no row,
// histogram or summary, keeps the histograms of the last run and never says
// the forces are calculated.
TEST(CloudForces, ForcesThatCannotBeCalculatedWriteNoTables)
{
    CloudProject p;
    ASSERT_TRUE(p.scene);
    kyNetScene& s = *p.scene;
    const QString cloud = p.dir + QStringLiteral("/gapcloud");
    const QString summary = p.dir + QStringLiteral("/gaps_TEST/sum.txt");
    const QString info = p.dir + QStringLiteral("/gaps_TEST/_forces_INFO.txt");
    const QString histogram = p.dir + QStringLiteral("/gaps_TEST/Forces_histograms/forces_in_hole_0.txt");
    // A good run first, to leave a log and histograms that the failing runs must not change.
    ASSERT_EQ(kyCloudForces::run(s, p.dir, cloud, summary, 0.0f).outcome, kyCloudForces::Done);
    const QString infoBefore = readText(info);
    const QString histogramBefore = readText(histogram);
    // readText gives empty text for a missing file, so without this check two missing histograms
    // would count as equal.
    ASSERT_FALSE(histogramBefore.isEmpty());
    QFile::remove(summary);
    const QStringList before = sceneState(s);

    struct Case {
        const char* name;
        std::function<void()> setUp, tearDown;
        const char* reason;
    };
    // Shared by the two functions of the first case: filled before the fasteners are removed,
    // since afterwards the scene no longer tells which holes had one.
    QVector<int> fastened;
    const Case cases[] = {
        {"no fastener",
         [&] {
             fastened = fastenedHoles(s);
             for (int h : fastened)
                 s.setHoleFastened(h, false);
         },
         [&] {
             for (int h : fastened)
                 s.setHoleFastened(h, true);
         },
         "no installed fastener joins layers of the net"},
        {"free part", [&] { s.freePartIndex = 1; }, [&] { s.freePartIndex = -1; }, "marked \"Free\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        unattendedPrompts().clearTranscript();
        const auto r = kyCloudForces::run(s, p.dir, cloud, summary, 0.0f);
        // Undone before the checks, so the next case and the final comparison of the scene start
        // from the restored model.
        c.tearDown();
        EXPECT_EQ(r.outcome, kyCloudForces::ForcesFailed);
        EXPECT_EQ(r.members, 0);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
        const QString said = unattendedPrompts().transcript().join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QLatin1String(c.reason))) << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("No report is written."))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QStringLiteral("Forces are calculated"))) << qPrintable(said);
        EXPECT_FALSE(QFile::exists(summary));
        // Not even the header of a new test may be added to the log.
        EXPECT_EQ(readText(info), infoBefore);
        EXPECT_EQ(readText(histogram), histogramBefore);
    }
    EXPECT_EQ(sceneState(s), before);
}

TEST(CloudForces, FileListAndSummaryName)
{
    QTemporaryDir tmp;
    // The list takes files ending in .bin in either case; d.bin.txt has another ending and e.bin
    // is a folder, so both are left out.
    for (const char* name : {"b.bin", "A.bin", "c.BIN", "d.bin.txt", "C2.bin"}) {
        QFile f(tmp.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(tmp.path()).mkdir(QStringLiteral("e.bin"));
    QStringList names;
    for (const QString& f : kyCloudForces::gapFiles(tmp.path()))
        names << QFileInfo(f).fileName();
    // The order ignores case, and c.BIN comes before C2.bin because a dot sorts before a digit.
    EXPECT_EQ(names, (QStringList{"A.bin", "b.bin", "c.BIN", "C2.bin"}));

    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"res", "res.txt"}, {"res.txt", "res.txt"}, {"res.txt.old", "res.txt.old"}, {"res.TXT", "res.TXT.txt"}};
    // A name that already has ".txt" stays as it is, even with more text after it. The match is
    // case-sensitive, so res.TXT still gets the ending.
    for (const auto& c : cases)
        EXPECT_EQ(kyCloudForces::summaryFileName(QLatin1String(c.in)), QLatin1String(c.out)) << c.in;
}
