// Saves of the same files at once: two processes appending to the same three
// tables keep every save, in the same order in all three; a save that finds
// another one running in its folders waits for it, and after the wait
// refuses, naming its file and writing nothing; a save made while a save of
// the same thread runs does not wait for itself.

#include "kySaveLocks.h"
#include "kyTestEnv.h"

#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const tableNames[3] = {"res.dat", "res_allGaps.dat", "res_allNodes.dat"};

// One save of the three tables as the batch runner makes it: one row each,
// all three appended together.
bool appendRows(const QString& dir, const QByteArray& row)
{
    kySaveTransaction save(dir + "/" + tableNames[0]);
    for (const char* name : tableNames)
        save.addAppend(dir + "/" + name, QByteArray(name) + ' ' + row + '\n');
    return save.commit();
}

QList<QByteArray> rowsOf(const QString& path, const char* name)
{
    QList<QByteArray> rows;
    for (const QByteArray& line : kytest::readBytes(path).split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.startsWith(QByteArray(name) + ' ')) << "a torn row in " << name << ": " << line.constData();
        rows.append(line.mid(int(qstrlen(name)) + 1));
    }
    return rows;
}

using kytest::FolderHeld;
using kytest::LockWait;

} // namespace

// Two processes (forked, each its own save machinery), started together
// round after round, each appending several saves of the three tables. Every
// save is in every table, once, and the three tables hold the saves in one
// order: no save was lost or torn, and none of a save's tables disagrees.
TEST(ConcurrentSaves, TwoProcessesAppendingToTheSameTablesKeepEverySave)
{
    const QString dir = kytest::freshDir("two-writers");
    constexpr int rounds = 12;
    constexpr int savesEach = 5;
    QList<QByteArray> expected;
    for (int round = 0; round < rounds; ++round) {
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        pid_t children[2];
        for (int who = 0; who < 2; ++who) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                char go;
                // Both start when the gate opens (the writing end closes).
                const bool opened = ::read(gate[0], &go, 1) == 0;
                int failed = opened ? 0 : 1;
                for (int k = 0; k < savesEach; ++k)
                    if (!appendRows(dir, QByteArray::number(round) + ' ' + QByteArray::number(who) + ' '
                                             + QByteArray::number(k)))
                        ++failed;
                ::_exit(failed);
            }
            children[who] = pid;
            for (int k = 0; k < savesEach; ++k)
                expected.append(QByteArray::number(round) + ' ' + QByteArray::number(who) + ' ' + QByteArray::number(k));
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round << ": a save said it failed";
        }
    }
    const QList<QByteArray> first = rowsOf(dir + "/" + tableNames[0], tableNames[0]);
    for (const char* name : tableNames) {
        SCOPED_TRACE(name);
        const QList<QByteArray> rows = rowsOf(dir + "/" + name, name);
        EXPECT_EQ(rows.size(), expected.size()) << "saves lost or doubled";
        QSet<QByteArray> missing(expected.begin(), expected.end());
        missing.subtract(QSet<QByteArray>(rows.begin(), rows.end()));
        EXPECT_TRUE(missing.isEmpty()) << missing.size() << " saves lost, among them " << missing.values().first().constData();
        EXPECT_TRUE(rows == first) << "the tables hold the saves in different orders";
    }
    // Each process's own saves in the order it made them.
    for (int round = 0; round < rounds; ++round)
        for (int who = 0; who < 2; ++who) {
            int last = -1;
            for (const QByteArray& row : first) {
                const QList<QByteArray> f = row.split(' ');
                if (f.value(0).toInt() == round && f.value(1).toInt() == who) {
                    EXPECT_GT(f.value(2).toInt(), last);
                    last = f.value(2).toInt();
                }
            }
        }
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"res.dat", "res_allGaps.dat", "res_allNodes.dat"}));
}

// A save whose folder another save holds: with no time to wait it refuses,
// naming its file, and writes nothing (no table, no journal, no record);
// one that waits goes on when the other save ends and keeps both rows; the
// session log says it waited.
TEST(ConcurrentSaves, ASaveWaitsForTheOtherAndRefusesInWordsAfterTheWait)
{
    const QString dir = kytest::freshDir("held");
    ASSERT_TRUE(appendRows(dir, "first"));
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QByteArray tables[3];
    for (int k = 0; k < 3; ++k)
        tables[k] = kytest::readBytes(dir + "/" + tableNames[k]);
    {
        FolderHeld other(dir);
        const LockWait none(0);
        kySaveTransaction save(dir + "/" + tableNames[0]);
        for (const char* name : tableNames)
            save.addAppend(dir + "/" + name, "refused\n");
        EXPECT_FALSE(save.commit());
        EXPECT_EQ(save.failedFile(), dir + "/res.dat");
        EXPECT_TRUE(save.errorText().contains("Cannot write the file")) << save.errorText().toStdString();
        EXPECT_TRUE(save.errorText().contains("res.dat")) << save.errorText().toStdString();
        EXPECT_TRUE(save.errorText().contains("another save of files in")) << save.errorText().toStdString();
        EXPECT_TRUE(save.errorText().contains("no file was written")) << save.errorText().toStdString();
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(kytest::readBytes(dir + "/" + tableNames[k]), tables[k]);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // The other save ends once this one is seen waiting.
    const QString logFile = sessionLog.getFilePath();
    const QByteArray waitingLine = "Waiting for another save of files in";
    const int logBefore = kytest::readBytes(logFile).count(waitingLine);
    FolderHeld other(dir);
    std::atomic<bool> stop{false};
    std::thread ender([&]() {
        while (!stop && kytest::readBytes(logFile).count(waitingLine) == logBefore)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        other.release();
    });
    const LockWait enough(kytest::eventWaitMs);
    const bool saved = appendRows(dir, "second");
    stop = true;
    ender.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(rowsOf(dir + "/res_allNodes.dat", "res_allNodes.dat"), (QList<QByteArray>{"first", "second"}));
    EXPECT_EQ(kytest::readBytes(logFile).count(waitingLine), logBefore + 1);
}

// A save made while another save of the same thread runs in the same folder
// (a file made while the outer save writes its temporaries) does not wait for
// itself; another thread's save of that folder does wait.
TEST(ConcurrentSaves, ASaveInsideASaveOfTheSameThreadDoesNotWaitForItself)
{
    const QString dir = kytest::freshDir("nested");
    const LockWait none(0);
    bool innerSaved = false;
    bool otherThreadSaved = true;
    kySaveTransaction outer(dir + "/outer.txt");
    outer.addFile(dir + "/outer.txt", [&]() {
        innerSaved = appendRows(dir, "inner");
        std::thread t([&]() { otherThreadSaved = appendRows(dir, "other thread"); });
        t.join();
        return QByteArray("outer\n");
    });
    ASSERT_TRUE(outer.commit()) << outer.errorText().toStdString();
    EXPECT_TRUE(innerSaved);
    EXPECT_FALSE(otherThreadSaved);
    EXPECT_EQ(rowsOf(dir + "/res.dat", "res.dat"), QList<QByteArray>{"inner"});
    // The locks went with the saves.
    EXPECT_TRUE(appendRows(dir, "after"));
}
