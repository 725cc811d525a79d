// The recovery of a save that was killed: it completes the save only when
// every file of it can be put in place, and otherwise undoes it whole, so
// that the tables keep one count; it replaces a file only with what its own
// save made and only while the file is still the one its journal saw; what
// it moves is what it checked; killed itself at any step, the next
// recovery ends it the same way.

#include "kyTestEnv.h"
#include "kySavePlaces.h"
#include "kyTestFiles.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kytest::encoded;
using kytest::InterruptedSave;
using kytest::writePlain;

struct HookReset {
    ~HookReset() { kyPendingWrites::setTestHook(nullptr); }
};

const QStringList tableNames = {QStringLiteral("tbl.txt"), QStringLiteral("tbl_allGaps.dat"),
                                QStringLiteral("tbl_allNodes.dat")};

// The states a killed save leaves: not committed, or committed with 0 to 3
// of its renames done.
struct State {
    bool committed;
    int renamed;
    std::string name() const
    {
        return committed ? "committed, " + std::to_string(renamed) + " renamed" : std::string("not committed");
    }
};
const State states[] = {{false, 0}, {true, 0}, {true, 1}, {true, 2}, {true, 3}};

InterruptedSave saveIn(const QString& folder)
{
    InterruptedSave s;
    s.folder = folder;
    s.names = tableNames;
    return s;
}

// Nothing of the save is left in its folder: the tables alone.
void expectOnlyTables(const QString& folder)
{
    QStringList expected = tableNames;
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              expected);
}

} // namespace

// Killed in every state a save passes through: a committed save is completed,
// any other undone, all three tables at one count, and the line says which.
TEST(SaveRecovery, AKilledSaveIsCompletedOrUndoneWhole)
{
    for (const State& state : states) {
        SCOPED_TRACE(state.name());
        const InterruptedSave s = saveIn(kytest::freshDir("recovery-states"));
        s.make(state.committed, state.renamed);
        const QStringList lines = kyPendingWrites::clean(s.folder);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(s.newOnes(), state.committed ? 3 : 0);
        EXPECT_TRUE(lines.first().startsWith(state.committed
                                                 ? QStringLiteral("An interrupted save of %1 was completed (")
                                                       .arg(s.target(0))
                                                 : QStringLiteral("The temporary files of an interrupted save of %1 "
                                                                  "were removed (3 files)")
                                                       .arg(s.target(0))))
            << lines.first().toStdString();
        expectOnlyTables(s.folder);
        EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
    }
}

// A save of tables that belong to another user (root saving into a user's
// folder) gives its temporaries that user, as the tables had: its recovery
// takes them for its own, completes a committed save and removes the
// temporaries of one not committed. Skipped where the test is not root.
TEST(SaveRecovery, TemporariesGivenTheTablesOwnerAreTheSavesOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const uid_t nobody = 65534;
    for (const State& state : {states[0], states[2]}) {
        SCOPED_TRACE(state.name());
        const InterruptedSave s = saveIn(kytest::freshDir("recovery-owner"));
        s.make(state.committed, 0);
        for (int i = 0; i < 3; ++i)
            for (const QString& f : {s.target(i), s.temporary(i)})
                ASSERT_EQ(::chown(encoded(f).constData(), nobody, nobody), 0);
        // The journal as the save writes it: the temporaries as they are
        // once given their owner.
        if (state.committed) {
            QByteArray journal = kytest::readBytes(s.journal());
            journal.truncate(journal.indexOf("made "));
            for (int i = 0; i < 3; ++i)
                journal += "made " + kyPendingWrites::identityOf(s.temporary(i)) + "\n";
            writePlain(s.journal(), journal + "commit\n");
        }
        const QStringList lines = kyPendingWrites::clean(s.folder);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_EQ(s.newOnes(), state.committed ? 3 : 0) << lines.first().toStdString();
        expectOnlyTables(s.folder);
        struct stat st;
        ASSERT_EQ(::stat(encoded(s.target(1)).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody);
    }
}

// A temporary that is no longer the file its save made (made a link to a file
// outside, or another file put in its place) is refused and removed, and the
// save is undone as a whole: a table it had put in place gets its previous
// content back, so that the tables keep one count, and the next save appends
// to three tables alike.
TEST(SaveRecovery, ARefusedTemporaryUndoesTheWholeSave)
{
    const QString victim = kytest::freshDir("refused-victim") + "/secret.txt";
    writePlain(victim, "the victim's");
    struct Case {
        const char* name;
        bool link; // else another regular file of this user
        const char* said;
    };
    for (const Case& c : {Case{"links", true, "(its temporary is a link)"},
                          Case{"other files", false, "(its temporary is not the file its save made)"}}) {
        SCOPED_TRACE(c.name);
        const InterruptedSave s = saveIn(kytest::freshDir("refused"));
        s.make(true, 1);
        for (int i = 1; i < 3; ++i) {
            ASSERT_TRUE(QFile::remove(s.temporary(i)));
            if (c.link)
                ASSERT_EQ(::symlink(encoded(victim).constData(), encoded(s.temporary(i)).constData()), 0);
            else
                writePlain(s.temporary(i), s.newContent(i) + " and more");
        }
        const QStringList lines = kyPendingWrites::clean(s.folder);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString line = lines.first();
        for (const QString& said :
             {QStringLiteral("An interrupted save of %1 was not completed: 2 files refused: ").arg(s.target(0)),
              s.target(1) + " " + c.said, s.target(2) + " " + c.said,
              QStringLiteral("it was undone; the previous files were put back: %1;").arg(s.target(0)),
              QStringLiteral("2 temporary files removed")})
            EXPECT_TRUE(line.contains(said)) << said.toStdString() << " not in: " << line.toStdString();
        EXPECT_EQ(s.newOnes(), 0);
        expectOnlyTables(s.folder);
        EXPECT_EQ(kytest::readBytes(victim), "the victim's");
        EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
        kySaveTransaction next(s.target(0));
        for (int i = 0; i < 3; ++i)
            next.addAppend(s.target(i), "|next");
        ASSERT_TRUE(next.commit()) << next.errorText().toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kytest::readBytes(s.target(i)), s.oldContent(i) + "|next");
    }
}

// A table that changed after the save began (a program that keeps no
// record appended to it) is not replaced: it keeps what it holds, the save's
// version of it is kept aside and named, and the rest of the save is undone.
// A save that was already being undone when a table it had put in place
// changed is undone whole too: the table's change is kept aside and named.
TEST(SaveRecovery, AFileChangedMeanwhileIsKeptAndTheSaveUndone)
{
    {
        const InterruptedSave s = saveIn(kytest::freshDir("changed-before"));
        s.make(true, 1);
        writePlain(s.target(1), s.oldContent(1) + "|someone's");
        const QStringList lines = kyPendingWrites::clean(s.folder);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString line = lines.first();
        for (const QString& said :
             {QStringLiteral("was not completed: 1 file refused: %1 (it changed after its save began)").arg(s.target(1)),
              QStringLiteral("the previous files were put back: %1").arg(s.target(0)),
              QStringLiteral("the save's version of what changed after it began is kept: %1 as %2")
                  .arg(s.target(1), s.temporary(1))})
            EXPECT_TRUE(line.contains(said)) << said.toStdString() << " not in: " << line.toStdString();
        EXPECT_EQ(kytest::readBytes(s.target(0)), s.oldContent(0));
        EXPECT_EQ(kytest::readBytes(s.target(1)), s.oldContent(1) + "|someone's");
        EXPECT_EQ(kytest::readBytes(s.target(2)), s.oldContent(2));
        EXPECT_EQ(kytest::readBytes(s.temporary(1)), s.newContent(1));
        EXPECT_FALSE(QFileInfo::exists(s.temporary(2)));
        EXPECT_FALSE(QFileInfo::exists(s.journal()));
        EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
    }
    {
        // Killed while it put the previous files back: the journal lost its
        // commit mark, the first table is the save's, then changed. Undone
        // whole, so that the tables keep one count: the first table gets its
        // previous content back too, and what it held, the change with it,
        // is kept aside and named.
        const InterruptedSave s = saveIn(kytest::freshDir("changed-after"));
        s.make(true, 2);
        QByteArray journal = kytest::readBytes(s.journal());
        ASSERT_TRUE(journal.endsWith("commit\n"));
        journal.chop(7);
        writePlain(s.journal(), journal);
        writePlain(s.target(0), s.newContent(0) + "|someone's");
        const QStringList lines = kyPendingWrites::clean(s.folder);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString line = lines.first();
        for (const QString& said :
             {QStringLiteral("the previous files were put back: %1, %2").arg(s.target(0), s.target(1)),
              QStringLiteral("what changed after its save put it in place is kept: %1 as %2")
                  .arg(s.target(0), s.temporary(0))})
            EXPECT_TRUE(line.contains(said)) << said.toStdString() << " not in: " << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("refused"))) << line.toStdString();
        EXPECT_EQ(kytest::readBytes(s.target(0)), s.oldContent(0));
        EXPECT_EQ(kytest::readBytes(s.temporary(0)), s.newContent(0) + "|someone's");
        EXPECT_FALSE(QFileInfo::exists(s.backup(0)));
        EXPECT_EQ(kytest::readBytes(s.target(1)), s.oldContent(1));
        EXPECT_EQ(kytest::readBytes(s.target(2)), s.oldContent(2));
        EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
    }
}

// At every step of a recovery (each time it is about to act on a file or to
// move one), a temporary of the save still there is swapped for a link to
// a file outside (the temporary itself taken away), as another user of a
// shared folder could: no table becomes a link or loses its content, what
// the link leads to is untouched, the tables keep one count (all old: the
// save's content is gone), nothing of the save is left and the line says
// that the save was not completed. The same for a kept previous file: no
// table becomes a link, and the line says what was refused.
TEST(SaveRecovery, ATemporarySwappedForALinkAtAnyStepIsNeverPutInPlace)
{
    const HookReset reset;
    const QString base = kytest::freshDir("swap-steps");
    const QString victim = base + "/victim.txt";
    const QString stash = base + "/stash";
    ASSERT_TRUE(QDir().mkpath(stash));
    int sweeps = 0;
    for (const bool swapBackup : {false, true}) {
        for (const State& state : states) {
            for (int step = 1; step < 100; ++step) {
                SCOPED_TRACE(state.name() + (swapBackup ? ", a kept previous file" : ", a temporary")
                             + " swapped at step " + std::to_string(step));
                writePlain(victim, "the victim's");
                const InterruptedSave s = saveIn(base + "/tables");
                ASSERT_TRUE(QDir(s.folder).removeRecursively());
                s.make(state.committed, state.renamed);
                int calls = 0;
                QString swapped;
                kyPendingWrites::setTestHook([&](const QString&, const QString&) {
                    if (++calls != step)
                        return;
                    for (int i = 0; i < 3 && swapped.isEmpty(); ++i) {
                        const QString name = swapBackup ? s.backup(i) : s.temporary(i);
                        if (!QFileInfo(name).isFile() || QFileInfo(name).isSymLink())
                            continue;
                        QFile::remove(stash + "/taken");
                        if (std::rename(encoded(name).constData(), encoded(stash + "/taken").constData()) == 0
                            && ::symlink(encoded(victim).constData(), encoded(name).constData()) == 0)
                            swapped = name;
                    }
                });
                const QStringList lines = kyPendingWrites::clean(s.folder);
                kyPendingWrites::setTestHook(nullptr);
                if (calls < step)
                    break; // no step left
                ++sweeps;
                ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
                for (int i = 0; i < 3; ++i)
                    EXPECT_FALSE(QFileInfo(s.target(i)).isSymLink()) << s.target(i).toStdString();
                EXPECT_EQ(kytest::readBytes(victim), "the victim's");
                expectOnlyTables(s.folder);
                EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
                if (swapped.isEmpty()) {
                    EXPECT_EQ(s.newOnes(), state.committed ? 3 : 0);
                    continue;
                }
                SCOPED_TRACE(swapped.toStdString() + ": " + lines.first().toStdString());
                if (swapBackup) {
                    // A completed save's previous files go anyway; one that is
                    // undone cannot put back what was taken away: what the
                    // save made stays in its place then, and the line says so.
                    const int fresh = s.newOnes();
                    EXPECT_GE(fresh, 0);
                    if (fresh != 0 && fresh != 3) {
                        EXPECT_TRUE(lines.first().contains(QStringLiteral("(its kept previous file ")));
                    }
                } else {
                    EXPECT_EQ(s.newOnes(), 0);
                    EXPECT_TRUE(state.committed ? lines.first().contains(QStringLiteral("was not completed: "))
                                                : lines.first().startsWith(
                                                      QStringLiteral("The temporary files of an interrupted save")));
                }
            }
        }
    }
    EXPECT_GE(sweeps, 30);
    std::cout << "[          ] " << sweeps << " recoveries with a temporary or a kept previous file swapped for a link "
              << "at one of their steps" << std::endl;
}

// The recovery killed at any of its steps, and again at any step of the
// recovery that follows, as often as it takes: the last one ends the save
// the way the first would have (completed when committed, else undone), the
// tables at one count and nothing left.
TEST(SaveRecovery, ARecoveryKilledAtAnyStepIsEndedByTheNext)
{
    const HookReset reset;
    int kills = 0;
    for (const State& state : states) {
        for (int step = 1; step < 100; ++step) {
            SCOPED_TRACE(state.name() + ", the recovery killed at step " + std::to_string(step));
            const InterruptedSave s = saveIn(kytest::freshDir("killed-recovery"));
            s.make(state.committed, state.renamed);
            bool killed = false;
            // Killed again in the next recovery, at each of its steps in turn.
            for (int again = step; again >= 0; --again) {
                std::fflush(nullptr);
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    int calls = 0;
                    kyPendingWrites::setTestHook([&](const QString&, const QString&) {
                        if (++calls == again)
                            ::_exit(9);
                    });
                    kyPendingWrites::clean(s.folder);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFEXITED(status));
                if (WEXITSTATUS(status) != 9)
                    break;
                killed = true;
                ++kills;
            }
            if (!killed && step > 1)
                break; // no step left to kill at
            kyPendingWrites::clean(s.folder);
            EXPECT_EQ(s.newOnes(), state.committed ? 3 : 0);
            expectOnlyTables(s.folder);
            EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
        }
    }
    EXPECT_GE(kills, 20);
    std::cout << "[          ] " << kills << " recoveries killed at one of their steps" << std::endl;
}

namespace {

// The stages a save passes through: not committed; committed with 0 to 3
// of its renames done; all three done and 1 or 3 of its kept previous files
// removed.
struct Stage {
    bool committed;
    int renamed;
    int backupsGone;
    std::string name() const
    {
        if (!committed)
            return "not committed";
        return "committed, " + std::to_string(renamed) + " renamed"
               + (backupsGone ? ", " + std::to_string(backupsGone) + " kept previous files removed" : std::string());
    }
};
const Stage stages[] = {{false, 0, 0}, {true, 0, 0}, {true, 1, 0}, {true, 2, 0}, {true, 3, 0}, {true, 3, 1},
                        {true, 3, 3}};

// How a recovery ends a save killed at the stage, table `changed` (-1:
// none) changed by hand: a committed save whose changed table was in place
// is completed and the change stays in it; one whose changed table was not
// yet in place is undone, and the save's version of that table kept aside;
// a save not committed is undone. One count in every case.
struct Expected {
    bool completed;
    QByteArray tables[3];
    QString keptAside;       // the save's version of a table, kept at this name
    QByteArray keptContent;
};

Expected expectedAfter(const InterruptedSave& s, const Stage& stage, int changed, const QByteArray& change)
{
    Expected e;
    e.completed = stage.committed && (changed < 0 || changed < stage.renamed);
    for (int k = 0; k < 3; ++k)
        e.tables[k] = (e.completed ? s.newContent(k) : s.oldContent(k)) + (k == changed ? change : QByteArray());
    if (stage.committed && !e.completed && changed >= 0) {
        e.keptAside = s.temporary(changed);
        e.keptContent = s.newContent(changed);
    }
    return e;
}

// The tables as expected, what was kept aside there and named in the lines,
// nothing else left in the folder.
void expectEnded(const InterruptedSave& s, const Expected& e, const QStringList& lines)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(kytest::readBytes(s.target(k)), e.tables[k]) << s.target(k).toStdString();
    QStringList expected = tableNames;
    if (!e.keptAside.isEmpty()) {
        EXPECT_EQ(kytest::readBytes(e.keptAside), e.keptContent);
        expected.append(QFileInfo(e.keptAside).fileName());
        bool named = false;
        for (const QString& line : lines)
            named = named || line.contains(QStringLiteral(" as %1").arg(e.keptAside));
        EXPECT_TRUE(named) << e.keptAside.toStdString() << " not named in: " << lines.join('\n').toStdString();
    }
    expected.sort();
    EXPECT_EQ(QDir(s.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              expected);
}

} // namespace

// A table changed by hand (a line appended to it, or the table written anew
// beside and put in its place, as an editor does) at every stage of a save
// before its recovery: the tables keep one count. Where the changed table
// was in place the save is completed and the table keeps its change; where
// it was not, the save is undone and its version of that table kept aside;
// the line says which.
TEST(SaveRecovery, ATableChangedByHandAtAnyStageKeepsOneCount)
{
    int cases = 0;
    for (const Stage& stage : stages)
        for (int changed = 0; changed < 3; ++changed)
            for (const bool anew : {false, true}) {
                SCOPED_TRACE(stage.name() + ", table " + std::to_string(changed) + " changed "
                             + (anew ? "by a new file" : "in place"));
                const InterruptedSave s = saveIn(kytest::freshDir("by-hand"));
                s.make(stage.committed, stage.renamed, stage.backupsGone);
                s.changeByHand(changed, anew);
                const QStringList lines = kyPendingWrites::clean(s.folder);
                ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
                const Expected e = expectedAfter(s, stage, changed, "|by hand");
                expectEnded(s, e, lines);
                const QString line = lines.first();
                if (e.completed) {
                    EXPECT_TRUE(line.startsWith(QStringLiteral("An interrupted save of %1 was completed (")
                                                    .arg(s.target(0))))
                        << line.toStdString();
                    EXPECT_TRUE(line.contains(QStringLiteral("what changed after it put it in place keeps that "
                                                             "change: %1")
                                                  .arg(s.target(changed))))
                        << line.toStdString();
                } else if (stage.committed) {
                    EXPECT_TRUE(line.contains(QStringLiteral("was not completed: 1 file refused: %1 (it changed "
                                                             "after its save began); it was undone")
                                                  .arg(s.target(changed))))
                        << line.toStdString();
                } else {
                    EXPECT_TRUE(line.startsWith(QStringLiteral("The temporary files of an interrupted save of %1 "
                                                               "were removed (3 files)")
                                                    .arg(s.target(0))))
                        << line.toStdString();
                }
                EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
                ++cases;
            }
    std::cout << "[          ] " << cases << " saves with a table changed by hand before their recovery"
              << std::endl;
}

namespace {

using kytest::nameOf;
using kytest::Place;
const Place places[] = {Place::ProjectFolder, Place::Subfolder, Place::Outside};

// A project folder and the folder of its tables, fresh.
struct Folders {
    QString project, tables;
    Folders(const char* name, Place place)
    {
        const QString base = kytest::freshDir(name);
        project = base + "/p";
        tables = place == Place::ProjectFolder ? project : place == Place::Subfolder ? project + "/sub" : base + "/out";
        EXPECT_TRUE(QDir().mkpath(project) && QDir().mkpath(tables));
    }
};

// The open project's root while it lives.
struct HomeFor {
    explicit HomeFor(const QString& root) { kyPendingWrites::setHome(root); }
    ~HomeFor() { kyPendingWrites::setHome(QString()); }
};

// Nothing of a save or of its records left in the folder but the tables
// and what was kept aside.
void expectNoRecords(const QString& folder)
{
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + kyPendingWrites::folderName()))
        << kytest::entriesBelow(folder + "/" + kyPendingWrites::folderName()).join(' ').toStdString();
}

} // namespace

// Long runs (hundreds of processes each), a test entry of their own.
//
// The recovery made by the next open of the project (its clean, which
// follows the project's note to a folder elsewhere), killed at each of its
// file calls in turn (and each time it acts on a file or is about to move
// one), in each stage of a save, with a table changed by hand
// or not, for tables in the project's folder, in a subfolder and beside it;
// then the next open: the save ends as an uninterrupted recovery ends it
// (one count), every file kept aside is named by a line of one of them,
// and nothing is left: no temporary, no journal, no record folder (also none
// left empty by a kill before its removal).
TEST(SaveRecoveryAtEveryCallSlow, AKillThereEndsWholeAndNamesWhatWasKept)
{
    const HookReset reset;
    int kills = 0;
    for (const Place place : places)
        for (const Stage& stage : {stages[0], stages[1], stages[2], stages[4], stages[5]})
            for (const int changed : {-1, 1}) {
                for (int step = 1; step < 400; ++step) {
                    SCOPED_TRACE(std::string("tables in ") + nameOf(place) + ", " + stage.name()
                                 + (changed >= 0 ? ", table 1 changed by hand" : "")
                                 + ", the recovery killed at its call " + std::to_string(step));
                    const Folders folders("killed-calls", place);
                    InterruptedSave s = saveIn(folders.tables);
                    {
                        const HomeFor open(folders.project);
                        s.make(stage.committed, stage.renamed, stage.backupsGone);
                    }
                    if (changed >= 0)
                        s.changeByHand(changed, false);
                    // The killed recovery's lines, as it says them.
                    const QString said = kytest::freshDir("killed-calls-said") + "/said.txt";
                    std::fflush(nullptr);
                    const pid_t child = ::fork();
                    ASSERT_GE(child, 0);
                    if (child == 0) {
                        int calls = 0;
                        kyPendingWrites::setTestHook([&](const QString&, const QString&) {
                            if (++calls == step)
                                ::_exit(9);
                        });
                        kyPendingWrites::clean(folders.project, [&](const QString& line) {
                            QFile f(said);
                            if (f.open(QIODevice::Append))
                                f.write(line.toUtf8() + '\n');
                        });
                        ::_exit(0);
                    }
                    int status = 0;
                    ASSERT_EQ(::waitpid(child, &status, 0), child);
                    ASSERT_TRUE(WIFEXITED(status));
                    const bool killed = WEXITSTATUS(status) == 9;
                    QStringList lines = QString::fromUtf8(kytest::readBytes(said)).split('\n', Qt::SkipEmptyParts);
                    lines += kyPendingWrites::clean(folders.project);
                    expectEnded(s, expectedAfter(s, stage, changed, "|by hand"), lines);
                    expectNoRecords(folders.tables);
                    expectNoRecords(folders.project);
                    EXPECT_TRUE(kyPendingWrites::clean(folders.project).isEmpty());
                    if (!killed)
                        break; // no call left to kill at
                    ++kills;
                }
            }
    EXPECT_GE(kills, 100);
    std::cout << "[          ] " << kills << " recoveries killed at one of their file calls" << std::endl;
}

namespace {

// Takes the file at name away and puts a link to target in its place that
// has the same inode number: links are made beside it until one gets the
// number the removal freed (the file system hands it out again at once).
// False when none got it within 64 tries (the link then has another
// number).
bool swapForLinkOfItsNumber(const QString& name, const QString& target)
{
    struct stat st;
    if (::lstat(encoded(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (::unlink(encoded(name).constData()) != 0)
        return false;
    bool same = false;
    QStringList probes;
    for (int n = 0; n < 64 && !same; ++n) {
        const QString probe = name + ".probe" + QString::number(n);
        if (::symlink(encoded(target).constData(), encoded(probe).constData()) != 0)
            break;
        struct stat p;
        same = ::lstat(encoded(probe).constData(), &p) == 0 && p.st_ino == st.st_ino;
        if (same)
            std::rename(encoded(probe).constData(), encoded(name).constData());
        else
            probes.append(probe);
    }
    for (const QString& probe : probes)
        ::unlink(encoded(probe).constData());
    if (!same)
        ::symlink(encoded(target).constData(), encoded(name).constData());
    return same;
}

// True when the file system of the folder gives a freed inode number to the
// next file made there.
bool numbersComeBack(const QString& folder)
{
    const QString probe = folder + "/numbers";
    writePlain(probe, "x");
    const bool back = swapForLinkOfItsNumber(probe, "/nowhere");
    ::unlink(encoded(probe).constData());
    return back;
}

} // namespace

// At every file call of a recovery (and each time it acts on a file or is
// about to move one), a temporary or a kept previous file of the save is
// removed and a link to a file outside made in its place with the very
// inode number it had: what a recovery moves is checked on the descriptor
// it moves, as a regular file with the size and times its journal
// recorded, so no table ever becomes the link, what it leads to is
// untouched, and the tables keep one count where a temporary was taken.
TEST(SaveRecovery, AFileSwappedForALinkWithItsInodeNumberIsNeverMoved)
{
    const HookReset reset;
    const QString base = kytest::freshDir("same-number");
    const QString victim = base + "/victim.txt";
    const bool comeBack = numbersComeBack(base);
    int sweeps = 0, sameNumber = 0;
    for (const bool swapBackup : {false, true}) {
        for (const State& state : states) {
            for (int step = 1; step < 400; ++step) {
                SCOPED_TRACE(state.name() + (swapBackup ? ", a kept previous file" : ", a temporary")
                             + " swapped at step " + std::to_string(step));
                writePlain(victim, "the victim's");
                const InterruptedSave s = saveIn(base + "/tables");
                ASSERT_TRUE(QDir(s.folder).removeRecursively());
                s.make(state.committed, state.renamed);
                int calls = 0;
                QString swapped;
                kyPendingWrites::setTestHook([&](const QString&, const QString&) {
                    if (++calls != step)
                        return;
                    for (int i = 0; i < 3 && swapped.isEmpty(); ++i) {
                        const QString name = swapBackup ? s.backup(i) : s.temporary(i);
                        const QFileInfo info(name);
                        if (!info.isFile() || info.isSymLink())
                            continue;
                        sameNumber += swapForLinkOfItsNumber(name, victim) ? 1 : 0;
                        swapped = name;
                    }
                });
                const QStringList lines = kyPendingWrites::clean(s.folder);
                kyPendingWrites::setTestHook(nullptr);
                if (calls < step)
                    break; // no step left
                ++sweeps;
                ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
                for (int i = 0; i < 3; ++i)
                    EXPECT_FALSE(QFileInfo(s.target(i)).isSymLink()) << s.target(i).toStdString();
                EXPECT_EQ(kytest::readBytes(victim), "the victim's");
                expectOnlyTables(s.folder);
                EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
                const int fresh = s.newOnes();
                EXPECT_GE(fresh, 0);
                if (swapped.isEmpty()) {
                    EXPECT_EQ(fresh, state.committed ? 3 : 0);
                    continue;
                }
                SCOPED_TRACE(swapped.toStdString() + ": " + lines.first().toStdString());
                if (!swapBackup) {
                    EXPECT_EQ(fresh, 0);
                    EXPECT_FALSE(lines.first().contains(QLatin1String("was completed")));
                } else if (fresh != 0 && fresh != 3) {
                    // The previous content was taken away: what the save
                    // made stays, and the line says what was refused.
                    EXPECT_TRUE(lines.first().contains(QStringLiteral("(its kept previous file ")));
                }
            }
        }
    }
    EXPECT_GE(sweeps, 30);
    if (comeBack) {
        EXPECT_GE(sameNumber, 10);
    }
    std::cout << "[          ] " << sweeps << " recoveries with a temporary or a kept previous file swapped for a link, "
              << sameNumber << " of those links with the inode number of the file they replaced" << std::endl;
}

// A committed save whose last table is new (no file stood at its name when
// it began), and a file of the user's made at that name at each step of the
// recovery, also between the recovery's last look at the name and its
// move: the user's file is never replaced, and the other tables end at one
// count.
TEST(SaveRecovery, AFileMadeAtANewTablesNameWhileTheRecoveryRunsIsNeverReplaced)
{
    const HookReset reset;
    const QString base = kytest::freshDir("new-name-taken");
    int taken = 0;
    for (int step = 1; step < 200; ++step) {
        SCOPED_TRACE("a file made at step " + std::to_string(step));
        const InterruptedSave s = saveIn(base + "/tables");
        ASSERT_TRUE(QDir(s.folder).removeRecursively());
        s.make(true, 0);
        const QByteArray was = "was " + kyPendingWrites::identityOf(s.target(2)) + "\n";
        QByteArray journal = kytest::readBytes(s.journal());
        ASSERT_EQ(journal.count(was), 1);
        journal.replace(was, "was none\n");
        writePlain(s.journal(), journal);
        ASSERT_EQ(::unlink(encoded(s.target(2)).constData()), 0);
        int calls = 0;
        bool made = false;
        kyPendingWrites::setTestHook([&](const QString&, const QString&) {
            if (++calls != step || QFileInfo::exists(s.target(2)))
                return;
            writePlain(s.target(2), "the user's");
            made = true;
        });
        const QStringList lines = kyPendingWrites::clean(s.folder);
        kyPendingWrites::setTestHook(nullptr);
        if (calls < step)
            break; // no step left
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        if (!made) {
            EXPECT_EQ(kytest::readBytes(s.target(2)), s.newContent(2)) << lines.first().toStdString();
            continue;
        }
        ++taken;
        SCOPED_TRACE(lines.first().toStdString());
        EXPECT_EQ(kytest::readBytes(s.target(2)), "the user's");
        EXPECT_EQ(kytest::readBytes(s.target(0)), s.oldContent(0));
        EXPECT_EQ(kytest::readBytes(s.target(1)), s.oldContent(1));
        EXPECT_FALSE(lines.first().contains(QLatin1String("was completed")));
    }
    EXPECT_GE(taken, 3);
}

namespace {

// Another run's save appending a row to the three tables, forked before the
// recovery starts (so that it holds nothing of the recovery's) and started
// at one of the recovery's steps: start() returns once it waits for a
// folder's lock or has ended.
struct OtherSave {
    pid_t pid = -1;
    int go = -1;
    bool started = false;
    bool ended = false;
    int status = 0;

    OtherSave(const InterruptedSave& s, const QByteArray& row)
    {
        int gate[2];
        EXPECT_EQ(::pipe(gate), 0);
        std::fflush(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            if (::read(gate[0], &c, 1) != 1)
                ::_exit(0);
            kyPendingWrites::setTestHook(nullptr);
            kySaveTransaction save(s.target(0));
            for (int i = 0; i < 3; ++i)
                save.addAppend(s.target(i), row);
            ::_exit(save.commit() ? 0 : 1);
        }
        ::close(gate[0]);
        go = gate[1];
    }

    void start()
    {
        const QString log = sessionLog.getFilePath();
        const QByteArray waiting = "Waiting for another save of files in";
        const int before = kytest::readBytes(log).count(waiting);
        started = ::write(go, "g", 1) == 1;
        ::close(go);
        go = -1;
        for (int waited = 0; waited < kytest::eventWaitMs; ++waited) {
            if (kytest::readBytes(log).count(waiting) > before)
                return;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                return;
            }
            ::usleep(1000);
        }
    }

    // The save's exit status, once it ended.
    int finish()
    {
        if (go >= 0)
            ::close(go);
        go = -1;
        if (!ended && ::waitpid(pid, &status, 0) == pid)
            ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

} // namespace

// Another project's save into the same tables, started at each file call of
// a recovery (and each time it acts on a file or is about to move one) (the one an open makes, following the project's note, and the
// one a save makes before it appends), for tables in the project's folder,
// in a subfolder and beside it: it waits for the recovery, which holds the
// folders' lock as a save does, and then appends to the tables as the
// recovery left them. Every table whole, one count, every run's rows kept.
TEST(SaveRecoveryAtEveryCallSlow, AnotherSaveStartedThereWaitsAndKeepsItsRows)
{
    const HookReset reset;
    int runs = 0, waited = 0;
    for (const Place place : places)
        for (const State& state : {states[0], states[1], states[2], states[4]})
            for (const bool bySave : {false, true}) {
                for (int step = 1; step < 400; ++step) {
                    SCOPED_TRACE(std::string("tables in ") + nameOf(place) + ", " + state.name() + ", recovered by "
                                 + (bySave ? "a save" : "an open") + ", another save started at its call "
                                 + std::to_string(step));
                    const Folders folders("during-recovery", place);
                    InterruptedSave s = saveIn(folders.tables);
                    {
                        const HomeFor open(folders.project);
                        s.make(state.committed, state.renamed);
                    }
                    OtherSave other(s, "|other");
                    int calls = 0;
                    kyPendingWrites::setTestHook([&](const QString&, const QString&) {
                        if (++calls == step)
                            other.start();
                    });
                    if (bySave) {
                        kySaveTransaction save(s.target(0));
                        for (int i = 0; i < 3; ++i)
                            save.addAppend(s.target(i), "|this");
                        EXPECT_TRUE(save.commit()) << save.errorText().toStdString();
                    } else {
                        kyPendingWrites::clean(folders.project);
                    }
                    kyPendingWrites::setTestHook(nullptr);
                    const bool started = other.started;
                    waited += started && !other.ended ? 1 : 0;
                    if (!started)
                        other.start();
                    EXPECT_EQ(other.finish(), 0);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_EQ(kytest::readBytes(s.target(i)), (state.committed ? s.newContent(i) : s.oldContent(i))
                                                                       + (bySave ? "|this" : "") + "|other")
                            << s.target(i).toStdString();
                    expectOnlyTables(s.folder);
                    expectNoRecords(folders.project);
                    if (!started)
                        break; // no call left
                    ++runs;
                }
            }
    EXPECT_GE(runs, 100);
    EXPECT_GE(waited, runs / 2);
    std::cout << "[          ] " << runs << " saves started at a file call of a recovery, " << waited
              << " of them waiting for it" << std::endl;
}
