// "-save" of the result tables killed at each file call of the save, in the
// project's folder, in a subfolder of it and in a folder beside it, then
// followed by the same job again, by an open of the project alone, or by
// another project's job saving into the same folder, the follow-up itself
// killed once inside its recovery: every table whole, all three at one
// count, nothing of the save left, what was done said. The same with
// another project's job into the same tables started at a file call of
// each follow-up's recovery (which it waits for: every run's rows kept),
// and with a table changed by hand before the project's next open. Names as
// long as the file system takes.

#include "kyBatchTestSupport.h"

#include "kyGenProject.h"
#include "kySavePlaces.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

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

using kytest::nameOf;
using kytest::Place;
// What runs after the kill.
enum class FollowUp {
    SameJob,      // A: the same job again
    OpenOnly,     // B: an open of the project alone
    OtherProject, // C: another project's job saving into the same folder
};

// What the kill points are followed by.
enum class Mode {
    SecondKill, // the follow-up killed once inside its recovery, then run whole
    Concurrent, // another project's job started at a file call of the follow-up's recovery
    ByHand,     // a line appended by hand to one of the tables before the follow-up
};

const char* nameOf(FollowUp followUp)
{
    switch (followUp) {
    case FollowUp::SameJob:
        return "A (the same job again)";
    case FollowUp::OpenOnly:
        return "B (an open of the project)";
    case FollowUp::OtherProject:
        return "C (another project's job saving there)";
    }
    return "";
}

// The projects of one seed: p, whose job "-load=proj.kvr", "-save=TABLES"
// is killed, and q, generated alike, whose job saves into the same tables.
struct Seeded {
    unsigned seed = 0;
    QString p, q, folder; // folder: the tables'
    QString tables[3];
    QByteArray blocks[3]; // one run's rows, p's and q's alike
    std::unique_ptr<kyGenProject> genP, genQ;
};

bool isPending(const QString& name)
{
    return name == QLatin1String(".kyln-pending");
}

// The token of the save a kill left in the tables' folder: its temporaries,
// journal or record carry it. Empty when nothing of it was left there (a
// note in the project's folder at most).
QString tokenLeft(const Seeded& s)
{
    static const QRegularExpression saved(QStringLiteral("\\.kysave-([0-9a-f]{12})"));
    static const QRegularExpression recorded(QStringLiteral("^(?:w|new)-([0-9a-f]{12})$"));
    for (const QString& name : QDir(s.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = saved.match(name);
        if (m.hasMatch())
            return m.captured(1);
    }
    for (const QString& name : QDir(s.folder + QStringLiteral("/.kyln-pending")).entryList(QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = recorded.match(name);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

// The number of blocks the killed save left for good where its journal is
// gone (killed before it was made, or after it was removed): the tables are
// at one count already; -1 while a journal is left for a recovery.
int settledCount(const Seeded& s, const QString& token)
{
    for (const QString& name : QDir(s.folder).entryList(QDir::Files | QDir::Hidden))
        if (!token.isEmpty() && name.contains(QStringLiteral(".kysave-%1.journal").arg(token)))
            return -1;
    return blocksIn(readFile(s.tables[0]), s.blocks[0]);
}

class SaveKills
{
public:
    SaveKills(Place place, FollowUp followUp, Mode mode = Mode::SecondKill)
        : m_place(place), m_followUp(followUp), m_mode(mode)
    {
    }

    void run()
    {
        QElapsedTimer timer;
        timer.start();
        const QString tag = QStringLiteral("kills%1%2%3").arg(int(m_place)).arg(int(m_followUp)).arg(int(m_mode));
        m_logs = kytest::freshDir(tag + QStringLiteral("-logs"));
        for (unsigned seed : {1u, 2u, 3u}) {
            m_seeds.emplace_back(new Seeded);
            ASSERT_NO_FATAL_FAILURE(prepare(*m_seeds.back(), seed, tag));
        }
        // The follow-up is killed once inside its recovery: at its j-th file
        // call in the folder, j walking through the recovery's calls from one
        // kill point to the next; where j lands past the recovery, the kill
        // point is run again with j = 1.
        int secondKillAt = 1;
        bool ended = false;
        for (int at = 1; at <= 200 && !ended; ++at) {
            Seeded& s = *m_seeds.at(size_t(at - 1) % m_seeds.size());
            SCOPED_TRACE(QStringLiteral("tables in %1, seed %2, killed before the save's file call %3, then %4")
                             .arg(QLatin1String(nameOf(m_place)))
                             .arg(s.seed)
                             .arg(at)
                             .arg(QLatin1String(nameOf(m_followUp)))
                             .toStdString());
            Outcome o;
            if (m_mode == Mode::SecondKill) {
                ASSERT_NO_FATAL_FAILURE(killPoint(s, at, secondKillAt, o));
            } else {
                ASSERT_NO_FATAL_FAILURE(otherRunPoint(s, at, secondKillAt, o));
            }
            if (o.ended) {
                ended = true;
                break;
            }
            ++m_killPoints;
            m_leftSomething += o.left ? 1 : 0;
            m_recoveries += o.recovery ? 1 : 0;
            if (o.recovery && !o.inside && secondKillAt != 1 && m_mode != Mode::ByHand) {
                secondKillAt = 1;
                if (m_mode == Mode::SecondKill) {
                    ASSERT_NO_FATAL_FAILURE(killPoint(s, at, secondKillAt, o));
                } else {
                    ASSERT_NO_FATAL_FAILURE(otherRunPoint(s, at, secondKillAt, o));
                }
            }
            m_secondKills += o.inside ? 1 : 0;
            secondKillAt = o.inside ? secondKillAt + 1 : 1;
        }
        EXPECT_TRUE(ended) << "the save was killed at every one of 200 file calls";
        EXPECT_GE(m_killPoints, 20);
        const char* inside = m_mode == Mode::SecondKill   ? " follow-ups killed inside their recovery; "
                             : m_mode == Mode::Concurrent ? " follow-ups with another project's job started inside "
                                                            "their recovery; "
                                                          : " of them with a table changed by hand before; ";
        if (m_mode != Mode::ByHand) {
            EXPECT_EQ(m_secondKills, m_recoveries);
        }
        std::cout << "[          ] tables in " << nameOf(m_place) << ", then " << nameOf(m_followUp) << ": "
                  << m_killPoints << " file calls of the save killed at (seeds 1 to 3 in turn), " << m_leftSomething
                  << " leaving its journal or temporaries, " << m_recoveries << " leaving a recovery in the folder, "
                  << m_secondKills << inside << timer.elapsed() / 1000 << " s" << std::endl;
    }

private:
    struct Outcome {
        bool ended = false;    // the save ran whole: no call left to kill at
        bool left = false;     // the kill left the save's journal or temporaries
        bool recovery = false; // it left something of the save in the folder to recover
        bool inside = false;   // the follow-up was killed inside that recovery
    };

    // The job killed before the save's file call `at`, the follow-up killed
    // at its file call `secondAt` where something is left to recover, then
    // the follow-up whole, and what they leave checked.
    void killPoint(Seeded& s, int at, int secondAt, Outcome& o)
    {
        ASSERT_NO_FATAL_FAILURE(restore(s));
        const QString killLog = m_logs + QStringLiteral("/killed-at.txt");
        QFile::remove(killLog);
        QMap<QString, QString> env = killAt(s, at, killLog);
        env.insert(QStringLiteral("KYLN_TEST_KILL_FROM_LOCK"), QStringLiteral("1"));
        const RunResult killed = runKyln({QStringLiteral("-open=job.txt")}, s.p, env);
        ASSERT_TRUE(killed.finished);
        if (killed.exitCode == 0) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(blocksIn(readFile(s.tables[k]), s.blocks[k]), 2) << s.tables[k].toStdString();
            o.ended = true;
            return;
        }
        ASSERT_EQ(killed.exitCode, -1) << killed.standardError.toStdString();
        SCOPED_TRACE("the call: " + readFile(killLog).trimmed().toStdString());
        const QString token = tokenLeft(s);
        o.recovery = !token.isEmpty();
        for (const QString& name : QDir(s.folder).entryList(QDir::Files | QDir::Hidden))
            o.left = o.left || name.contains(QLatin1String(".kysave-"));

        QString said;
        bool secondKilled = false;
        if (o.recovery) {
            SCOPED_TRACE("the follow-up killed at its file call " + std::to_string(secondAt));
            QFile::remove(killLog);
            const RunResult first = followUp(s, killAt(s, secondAt, killLog));
            ASSERT_TRUE(first.finished);
            said += first.standardError;
            secondKilled = first.exitCode == -1;
            o.inside = secondKilled && readFile(killLog).contains(token.toLatin1());
        }
        const RunResult next = followUp(s, {});
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
        said += next.standardError;
        ASSERT_NO_FATAL_FAILURE(check(s, secondKilled));
        // Said, as a warning: completed, undone (its temporaries removed),
        // or its journal removed (killed while it was written); once, but
        // where the recovery was killed after it said it.
        if (o.left) {
            const QStringList lines = said.split(QLatin1Char('\n'));
            const QStringList told = lines.filter(QStringLiteral(" of an interrupted save of %1 ").arg(s.tables[0]))
                                     + lines.filter(QStringLiteral("An interrupted save of %1 was ").arg(s.tables[0]));
            if (secondKilled) {
                EXPECT_GE(told.size(), 1) << said.toStdString();
            } else {
                EXPECT_EQ(told.size(), 1) << said.toStdString();
            }
            for (const QString& line : told)
                EXPECT_TRUE(line.startsWith(QLatin1String("kyln: warning: "))) << line.toStdString();
        }
    }

    // The job killed before the save's file call `at`; where something is
    // left to recover, the follow-up with (Concurrent) another project's
    // job started at its file call `runAt`, which waits for the recovery and
    // then appends, or (ByHand) after a line was appended by hand to one of
    // the tables. The tables whole and at one count: the killed save's rows
    // once or not at all, every later run's rows once, the line by hand
    // kept.
    void otherRunPoint(Seeded& s, int at, int runAt, Outcome& o)
    {
        ASSERT_NO_FATAL_FAILURE(restore(s));
        const QString killLog = m_logs + QStringLiteral("/killed-at.txt");
        QFile::remove(killLog);
        QMap<QString, QString> env = killAt(s, at, killLog);
        env.insert(QStringLiteral("KYLN_TEST_KILL_FROM_LOCK"), QStringLiteral("1"));
        const RunResult killed = runKyln({QStringLiteral("-open=job.txt")}, s.p, env);
        ASSERT_TRUE(killed.finished);
        if (killed.exitCode == 0) {
            o.ended = true;
            return;
        }
        ASSERT_EQ(killed.exitCode, -1) << killed.standardError.toStdString();
        SCOPED_TRACE("the call: " + readFile(killLog).trimmed().toStdString());
        const QString token = tokenLeft(s);
        o.recovery = !token.isEmpty();
        for (const QString& name : QDir(s.folder).entryList(QDir::Files | QDir::Hidden))
            o.left = o.left || name.contains(QLatin1String(".kysave-"));
        if (!o.recovery)
            return;
        const int settled = settledCount(s, token);
        const QByteArray hand = "by hand\r\n";
        const int changed = at % 3;
        if (m_mode == Mode::ByHand) {
            QFile table(s.tables[changed]);
            ASSERT_TRUE(table.open(QIODevice::Append));
            ASSERT_EQ(table.write(hand), hand.size());
        }
        // The follow-up, with the other project's job started at its file
        // call runAt where it is not in ByHand mode.
        const QString runLog = m_logs + QStringLiteral("/run-at.txt");
        const QString status = m_logs + QStringLiteral("/run-status.txt");
        QFile::remove(runLog);
        QFile::remove(status);
        QMap<QString, QString> runEnv;
        if (m_mode == Mode::Concurrent) {
            runEnv = killAt(s, 0, QString());
            runEnv.insert(QStringLiteral("KYLN_TEST_RUN_AT"), QString::number(runAt));
            runEnv.insert(QStringLiteral("KYLN_TEST_RUN_COMMAND"),
                          QStringLiteral("cd '%1' && exec '%2' -open=job.txt >other.out 2>other.err")
                              .arg(s.q, QStringLiteral(KYLN_BINARY)));
            runEnv.insert(QStringLiteral("KYLN_TEST_RUN_LOG"), runLog);
            runEnv.insert(QStringLiteral("KYLN_TEST_RUN_STATUS"), status);
        }
        SCOPED_TRACE("another project's job started at the follow-up's file call " + std::to_string(runAt));
        const RunResult next = followUp(s, runEnv);
        ASSERT_TRUE(next.finished);
        EXPECT_EQ(next.exitCode, 0) << next.standardError.toStdString();
        QString said = next.standardError;
        int others = 0;
        if (m_mode == Mode::Concurrent) {
            const bool started = QFileInfo::exists(runLog);
            o.inside = started && readFile(runLog).contains(token.toLatin1());
            if (started) {
                EXPECT_EQ(readFile(status).trimmed(), "0") << readFile(s.q + QStringLiteral("/other.err")).constData();
                said += QString::fromUtf8(readFile(s.q + QStringLiteral("/other.err")));
            } else {
                const RunResult other = runKyln({QStringLiteral("-open=job.txt")}, s.q);
                EXPECT_EQ(other.exitCode, 0) << other.standardError.toStdString();
            }
            others = 1;
        } else {
            o.inside = true;
        }
        // What the recovery did with the killed save: completed, or undone
        // (the journal removed when nothing was written yet).
        int killedSave = settled < 0 ? 0 : settled - 1;
        if (settled < 0) {
            const QStringList lines = said.split(QLatin1Char('\n'));
            killedSave = lines.filter(QStringLiteral("An interrupted save of %1 was completed").arg(s.tables[0])).isEmpty()
                             ? 0
                             : 1;
            if (o.left) {
                const int told =
                    lines.filter(QStringLiteral(" of an interrupted save of %1 ").arg(s.tables[0])).size()
                    + lines.filter(QStringLiteral("An interrupted save of %1 was ").arg(s.tables[0])).size();
                EXPECT_EQ(told, 1) << said.toStdString();
            }
        }
        const int appends = m_followUp == FollowUp::OpenOnly ? 0 : 1;
        const int expected = 1 + killedSave + appends + others;
        QStringList kept;
        for (int k = 0; k < 3; ++k) {
            QByteArray bytes = readFile(s.tables[k]);
            if (m_mode == Mode::ByHand && k == changed) {
                EXPECT_TRUE(bytes.endsWith(hand)) << s.tables[k].toStdString() << " lost the line added by hand";
                bytes.chop(hand.size());
            }
            EXPECT_EQ(blocksIn(bytes, s.blocks[k]), expected)
                << s.tables[k].toStdString() << " (the killed save's rows " << killedSave << " times, settled at "
                << settled << "); said:\n"
                << said.toStdString();
        }
        // Nothing of a save left, but the save's version of a table changed
        // by hand before the save had put it in place, kept aside and named.
        for (const QString& folder : {s.folder, s.p, s.q})
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System)) {
                if (!name.contains(QLatin1String(".kysave-")))
                    continue;
                const QString path = folder + QLatin1Char('/') + name;
                EXPECT_TRUE(m_mode == Mode::ByHand && said.contains(QStringLiteral(" as %1").arg(path)))
                    << path.toStdString() << " left, and not named in: " << said.toStdString();
                QFile::remove(path);
            }
        EXPECT_FALSE(QFileInfo::exists(s.folder + QStringLiteral("/.kyln-pending")))
            << kytest::entriesBelow(s.folder + QStringLiteral("/.kyln-pending")).join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(s.q + QStringLiteral("/.kyln-pending")));
        if (m_followUp != FollowUp::OtherProject) {
            EXPECT_FALSE(QFileInfo::exists(s.p + QStringLiteral("/.kyln-pending")))
                << kytest::entriesBelow(s.p + QStringLiteral("/.kyln-pending")).join(' ').toStdString();
        }
    }

    void prepare(Seeded& s, unsigned seed, const QString& tag)
    {
        s.seed = seed;
        const QStringList args = {QStringLiteral("--tiny"), QStringLiteral("--seed=%1").arg(seed)};
        s.genP = generate(tag + QStringLiteral("-p%1").arg(seed), args, s.p);
        ASSERT_TRUE(s.genP);
        s.genQ = generate(tag + QStringLiteral("-q%1").arg(seed), args, s.q);
        ASSERT_TRUE(s.genQ);
        switch (m_place) {
        case Place::ProjectFolder:
            s.folder = s.p;
            break;
        case Place::Subfolder:
            s.folder = s.p + QStringLiteral("/sub");
            ASSERT_TRUE(QDir().mkpath(s.folder));
            break;
        case Place::Outside:
            s.folder = kytest::freshDir(tag + QStringLiteral("-out%1").arg(seed));
            break;
        }
        const QString names[3] = {QStringLiteral("tbl.txt"), QStringLiteral("tbl_allGaps.dat"),
                                  QStringLiteral("tbl_allNodes.dat")};
        for (int k = 0; k < 3; ++k)
            s.tables[k] = s.folder + QLatin1Char('/') + names[k];
        const QString save = QStringLiteral("-save=") + s.tables[0];
        writeFile(s.p + QStringLiteral("/job.txt"), jobOf({QStringLiteral("-load=proj.kvr"), save}));
        writeFile(s.p + QStringLiteral("/open.txt"), jobOf({QStringLiteral("-load=proj.kvr")}));
        writeFile(s.q + QStringLiteral("/job.txt"), jobOf({QStringLiteral("-load=proj.kvr"), save}));
        // One whole run of each job: the rows of one block, the same for
        // both projects, and the caches of each made.
        RunResult run = runKyln({QStringLiteral("-open=job.txt")}, s.p);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        for (int k = 0; k < 3; ++k) {
            s.blocks[k] = readFile(s.tables[k]);
            ASSERT_FALSE(s.blocks[k].isEmpty()) << s.tables[k].toStdString();
        }
        run = runKyln({QStringLiteral("-open=job.txt")}, s.q);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(blocksIn(readFile(s.tables[k]), s.blocks[k]), 2) << s.tables[k].toStdString();
    }

    // The tables of one block each, and nothing else of a save.
    void restore(const Seeded& s)
    {
        for (const QString& folder : {s.folder, s.p, s.q})
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot)) {
                const QString path = folder + QLatin1Char('/') + name;
                if (isPending(name)) {
                    ASSERT_TRUE(QDir(path).removeRecursively()) << path.toStdString();
                } else if (name.contains(QLatin1String(".kysave-")) || name.startsWith(QLatin1String("tbl"))
                           || name.startsWith(QLatin1String("other."))) {
                    ASSERT_TRUE(QFile::remove(path)) << path.toStdString();
                }
            }
        for (int k = 0; k < 3; ++k)
            writeFile(s.tables[k], s.blocks[k]);
    }

    // Killed at the file call `at` in the tables' folder (its own files and
    // its record folder only).
    QMap<QString, QString> killAt(const Seeded& s, int at, const QString& log) const
    {
        QMap<QString, QString> env = {{QStringLiteral("LD_PRELOAD"), QStringLiteral(KYLN_KILL_AT_FILE_CALL)},
                                      {QStringLiteral("KYLN_TEST_KILL_FOLDER"), s.folder},
                                      {QStringLiteral("KYLN_TEST_KILL_SHALLOW"), QStringLiteral("1")},
                                      {QStringLiteral("KYLN_TEST_KILL_AT"), QString::number(at)}};
        if (!log.isEmpty())
            env.insert(QStringLiteral("KYLN_TEST_KILL_LOG"), log);
        return env;
    }

    RunResult followUp(const Seeded& s, const QMap<QString, QString>& env) const
    {
        switch (m_followUp) {
        case FollowUp::SameJob:
            return runKyln({QStringLiteral("-open=job.txt")}, s.p, env);
        case FollowUp::OpenOnly:
            return runKyln({QStringLiteral("-open=open.txt")}, s.p, env);
        case FollowUp::OtherProject:
            break;
        }
        return runKyln({QStringLiteral("-open=job.txt")}, s.q, env);
    }

    // Every table whole, all three at one count (the killed save finished
    // or undone, the follow-up's save appended), nothing of a save left.
    void check(const Seeded& s, bool secondKilled)
    {
        int counts[3];
        for (int k = 0; k < 3; ++k) {
            counts[k] = blocksIn(readFile(s.tables[k]), s.blocks[k]);
            EXPECT_GE(counts[k], 1) << s.tables[k].toStdString() << " is not whole";
        }
        EXPECT_TRUE(counts[0] == counts[1] && counts[1] == counts[2])
            << counts[0] << " " << counts[1] << " " << counts[2];
        // One block before the kill; the killed save's or none; the
        // follow-up's save, and the killed follow-up's or none.
        const int appends = m_followUp == FollowUp::OpenOnly ? 0 : 1;
        EXPECT_GE(counts[0], 1 + appends);
        EXPECT_LE(counts[0], 2 + appends + (secondKilled ? appends : 0));
        for (const QString& folder : {s.folder, s.p, s.q})
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
                EXPECT_FALSE(name.contains(QLatin1String(".kysave-"))) << (folder + QLatin1Char('/') + name).toStdString();
        EXPECT_FALSE(QFileInfo::exists(s.folder + QStringLiteral("/.kyln-pending")))
            << kytest::entriesBelow(s.folder + QStringLiteral("/.kyln-pending")).join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(s.q + QStringLiteral("/.kyln-pending")));
        // The project's note of the tables' folder goes with the save's
        // record there; one made before that record was whole (killed at
        // the save's first calls) goes at the project's next open.
        const QString notes = s.p + QStringLiteral("/.kyln-pending");
        if (m_followUp != FollowUp::OtherProject) {
            EXPECT_FALSE(QFileInfo::exists(notes)) << kytest::entriesBelow(notes).join(' ').toStdString();
        }
        for (const QString& name : QDir(notes).entryList(QDir::Files | QDir::Hidden))
            EXPECT_TRUE(readFile(notes + QLatin1Char('/') + name)
                            .contains("\nelsewhere " + QFile::encodeName(s.folder).toPercentEncoding("/") + "\n"))
                << name.toStdString();
    }

    Place m_place;
    FollowUp m_followUp;
    Mode m_mode;
    QString m_logs;
    std::vector<std::unique_ptr<Seeded>> m_seeds;
    int m_killPoints = 0, m_leftSomething = 0, m_recoveries = 0, m_secondKills = 0;
};

} // namespace

// Each suite a test entry of its own: the tables in one place, after one
// follow-up.
TEST(SaveKillsInTheProjectFolderSlow, ThenTheSameJob)
{
    SaveKills(Place::ProjectFolder, FollowUp::SameJob).run();
}

TEST(SaveKillsInTheProjectFolderOpenSlow, ThenAnOpen)
{
    SaveKills(Place::ProjectFolder, FollowUp::OpenOnly).run();
}

TEST(SaveKillsInTheProjectFolderOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::ProjectFolder, FollowUp::OtherProject).run();
}

TEST(SaveKillsInASubfolderSlow, ThenTheSameJob)
{
    SaveKills(Place::Subfolder, FollowUp::SameJob).run();
}

TEST(SaveKillsInASubfolderOpenSlow, ThenAnOpen)
{
    SaveKills(Place::Subfolder, FollowUp::OpenOnly).run();
}

TEST(SaveKillsInASubfolderOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::Subfolder, FollowUp::OtherProject).run();
}

TEST(SaveKillsOutsideSlow, ThenTheSameJob)
{
    SaveKills(Place::Outside, FollowUp::SameJob).run();
}

TEST(SaveKillsOutsideOpenSlow, ThenAnOpen)
{
    SaveKills(Place::Outside, FollowUp::OpenOnly).run();
}

TEST(SaveKillsOutsideOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::Outside, FollowUp::OtherProject).run();
}

// Another project's job into the same tables started at a file call of
// each follow-up's recovery (j walking through the recovery's calls from one
// kill point to the next, as the second kills do): it waits for the
// recovery and appends afterwards. Each suite an entry of its own.
TEST(SaveKillsOtherRunInTheProjectFolderSlow, ThenTheSameJob)
{
    SaveKills(Place::ProjectFolder, FollowUp::SameJob, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunInTheProjectFolderOpenSlow, ThenAnOpen)
{
    SaveKills(Place::ProjectFolder, FollowUp::OpenOnly, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunInTheProjectFolderOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::ProjectFolder, FollowUp::OtherProject, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunInASubfolderSlow, ThenTheSameJob)
{
    SaveKills(Place::Subfolder, FollowUp::SameJob, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunInASubfolderOpenSlow, ThenAnOpen)
{
    SaveKills(Place::Subfolder, FollowUp::OpenOnly, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunInASubfolderOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::Subfolder, FollowUp::OtherProject, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunOutsideSlow, ThenTheSameJob)
{
    SaveKills(Place::Outside, FollowUp::SameJob, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunOutsideOpenSlow, ThenAnOpen)
{
    SaveKills(Place::Outside, FollowUp::OpenOnly, Mode::Concurrent).run();
}

TEST(SaveKillsOtherRunOutsideOtherSlow, ThenAnotherProjectsJob)
{
    SaveKills(Place::Outside, FollowUp::OtherProject, Mode::Concurrent).run();
}

// A line appended by hand to one of the tables (each in turn) after the
// kill, then an open of the project: one count, the line kept in its
// table, the save's version of a table that was not yet in place kept
// aside and named.
TEST(SaveKillsThenByHandSlow, InEveryPlace)
{
    for (const Place place : {Place::ProjectFolder, Place::Subfolder, Place::Outside}) {
        SaveKills(place, FollowUp::OpenOnly, Mode::ByHand).run();
        if (::testing::Test::HasFatalFailure())
            return;
    }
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
