// Verification runs over a generated gap cloud: the reports against fresh
// solves of every member with every fastener set, the scene's gaps put back
// bit for bit however the run ends, the slaves list, Stop and failures.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyGapCloudVerifier.h"
#include "arrangement/kyVerifyResults.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// A file that cannot be opened reads as empty text, so the caller's comparison fails instead.
// Without the Text flag the "\r\n" line ends stay as written, and the expected strings contain
// them.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

// Every gap record's initial and current gap, as bits.
QVector<quint32> gapBits(const kyNetScene& s)
{
    // Comparing bits is stricter than comparing floats: 0 and -0 differ, and a NaN equals itself.
    // Each record adds two words, the initial gap first.
    QVector<quint32> out;
    for (const kySubArea& a : s.subAreas)
        for (const kyLayerGap& g : a.gaps) {
            quint32 b[2];
            std::memcpy(&b[0], &g.initialGap, 4);
            std::memcpy(&b[1], &g.gap, 4);
            out << b[0] << b[1];
        }
    return out;
}

// Opens a project with four gap files, points the session log and data path at its folder and
// solves it once. A constructor cannot use ASSERT, so a test must check scene before using
// anything else: when opening fails, the other members stay unfilled.
struct Cloud {
    Cloud()
    {
        scene = generateAndOpen(QStringLiteral("verifyCloud"), {QStringLiteral("--grid=12x6"), QStringLiteral("--gap-files=4")},
                                dir);
        if (!scene)
            return;
        sessionLog.setFolder(dir);
        headlessServices().setDataPath(dir);
        QDir(dir).mkpath(QStringLiteral("gaps_TEST"));
        cloud = dir + QStringLiteral("/gapcloud");
        for (int h = 0; h < scene->holes.size(); ++h)
            if (!scene->holes.at(h)->installedFixture)
                freeHoles.append(h);
        // A solved state to be kept.
        scene->setCalcOutdated(true);
        // The solve has to come before gapBits, because the snapshot holds current gaps as well as
        // initial ones.
        scene->getCalcNetSet()->computeNets();
        before = gapBits(*scene);
    }
    // The data path is set on shared services and would outlast this object, so it is reset here,
    // also when the scene did not open.
    ~Cloud() { kytest::resetDataPath(); }
    // Must be called before the run that is to use the list; without this file a run has a single
    // fastener set.
    void slaves(const QString& text) { writeTextToFile(text, dir + QStringLiteral("/gaps_TEST/__slavesList.txt"), true); }

    QString dir, cloud;
    std::unique_ptr<kyNetScene> scene;
    QVector<int> freeHoles;
    QVector<quint32> before;
};

// Independent recomputation: the project opened anew with the fastened
// holes, every member solved from scratch; all layer-pair gaps of the net.
QVector<QVector<float>> freshGaps(const QString& dir, const QVector<int>& holes, bool onlyThese = false)
{
    QVector<QVector<float>> out;
    auto s = openProject(dir);
    if (!s)
        return out;
    // With onlyThese the project's own fasteners are taken out first, which matches an arrangement
    // run; otherwise the holes are added to what is already fastened.
    if (onlyThese)
        for (int h = 0; h < s->holes.size(); ++h)
            s->setHoleFastened(h, false);
    for (int h : holes)
        EXPECT_TRUE(s->setHoleFastened(h, true));
    // Results follow the order of gapCloudFiles, so entry j belongs to the j-th name the caller
    // gets from the same function.
    for (const QString& name : kyNetScene::gapCloudFiles(dir + QStringLiteral("/gapcloud"))) {
        EXPECT_TRUE(s->setSubAreaGaps(s->readGapBin(dir + QStringLiteral("/gapcloud/") + name)));
        // Marks the results as stale after the new gaps are set; the check below the solve
        // confirms that it cleared the flag.
        s->setCalcOutdated(true);
        s->getCalcNetSet()->solveCurrentNet();
        EXPECT_FALSE(s->calcOutdated);
        QVector<float> gaps;
        s->getCalcNetSet()->currentNet()->collectGaps(gaps, -1);
        out.append(gaps);
    }
    return out;
}

} // namespace

TEST(GapCloudVerify, SlavesListLinesAndMarker)
{
    const QString dir = kytest::freshDir(QStringLiteral("slavesList"));
    // A missing list file leaves the lines untouched and gives one set, the one without slaves.
    QStringList lines{QStringLiteral("kept")};
    int count = -1;
    int removals = 0;
    const auto remove = [&removals]() { ++removals; };
    kyGapCloudVerifier::readSlavesList(dir, lines, count, remove);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lines, QStringList{QStringLiteral("kept")});

    // In each row sets is the number of lines plus one, for the set solved before any slave is
    // installed.
    struct Case {
        QByteArray text;
        int sets, removals;
        QStringList lines;
    };
    // Blank lines are dropped, and a lone "\r" ends a line too. A first line that begins with "no"
    // in either case asks for removal and is not kept, so "nozzle" counts as well, while "none" on
    // the second line is an ordinary line. In the last row the text ends at the zero byte, so the
    // 9 after it is lost.
    const Case cases[] = {
        {"1 2\r\n\r\n3\n", 3, 0, {"1 2", "3"}},
        {"nozzle\n4\r5", 3, 1, {"4", "5"}},
        {"No\n", 1, 1, {}},
        {"12, 14\nnone\n", 3, 0, {"12, 14", "none"}},
        {QByteArray("7\n8\0\n9", 7), 3, 0, {"7", "8"}},
    };
    for (const Case& c : cases) {
        QFile f(dir + QStringLiteral("/__slavesList.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        removals = 0;
        // lines still holds the previous case's result here, so a list file that exists must
        // replace the contents, unlike the missing file above.
        kyGapCloudVerifier::readSlavesList(dir, lines, count, remove);
        EXPECT_EQ(count, c.sets) << c.text.constData();
        EXPECT_EQ(removals, c.removals) << c.text.constData();
        EXPECT_EQ(lines, c.lines) << c.text.constData();
    }
}

TEST(GapCloudVerify, InstallFromLineFieldsAndOccupiedHoles)
{
    Cloud c;
    ASSERT_TRUE(c.scene);
    kyNetScene& s = *c.scene;
    // The first line needs three free holes and the second one more.
    ASSERT_GE(c.freeHoles.size(), 4);
    const int a = c.freeHoles.at(0), b = c.freeHoles.at(1), d = c.freeHoles.at(2), e = c.freeHoles.at(3);
    const int terms = s.stageTermCount();
    // Repeats, -1, words and a number beyond the holes are passed over.
    const QStringList lines{QStringLiteral("%1,%1;%2\t-1 word  %3 %4").arg(a).arg(b).arg(s.holes.size()).arg(d),
                            QStringLiteral("%1 %2 %3").arg(e).arg(a).arg(c.freeHoles.value(4, e))};
    EXPECT_TRUE(kyGapCloudVerifier::installFastenersFromLine(lines, 0, s));
    // The first line names a twice, then b and d; holes.size() is one past the last index. That
    // leaves three new fasteners.
    EXPECT_EQ(s.stageTermCount(), terms + 3);
    for (int h : {a, b, d})
        EXPECT_TRUE(s.holes.at(h)->installedFixture) << h;
    // The second line stops at the occupied hole a: e is in, the rest not.
    EXPECT_FALSE(kyGapCloudVerifier::installFastenersFromLine(lines, 1, s));
    // A repeat within one line is passed over, but a hole filled by an earlier line makes the call
    // fail. What was installed before that point is not taken back.
    EXPECT_TRUE(s.holes.at(e)->installedFixture);
    // Only with a fifth free hole does the line have a distinct number after the occupied one to
    // check.
    if (c.freeHoles.size() > 4) {
        EXPECT_FALSE(s.holes.at(c.freeHoles.at(4))->installedFixture);
    }
}

TEST(GapCloudVerify, ReportsMatchFreshSolvesAndGapsComeBack)
{
    Cloud c;
    ASSERT_TRUE(c.scene);
    kyNetScene& s = *c.scene;
    ASSERT_GE(c.freeHoles.size(), 3);
    const int h1 = c.freeHoles.at(0), h2 = c.freeHoles.at(1), h3 = c.freeHoles.at(2);
    c.slaves(QStringLiteral("%1 %2\n%3\n").arg(h1).arg(h2).arg(h3));

    // Taken before the run, because the run leaves its slaves installed and the fresh solves need
    // the starting set.
    QVector<int> fastened;
    for (int h = 0; h < s.holes.size(); ++h)
        if (s.holes.at(h)->installedFixture)
            fastened.append(h);
    const int terms = s.stageTermCount();

    kyGapCloudVerifier v(s, c.dir);
    QVector<int> values;
    // Returning true lets the run go on; the values are kept to count how often the end of the
    // scale is reported.
    v.progress = [&values](int value) {
        values.append(value);
        return true;
    };
    ASSERT_TRUE(v.verifyGapCloud(c.cloud, false)) << qPrintable(v.lastError);
    // Three sets (none, first line, both lines) times four members.
    EXPECT_EQ(v.solveCount, 12);
    // The progress value reaches 256 once for each set, not once for the whole run.
    EXPECT_EQ(values.count(256), 3);
    EXPECT_EQ(gapBits(s), c.before);
    // The gaps are back, but three more fasteners are installed, so these current gaps no longer
    // belong to the model as it stands.
    EXPECT_TRUE(s.calcOutdated);
    // The slave fasteners stay.
    EXPECT_EQ(s.stageTermCount(), terms + 3);

    // Fresh solves of each set, and the shares they give.
    const QVector<int> sets[3] = {fastened, fastened + QVector<int>{h1, h2}, fastened + QVector<int>{h1, h2, h3}};
    const QStringList names = kyNetScene::gapCloudFiles(c.cloud);
    ASSERT_EQ(names.size(), 4);
    QString expectedInfo;
    double sum = 0.0;
    int count = 0;
    for (const QVector<int>& set : sets) {
        const QVector<QVector<float>> fresh = freshGaps(c.dir, set);
        ASSERT_EQ(fresh.size(), 4);
        for (int j = 0; j < 4; ++j) {
            int n = 0;
            QVector<int> below(s.gapScale.size(), 0);
            for (float g : fresh.at(j)) {
                // The results file takes only gaps of zero or more into its sum and count, while n
                // and the shares below take every gap.
                if (g >= 0.0f) {
                    sum += g;
                    ++count;
                }
                ++n;
                // The shares are cumulative: a gap of 0.005 counts under the bound 0.01 and again
                // under each larger bound.
                for (int k = 0; k < s.gapScale.size(); ++k)
                    below[k] += g <= s.gapScale.at(k) ? 1 : 0;
            }
            QString shares;
            for (int k = 0; k < below.size(); ++k)
                shares += QStringLiteral("    ") + QString::number(double(100.0f * float(below.at(k)) / float(n)), 'f', 2);
            expectedInfo += QStringLiteral(" %1 All_slots N = %2\r\n").arg(names.at(j)).arg(n) + shares + QStringLiteral("\r\n");
        }
    }
    const QString info = readText(v.infoFile());
    // The number in this line counts the lines of the slaves list, so it is 2 although three sets
    // are solved.
    const QString head = QStringLiteral("\r\n") + c.cloud + QStringLiteral("\r\nNumber of fasteners sets to install is 2\r\nBoundGaps:  0.01      ");
    ASSERT_TRUE(info.startsWith(head));
    // The search starts behind head, finds the end of the BoundGaps line and steps over its two
    // characters, so the comparison begins with the first member's line.
    EXPECT_EQ(info.mid(info.indexOf(QStringLiteral("\r\n"), head.size()) + 2), expectedInfo);

    kyVerifyResults results(c.dir);
    ASSERT_TRUE(results.read());
    EXPECT_EQ(int(results.sampleCount()), count);
    // The tolerance is absolute for sums up to 1 and relative above that.
    EXPECT_NEAR(results.sum(), sum, 1e-4 * std::max(1.0, sum));

    // The table: per set "numFast" and the all-slots line, no pair lines.
    const QString table = readText(v.tableFile());
    EXPECT_EQ(table.count(QStringLiteral("numFast = ")), 3);
    // The last set's block counts the three slaves on top of the fasteners present at the start.
    EXPECT_TRUE(table.contains(QStringLiteral("numFast = %1\r\n      All_slots   ").arg(terms + 3)));
    EXPECT_FALSE(table.contains(QLatin1Char('/') + QStringLiteral("triform")));
    EXPECT_TRUE(QDir(c.cloud + QStringLiteral("/Verify in nodes")).exists());
}

TEST(GapCloudVerify, StopFailureAndEmptyFolderRestoreGaps)
{
    Cloud c;
    ASSERT_TRUE(c.scene);
    kyNetScene& s = *c.scene;
    // Without the list there is one set, so the solve counts below are counts of members.
    QFile::remove(c.dir + QStringLiteral("/gaps_TEST/__slavesList.txt"));

    // Stop after the second member.
    kyGapCloudVerifier v(s, c.dir);
    int calls = 0;
    // True for the first two calls and false for the third, by which time two members are solved.
    v.progress = [&calls](int) { return ++calls < 3; };
    EXPECT_FALSE(v.verifyGapCloud(c.cloud, true));
    EXPECT_TRUE(v.stopped);
    // Its end names only what it wrote: the two reports, neither the
    // results nor the node statistics of a set it did not finish.
    EXPECT_EQ(v.writtenFiles(c.cloud, false), (QStringList{v.infoFile(), v.tableFile()}));
    EXPECT_FALSE(v.summary(c.cloud, false).contains(QStringLiteral("results_data.txt")));
    EXPECT_FALSE(v.summary(c.cloud, false).contains(QStringLiteral("Verify in nodes")));
    EXPECT_EQ(v.solveCount, 2);
    EXPECT_EQ(gapBits(s), c.before);
    const QString info = readText(v.infoFile());
    // This line appears only when a slaves list was read.
    EXPECT_FALSE(info.contains(QStringLiteral("Number of fasteners sets")));

    // A member that cannot be read (cut short) ends the run.
    QFile f(c.cloud + QStringLiteral("/gap002.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // gap002 is the third member in name order, so two solves succeed before the run fails.
    ASSERT_TRUE(f.resize(10));
    f.close();
    v.progress = nullptr;
    EXPECT_FALSE(v.verifyGapCloud(c.cloud, false));
    EXPECT_FALSE(v.stopped);
    // Two again and not four: the counter starts anew with each run on the same verifier.
    EXPECT_EQ(v.solveCount, 2);
    EXPECT_EQ(gapBits(s), c.before);

    // A capital ".BIN" is a gap file like any other: it is verified.
    const QString upper = c.dir + QStringLiteral("/upper");
    QDir().mkpath(upper);
    ASSERT_TRUE(QFile::copy(c.cloud + QStringLiteral("/gap000.bin"), upper + QStringLiteral("/G.BIN")));
    const QString tableBefore = readText(v.tableFile());
    EXPECT_TRUE(v.verifyGapCloud(upper, false)) << qPrintable(v.lastError);
    EXPECT_EQ(v.solveCount, 1);
    // For a run that finishes, the files written are the full list of reports.
    EXPECT_EQ(v.writtenFiles(upper, false), v.reportFiles(upper, false));
    EXPECT_TRUE(readText(v.infoFile()).contains(QStringLiteral(" G.BIN All_slots"))) << qPrintable(readText(v.infoFile()));
    EXPECT_NE(readText(v.tableFile()), tableBefore);
    EXPECT_EQ(gapBits(s), c.before);

    // A report that cannot be written (a folder stands at its name) ends
    // the run before any solve, naming the report.
    QFile::remove(v.tableFile());
    // A file cannot be opened for writing where a folder has the same name, which forces the
    // failure on any platform.
    ASSERT_TRUE(QDir().mkpath(v.tableFile()));
    EXPECT_FALSE(v.verifyGapCloud(upper, false));
    // Both counters are back at zero although the previous run solved one member, so a run that
    // fails early does not show old numbers.
    EXPECT_EQ(v.solveCount, 0);
    EXPECT_EQ(v.testsDone, 0);
    EXPECT_TRUE(v.lastError.contains(QStringLiteral("__verify_TABLE.txt"))) << qPrintable(v.lastError);
    EXPECT_EQ(gapBits(s), c.before);
    QDir(v.tableFile()).removeRecursively();
}

// The end of a run says how many gap files were verified, with how many
// fastener sets, and, for a run that ended early, after how many of its
// calculations; every count in the singular or plural as it needs.
TEST(GapCloudVerify, SummarySaysHowManyWereVerified)
{
    Cloud c;
    ASSERT_TRUE(c.scene);
    kyGapCloudVerifier v(*c.scene, c.dir);
    // The counters are set by hand and no run takes place. done counts calculations over all sets:
    // with 200 files and 2 sets, 246 of 400 means set 1 is complete and 46 files are done with set
    // 2. An arrangement has a single set, so its text leaves sets out.
    struct Case {
        bool arrangement;
        int files, sets, done;
        bool stopped;
        const char* error;
        QString head;
    } cases[] = {
        {false, 1, 1, 1, false, "", "gapcloud/ verified: 1 gap file with 1 fastener set."},
        {false, 200, 2, 400, false, "", "gapcloud/ verified: 200 gap files with 2 fastener sets."},
        {false, 200, 1, 46, true, "",
         "gapcloud/: 46 of 200 gap files verified with 1 fastener set; stopped after 46 of 200 calculations."},
        {false, 200, 2, 246, true, "",
         "gapcloud/: 200 gap files verified with 1 of 2 fastener sets, 46 of them with set 2; stopped after 246 of "
         "400 calculations."},
        {false, 1, 1, 0, false, "Cannot read gap from file: a.bin",
         "gapcloud/: 0 of 1 gap file verified with 1 fastener set; ended after 0 of 1 calculation: Cannot read gap "
         "from file: a.bin."},
        {true, 5, 1, 3, true, "",
         "The arrangement gaps_TEST/a.slv verified over gapcloud/: 3 of 5 gap files; stopped after 3 of 5 "
         "calculations."},
        {true, 1, 1, 1, false, "", "The arrangement gaps_TEST/a.slv verified over gapcloud/: 1 gap file."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.head.toStdString());
        v.gapFileCount = k.files;
        v.setCount = k.sets;
        v.testsDone = k.done;
        v.stopped = k.stopped;
        v.lastError = QLatin1String(k.error);
        // Filled in for all cases, though only the texts with arrangement set name it.
        v.arrangementUsed = c.dir + QStringLiteral("/gaps_TEST/a.slv");
        const QString text = v.summary(c.cloud, k.arrangement);
        // The head is written with '/' and converted, because the summary shows paths with the
        // platform's separators. Only the beginning is compared; the list of reports after it is
        // left open.
        EXPECT_TRUE(text.startsWith(QDir::toNativeSeparators(k.head) + QStringLiteral("\nReports written:\n")))
            << qPrintable(text);
    }
}

TEST(GapCloudVerify, ArrangementInstalledInOrderOnEveryMember)
{
    Cloud c;
    ASSERT_TRUE(c.scene);
    kyNetScene& s = *c.scene;
    QFile::remove(c.dir + QStringLiteral("/gaps_TEST/__slavesList.txt"));
    ASSERT_GE(c.freeHoles.size(), 3);
    // The holes are deliberately out of ascending order, so the file's order differs from the
    // order of their numbers.
    const int a = c.freeHoles.at(2), b = c.freeHoles.at(0), d = c.freeHoles.at(1);
    const QString slv = c.dir + QStringLiteral("/gaps_TEST/order.slv.txt");
    writeTextToFile(QStringLiteral("%1\n%2\n%3\n").arg(a).arg(b).arg(d), slv, true);

    kyGapCloudVerifier v(s, c.dir);
    v.arrangementFile = slv;
    ASSERT_TRUE(v.verifyGapArrangement(c.cloud)) << qPrintable(v.lastError);
    // Two intermediate calculations and the final one per member.
    EXPECT_EQ(v.solveCount, 12);
    EXPECT_EQ(gapBits(s), c.before);
    int installed = 0;
    for (const kyHoleTerm* hole : s.holes)
        installed += hole->installedFixture ? 1 : 0;
    // The count runs over all holes, so a fixture the project had before the run must be gone:
    // only the arrangement is left.
    EXPECT_EQ(installed, 3);
    for (int h : {a, b, d})
        EXPECT_TRUE(s.holes.at(h)->installedFixture);

    // The summed distribution against fresh solves of the arrangement alone.
    const QVector<QVector<float>> fresh = freshGaps(c.dir, {a, b, d}, true);
    // One entry more than there are bounds in gapScale. The loop below runs over the length of h,
    // so a histogram longer than that would write past the end of sum.
    QVector<int> sum(s.gapScale.size() + 1, 0), h;
    for (const QVector<float>& g : fresh) {
        s.gapHistogram(g, h, 0.2f);
        for (int k = 0; k < h.size(); ++k)
            sum[k] += h.at(k);
    }
    const QString table = readText(v.tableFile());
    // The counts of all members are added before the shares are formed, so the table ends with one
    // row for the whole cloud.
    EXPECT_TRUE(table.endsWith(QStringLiteral("numFast = %1\r\n").arg(s.stageTermCount()) + kyNetScene::cumulativeShareRow(sum, s.gapScale.size())))
        << qPrintable(table.right(400));
    EXPECT_FALSE(table.contains(QStringLiteral("TangGaps")));
    const QStringList info = readText(v.infoFile()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(info.filter(QStringLiteral(" N = ")).size(), 4);
    // The text ends with a line break, so the last element of the split is empty and the one
    // before it is the last row. Its final share is 100.00 because no gap lies above the largest
    // bound.
    EXPECT_TRUE(info.at(info.size() - 2).endsWith(QStringLiteral("    100.00")));

    // A hole number beyond the list, or a name without ".slv", ends the run
    // before the reports.
    const QString tableBefore = readText(v.tableFile());
    // Hole numbers start at 0, so holes.size() is the first one out of range. A slaves line passes
    // over such numbers, whereas an arrangement file fails on them.
    for (const QString& text : {QString::number(s.holes.size()), QStringLiteral("-1")}) {
        writeTextToFile(text, slv, true);
        EXPECT_FALSE(v.verifyGapArrangement(c.cloud));
    }
    v.arrangementFile = c.dir + QStringLiteral("/gaps_TEST/order.txt");
    EXPECT_FALSE(v.verifyGapArrangement(c.cloud));
    // The table is still that of the successful run, so the refusals came before any report was
    // opened for writing.
    EXPECT_EQ(readText(v.tableFile()), tableBefore);
    EXPECT_EQ(gapBits(s), c.before);
}
