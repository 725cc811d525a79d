// What a save keeps and says: the mode (and, where permitted, the owner) of
// the file it replaces, in a whole-file write and in a save of several
// files; a session log that cannot be written said once, where the user
// looks; a save refused for a folder that leads outside names the user's
// file, not an internal one; a target that changes its kind between the
// write and the rename stays; the record of a running write is in place,
// locked, before its first file.

#include "kyTestEnv.h"
#include "kyTestFiles.h"

#include "common/kyHeadlessServices.h"
#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kytest::encoded;

// Uses lstat, so a link reports itself rather than what it leads to. The result carries the file
// type bits along with the permissions, so callers mask with 07777 or ask S_ISFIFO; a missing file
// gives 0, which is no file type.
mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 ? st.st_mode : 0;
}

struct stat statOf(const QString& path)
{
    // Zeroed first because the result of lstat is not looked at: for a missing file the mode stays
    // 0 and the comparison with 0444 fails.
    struct stat st{};
    ::lstat(encoded(path).constData(), &st);
    return st;
}

// Same signature as saveTogether, so that one case can run both ways of saving through a function
// pointer.
bool saveOne(const QString& file, const QByteArray& bytes, QString* error)
{
    return kySafeFileWriter::writeFile(file, bytes, error);
}

bool saveTogether(const QString& file, const QByteArray& bytes, QString* error)
{
    // proj.kvr only goes to the constructor and is not added as a file; the companion added below
    // makes this a save of two files.
    kySaveTransaction save(QFileInfo(file).absolutePath() + "/proj.kvr");
    save.addFile(file, bytes);
    save.addFile(QFileInfo(file).absolutePath() + "/companion.dat", "c");
    const bool ok = save.commit();
    // The error is filled only on failure, and a null pointer is accepted.
    if (!ok && error)
        *error = save.errorText();
    return ok;
}

// The session log pointed at a named pipe in a folder of its own; the
// previous log file comes back afterwards.
struct LogAtAPipe {
    // Initialised before the constructor's body runs, so it holds the path from before setFolder
    // changes it.
    QString previous = sessionLog.getFilePath();
    explicit LogAtAPipe(const QString& dir)
    {
        sessionLog.setFolder(dir);
        // The path is asked for after setFolder, so the pipe stands at the new log's name. mkfifo
        // fails if something is already there, hence the need for a fresh folder.
        EXPECT_EQ(::mkfifo(encoded(sessionLog.getFilePath()).constData(), 0600), 0);
    }
    ~LogAtAPipe()
    {
        sessionLog.setWarningsToStandardError(false);
        // The notice may capture a list local to the test, which is destroyed before this object
        // because it is declared after it. Nothing may be logged between the two.
        sessionLog.setUnwritableNotice(nullptr);
        sessionLog.setFolder(QFileInfo(previous).absolutePath());
    }
};

} // namespace

TEST(SaveOutcomes, WhatASaveKeepsAndSays)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        // A failed ASSERT inside run returns from that function alone, so the remaining cases
        // still run.
        std::function<void(const QString& dir)> run;
    };
    const QList<Case> cases = {
        {"a whole-file write keeps the mode of the file it replaces",
         [](const QString& dir) {
             // With the common umask of 022 a newly made file gets 0644, which is none of these,
             // so a mode that was merely the default would show up here.
             for (mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0755)}) {
                 // The mode is printed in base 8, so 0640 gives m640.txt and each mode has a file
                 // of its own.
                 const QString f = dir + QStringLiteral("/m%1.txt").arg(mode, 0, 8);
                 ASSERT_TRUE(kytest::writeBytes(f, "old"));
                 ASSERT_EQ(::chmod(encoded(f).constData(), mode), 0);
                 QString error;
                 ASSERT_TRUE(saveOne(f, "new", &error)) << error.toStdString();
                 // The mask drops the file type: a regular file with 0640 reads as 0100640, and
                 // 0100640 & 07777 is 0640.
                 EXPECT_EQ(modeOf(f) & 07777, mode) << f.toStdString();
                 EXPECT_EQ(kytest::readBytes(f), QByteArray("new"));
             }
         }},
        {"a save of several files keeps the mode of each file it replaces",
         [](const QString& dir) {
             const QString f = dir + "/r.txt";
             ASSERT_TRUE(kytest::writeBytes(f, "old"));
             ASSERT_EQ(::chmod(encoded(f).constData(), 0600), 0);
             QString error;
             ASSERT_TRUE(saveTogether(f, "new", &error)) << error.toStdString();
             EXPECT_EQ(modeOf(f) & 07777, mode_t(0600));
         }},
        {"a read-only file replaced where the user may (root) stays read-only, and keeps its owner",
         [root](const QString& dir) {
             // Giving a file to another user needs root; for anyone else this case ends without
             // checking anything.
             if (!root)
                 return;
             for (auto save : {&saveOne, &saveTogether}) {
                 // Two names, so that the second way of saving does not start from the file the
                 // first one left.
                 const QString f = dir + (save == &saveOne ? "/ro1.txt" : "/ro2.txt");
                 ASSERT_TRUE(kytest::writeBytes(f, "old"));
                 ASSERT_EQ(::chown(encoded(f).constData(), 4321, 4321), 0);
                 ASSERT_EQ(::chmod(encoded(f).constData(), 0444), 0);
                 QString error;
                 ASSERT_TRUE(save(f, "new", &error)) << error.toStdString();
                 const struct stat st = statOf(f);
                 EXPECT_EQ(st.st_mode & 07777, mode_t(0444)) << f.toStdString();
                 EXPECT_EQ(st.st_uid, uid_t(4321));
                 EXPECT_EQ(st.st_gid, gid_t(4321));
                 EXPECT_EQ(kytest::readBytes(f), QByteArray("new"));
             }
         }},
        {"a save whose folder is a link leading out names the user's file",
         [](const QString& dir) {
             const QString outside = kytest::freshDir("saveoutcomes-outside");
             ASSERT_TRUE(QDir().mkpath(dir + "/proj"));
             // The project's folder is the data folder, as while it is open.
             struct Reset {
                 // Read when reset is created, before the data path is changed below; the
                 // destructor restores it even when an ASSERT leaves the case early.
                 QString previous = headlessServices().dataPath();
                 ~Reset() { headlessServices().setDataPath(previous); }
             } reset;
             headlessServices().setDataPath(dir + "/proj");
             // The link's own path lies inside the data folder, and only following it leads out.
             ASSERT_EQ(::symlink(encoded(outside).constData(), encoded(dir + "/proj/sub").constData()), 0);
             // The first pass is a whole-file write, the second a transaction, which must also
             // report the file it failed on.
             for (int together = 0; together < 2; ++together) {
                 QString error;
                 const QString r = dir + "/proj/sub/r.txt";
                 if (together) {
                     kySaveTransaction save(r);
                     save.addFile(r, "new");
                     EXPECT_FALSE(save.commit());
                     error = save.errorText();
                     EXPECT_EQ(save.failedFile(), r);
                 } else {
                     EXPECT_FALSE(saveOne(r, "new", &error));
                 }
                 EXPECT_TRUE(error.contains("r.txt")) << error.toStdString();
                 EXPECT_FALSE(error.contains(".journal")) << error.toStdString();
                 EXPECT_FALSE(error.contains(".kysave-")) << error.toStdString();
                 // Hidden entries are listed too, since a leftover whose name begins with a dot
                 // would otherwise go unseen.
                 EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
             }
         }},
        {"a target that became a named pipe after the write began stays: the kind is asked before the rename",
         [](const QString& dir) {
             const QString f = dir + "/late.txt";
             ASSERT_TRUE(kytest::writeBytes(f, "old"));
             kySafeFileWriter w(f);
             ASSERT_TRUE(w.open());
             ASSERT_TRUE(w.write("new"));
             // The writer is already open and its bytes written, so only a check made in commit
             // can notice the change. The name must be freed first, as mkfifo does not replace a
             // file.
             ASSERT_EQ(::unlink(encoded(f).constData()), 0);
             ASSERT_EQ(::mkfifo(encoded(f).constData(), 0600), 0);
             EXPECT_FALSE(w.commit());
             EXPECT_TRUE(w.errorText().contains("named pipe")) << w.errorText().toStdString();
             EXPECT_TRUE(S_ISFIFO(modeOf(f)));
             // QDir lists a named pipe only with QDir::System. The exact list also shows that no
             // temporary or record folder remains after the refused commit.
             EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                       QStringList{"late.txt"});
         }},
        {"a running write's record is in place and locked before its temporary exists",
         [](const QString& dir) {
             const QString f = dir + "/running.txt";
             // The hook is shared by the whole process, so one set elsewhere must not act on this
             // write.
             kyPendingWrites::setTestHook(nullptr);
             kySafeFileWriter w(f);
             ASSERT_TRUE(w.open());
             const QStringList records = QDir(dir + "/" + kyPendingWrites::folderName()).entryList(QDir::Files);
             ASSERT_EQ(records.size(), 1);
             // The record is paired with its temporary by the last 12 characters of the
             // temporary's name, put after "w-".
             EXPECT_EQ(records.first(), "w-" + w.temporaryName().right(12));
             // The cleaning runs in the same process as the open write, and must still pass over
             // its record: it reports no line and the temporary stays.
             EXPECT_TRUE(kyPendingWrites::clean(dir).isEmpty());
             EXPECT_TRUE(QFileInfo::exists(w.temporaryName()));
             w.cancel();
             // Cancelling takes away the record and also the folder that held it.
             EXPECT_FALSE(QFileInfo::exists(dir + "/" + kyPendingWrites::folderName()));
         }},
        {"a session log at a named pipe is said once on standard error in a batch run",
         [](const QString& dir) {
             const LogAtAPipe pipe(dir);
             sessionLog.setWarningsToStandardError(true);
             testing::internal::CaptureStderr();
             EXPECT_FALSE(sessionLog.writeLine("one"));
             // The second line fails as the first did, but must not repeat the message counted
             // below.
             EXPECT_FALSE(sessionLog.writeLine("two"));
             const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
             EXPECT_EQ(err.count("The session log is not written"), 1) << err.toStdString();
             EXPECT_TRUE(err.contains("named pipe")) << err.toStdString();
         }},
        {"a session log at a named pipe is said once through the window's notice and on standard error",
         [](const QString& dir) {
             const LogAtAPipe pipe(dir);
             QStringList notices;
             // Warnings to standard error are not switched on here, yet the message is expected
             // there once as well as in the notice.
             sessionLog.setUnwritableNotice([&](const QString& text) { notices.append(text); });
             testing::internal::CaptureStderr();
             for (int i = 0; i < 3; ++i)
                 sessionLog.writeLine("entry");
             const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
             EXPECT_EQ(err.count("The session log is not written"), 1) << err.toStdString();
             // An ASSERT, because first() below must not be called on an empty list.
             ASSERT_EQ(notices.size(), 1);
             EXPECT_TRUE(notices.first().startsWith("The session log is not written: ")) << notices.first().toStdString();
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own folder, saveoutcomes-0, saveoutcomes-1 and so on, so
        // that exact folder listings see only that case's files.
        c.run(kytest::freshDir(QStringLiteral("saveoutcomes-%1").arg(n++)));
    }
}
