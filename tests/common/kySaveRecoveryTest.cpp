// The recovery of a save that was killed: it completes the save only when
// every file of it can be put in place, and otherwise undoes it whole, so
// that the tables keep one count; it replaces a file only with what its own
// save made and only while the file is still the one its journal saw; what
// it moves is what it checked; killed itself at any step, the next
// recovery ends it the same way.

#include "kyTestEnv.h"
#include "kyTestFiles.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"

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
// A table changed after the save put it in place keeps its content too, and
// so does the previous content, kept aside and named.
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
        // commit mark, the first table is the save's, then changed.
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
             {QStringLiteral("was not undone: 1 file refused: %1 (it changed after its save put it in place)")
                  .arg(s.target(0)),
              QStringLiteral("the previous files were put back: %1").arg(s.target(1)),
              QStringLiteral("the previous content of what could not be put back is kept: %1 as %2")
                  .arg(s.target(0), s.backup(0))})
            EXPECT_TRUE(line.contains(said)) << said.toStdString() << " not in: " << line.toStdString();
        EXPECT_EQ(kytest::readBytes(s.target(0)), s.newContent(0) + "|someone's");
        EXPECT_EQ(kytest::readBytes(s.backup(0)), s.oldContent(0));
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
