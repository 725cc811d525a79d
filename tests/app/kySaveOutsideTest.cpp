// "-save" of the result tables into a folder beside the project's: a run
// killed at each file call of the save is finished or undone by the next save
// into that folder (by another project's job) and by the next open of the
// project, with every table whole and all three holding as many blocks;
// names as long as the file system takes.

#include "kyBatchTestSupport.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <iostream>

using namespace kybatchtest;

namespace {

QByteArray jobOf(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// How many times the table holds the block, whole; -1 when it holds
// anything else (a block cut short, a mix).
int blocksIn(const QByteArray& table, const QByteArray& block)
{
    if (block.isEmpty() || table.size() % block.size() != 0)
        return -1;
    const int count = table.size() / block.size();
    return table == block.repeated(count) ? count : -1;
}

} // namespace

// The job "-load=p/proj.kvr", "-save=out/tbl.txt" (out/ beside p/) after
// one whole run, killed before each file call that changes something in
// out/, one after the other until a run is not killed. After each kill the
// next run of another project's job saving into out/, and (after the same
// kill once more) the next open of the project, find every table whole,
// all three with as many blocks (one more than before, or as many: the
// killed save finished or undone), nothing of the save left in out/ nor in
// either project's folder, and say what they finished or undid.
TEST(SaveOutsideKillsSlow, EveryKillIsFinishedByTheNextSaveThereAndTheNextOpen)
{
    QString dir, other;
    auto gen = generate(QStringLiteral("outside-kills"), {QStringLiteral("--tiny")}, dir);
    ASSERT_TRUE(gen);
    auto gen2 = generate(QStringLiteral("outside-kills-other"), {QStringLiteral("--tiny")}, other);
    ASSERT_TRUE(gen2);
    const QString out = kytest::freshDir(QStringLiteral("outside-kills-out"));
    const QString tables[3] = {out + QStringLiteral("/tbl.txt"), out + QStringLiteral("/tbl_allGaps.dat"),
                               out + QStringLiteral("/tbl_allNodes.dat")};
    const QStringList tableNames = {QStringLiteral("tbl.txt"), QStringLiteral("tbl_allGaps.dat"),
                                    QStringLiteral("tbl_allNodes.dat")};
    const QString save = QStringLiteral("-save=") + tables[0];
    writeFile(dir + QStringLiteral("/job.txt"), jobOf({QStringLiteral("-load=proj.kvr"), save}));
    writeFile(dir + QStringLiteral("/open.txt"), jobOf({QStringLiteral("-load=proj.kvr")}));
    writeFile(other + QStringLiteral("/job.txt"), jobOf({QStringLiteral("-load=proj.kvr"), save}));
    const QString log = kytest::freshDir(QStringLiteral("outside-kills-log")) + QStringLiteral("/killed-at.txt");

    const RunResult first = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    QByteArray blocks[3];
    for (int k = 0; k < 3; ++k) {
        blocks[k] = readFile(tables[k]);
        ASSERT_FALSE(blocks[k].isEmpty()) << tables[k].toStdString();
    }
    // The other project's tables are the same: generated alike.
    auto restore = [&]() {
        ASSERT_TRUE(QDir(out).removeRecursively() && QDir().mkpath(out));
        for (int k = 0; k < 3; ++k)
            writeFile(tables[k], blocks[k]);
    };
    auto killedRun = [&](int at) {
        return runKyln({QStringLiteral("-open=job.txt")}, dir,
                       {{QStringLiteral("LD_PRELOAD"), QStringLiteral(KYLN_KILL_AT_FILE_CALL)},
                        {QStringLiteral("KYLN_TEST_KILL_FOLDER"), out},
                        {QStringLiteral("KYLN_TEST_KILL_AT"), QString::number(at)},
                        {QStringLiteral("KYLN_TEST_KILL_LOG"), log}});
    };

    int killPoints = 0, leftSomething = 0;
    bool ended = false;
    for (int at = 1; at <= 400 && !ended; ++at) {
        for (const bool nextOpen : {false, true}) {
            SCOPED_TRACE(QStringLiteral("killed before file call %1, then the next %2")
                             .arg(at)
                             .arg(nextOpen ? QStringLiteral("open of the project")
                                           : QStringLiteral("save into out/ by another project"))
                             .toStdString());
            restore();
            QFile::remove(log);
            const RunResult killed = killedRun(at);
            ASSERT_TRUE(killed.finished);
            if (killed.exitCode == 0) {
                // No call left to kill at: the save ran whole.
                ASSERT_FALSE(nextOpen);
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(blocksIn(readFile(tables[k]), blocks[k]), 2) << tables[k].toStdString();
                ended = true;
                break;
            }
            ASSERT_EQ(killed.exitCode, -1) << killed.standardError.toStdString();
            SCOPED_TRACE("the call: " + readFile(log).trimmed().toStdString());
            if (!nextOpen)
                ++killPoints;
            // What the killed save left of its own: a journal or temporaries.
            bool left = false;
            for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden))
                left = left || name.contains(QLatin1String(".kysave-"));
            if (!nextOpen && left)
                ++leftSomething;

            const RunResult next = nextOpen ? runKyln({QStringLiteral("-open=open.txt")}, dir)
                                            : runKyln({QStringLiteral("-open=job.txt")}, other);
            ASSERT_TRUE(next.finished);
            EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
            int counts[3];
            for (int k = 0; k < 3; ++k) {
                counts[k] = blocksIn(readFile(tables[k]), blocks[k]);
                EXPECT_GE(counts[k], 1) << tables[k].toStdString() << " is not whole";
            }
            EXPECT_TRUE(counts[0] == counts[1] && counts[1] == counts[2])
                << counts[0] << " " << counts[1] << " " << counts[2];
            const int before = nextOpen ? 1 : 2; // the next save appends one
            EXPECT_TRUE(counts[0] == before || counts[0] == before + 1) << counts[0];
            EXPECT_EQ(kytest::entriesBelow(out), tableNames);
            EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/.kyln-pending")));
            // The project's note of out/ goes with the save's record there;
            // one made before that record was whole (killed at out/'s first
            // calls) goes at the project's next open.
            const QString notes = dir + QStringLiteral("/.kyln-pending");
            if (nextOpen)
                EXPECT_FALSE(QFileInfo::exists(notes)) << kytest::entriesBelow(notes).join(' ').toStdString();
            for (const QString& name : QDir(notes).entryList(QDir::Files | QDir::Hidden))
                EXPECT_TRUE(readFile(notes + QLatin1Char('/') + name)
                                .contains("\nelsewhere " + QFile::encodeName(out).toPercentEncoding("/") + "\n"))
                    << name.toStdString();
            // Said once, as a warning: completed, its temporaries removed, or
            // its journal removed (killed while it was written).
            if (left) {
                const QStringList said = next.standardError.split(QLatin1Char('\n')).filter(
                    QStringLiteral(" of an interrupted save of %1 ").arg(tables[0]));
                const QStringList completed = next.standardError.split(QLatin1Char('\n')).filter(
                    QStringLiteral("An interrupted save of %1 was completed (").arg(tables[0]));
                EXPECT_EQ(said.size() + completed.size(), 1) << next.standardError.toStdString();
                for (const QString& line : said + completed)
                    EXPECT_TRUE(line.startsWith(QLatin1String("kyln: warning: "))) << line.toStdString();
            }
        }
    }
    EXPECT_TRUE(ended) << "the save was killed at every one of 400 file calls";
    std::cout << "[          ] " << killPoints << " file calls of the save killed at, " << leftSomething
              << " of them leaving the save's journal or temporaries" << std::endl;
    EXPECT_GE(killPoints, 20);
}

// A "-save" name as long as the companions' names allow (246 characters:
// "_allNodes.dat" makes 255) saves its three tables; one of 250 characters,
// whose companions' names would be longer than a file name may be, is
// refused before the calculation, naming the companion, and writes nothing.
TEST(SaveOutside, LongSaveNames)
{
    QString dir;
    auto gen = generate(QStringLiteral("long-save-names"), {QStringLiteral("--tiny")}, dir);
    ASSERT_TRUE(gen);
    const QString fits = QString(242, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString tooLong = QString(246, QLatin1Char('b')) + QStringLiteral(".txt");
    writeFile(dir + QStringLiteral("/job.txt"),
              jobOf({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=") + fits}));
    RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QString stem = fits.left(fits.size() - 4);
    for (const QString& name : {fits, stem + QStringLiteral("_allGaps.dat"), stem + QStringLiteral("_allNodes.dat")})
        EXPECT_TRUE(readFile(dir + QLatin1Char('/') + name).endsWith("\r\n")) << name.size();
    const QStringList before = kytest::entriesBelow(dir);
    for (const QString& name : before)
        EXPECT_FALSE(name.contains(QLatin1String(".kysave-")) || name.contains(QLatin1String(".kyln-pending")))
            << name.toStdString();

    writeFile(dir + QStringLiteral("/job2.txt"),
              jobOf({QStringLiteral("-load=proj.kvr"), QStringLiteral("-save=") + tooLong}));
    run = runKyln({QStringLiteral("-open=job2.txt")}, dir);
    EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(
        QStringLiteral("_allGaps.dat: its name is 258 bytes long, and a file name may have at most 255 bytes (no table "
                       "written)")))
        << run.standardError.toStdString();
    EXPECT_EQ(run.standardError.count(QStringLiteral("Cannot write the file ")), 1) << run.standardError.toStdString();
    QStringList after = kytest::entriesBelow(dir);
    after.removeAll(QStringLiteral("job2.txt"));
    EXPECT_EQ(after, before);
}
