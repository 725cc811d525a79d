// Records of pending writes and save journals that are not this user's own
// work: a record, journal or temporary of another user is left and said; a
// record that is no record, names what no write makes, or cannot be removed
// is said once and not worked through again; a named pipe or a device in the
// place of a record, journal, temporary or kept previous file is never
// opened (nor made the controlling terminal); a record that cannot be locked
// never gets the name a cleaner reads; a record folder that is a link or a
// file is said by the save, which goes on.

#include "kyTestEnv.h"
#include "kyTestFiles.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kytest::writePlain;
using kytest::encoded;

const QString token = QStringLiteral("dddddddddddd");

QString recordFolder(const QString& root)
{
    return root + "/" + kyPendingWrites::folderName();
}

QString recordPath(const QString& root)
{
    return recordFolder(root) + "/w-" + token;
}

// Everything a child wrote to the pipe (its end closes here), then the
// child's wait status in status.
void readChild(int fd, pid_t pid, QByteArray& text, int& status)
{
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, int(got));
    ::close(fd);
    status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
}

// A record as a killed write leaves it, written by hand.
void writeRecord(const QString& root, const QByteArray& items, const QByteArray& what = "save")
{
    writePlain(recordPath(root), "kyln pending write 1\nwhat " + what + "\n" + items + "end\n");
}

// The uid of another user, or -1 when there is none to give files to (not
// running as root, or no such user).
uid_t otherUid()
{
    if (::geteuid() != 0)
        return uid_t(-1);
    const struct passwd* pw = ::getpwnam("nobody");
    return pw ? pw->pw_uid : uid_t(65534);
}

void giveTo(const QString& path, uid_t uid)
{
    ASSERT_EQ(::lchown(encoded(path).constData(), uid, gid_t(-1)), 0) << path.toStdString();
}

QString sessionLogText()
{
    return QString::fromUtf8(kytest::readBytes(sessionLog.getFilePath()));
}

struct HookReset {
    ~HookReset() { kyPendingWrites::setTestHook(nullptr); }
};

} // namespace

// Records and journals by owner x what they name. The project's folder is one
// others may write in (mode 1777). Only what the user running the program
// wrote is acted on; everything else stays as it is and is said, once.
TEST(PendingRecords, RecordsAndJournalsOfAnotherUserAreLeft)
{
    enum Owner { Me, Other };
    enum Names { CommittedJournal, Temporary };
    struct Case {
        const char* name;
        Owner record;
        Owner journalOrTemporary; // the journal, or the temporary the record names
        Names names;
        bool acted;       // the journal finished / the temporary removed
        const char* said; // part of the one line said
    };
    const QList<Case> cases = {
        {"own record, own committed journal", Me, Me, CommittedJournal, true, "was completed (replaced: "},
        {"own record, own temporary", Me, Me, Temporary, true, "of an interrupted write was removed"},
        {"another user's record naming a journal of the user", Other, Me, CommittedJournal, false,
         "of a write was left: it belongs to another user"},
        {"another user's record and journal over the user's temporary", Other, Other, CommittedJournal, false,
         "of a write was left: it belongs to another user"},
        {"own record naming another user's journal", Me, Other, CommittedJournal, false,
         "of an interrupted save of %P/proj.kvr was left: it belongs to another user"},
        {"another user's record naming a temporary of the user", Other, Me, Temporary, false,
         "of a write was left: it belongs to another user"},
        {"own record naming another user's temporary", Me, Other, Temporary, false,
         "of an interrupted write was left: it belongs to another user"},
    };
    const uid_t other = otherUid();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.record == Other || c.journalOrTemporary == Other) && other == uid_t(-1)) {
            std::cout << "skipped without root (files cannot be given to another user): " << c.name << "\n";
            continue;
        }
        const QString project = kytest::freshDir(QStringLiteral("owners%1").arg(n++));
        ASSERT_EQ(::chmod(encoded(project).constData(), 01777), 0);
        const QString kvr = project + "/proj.kvr";
        writePlain(kvr, "the user's project");
        const QString temporary = kvr + ".kysave-" + token;
        writePlain(temporary, "the user's other file");
        QString named;
        if (c.names == CommittedJournal) {
            named = kvr + ".kysave-" + token + ".journal";
            writePlain(named, "kyln save journal 1\ntarget proj.kvr\nend 1\ncommit\n");
            writeRecord(project, "journal proj.kvr.kysave-" + token.toLatin1() + ".journal\n");
        } else {
            named = temporary;
            writeRecord(project, "temporary proj.kvr.kysave-" + token.toLatin1() + "\n", "write");
        }
        if (c.record == Other) {
            ASSERT_EQ(::chmod(encoded(recordFolder(project)).constData(), 01777), 0);
            giveTo(recordPath(project), other);
        }
        if (c.journalOrTemporary == Other) {
            giveTo(named, other);
            if (c.names == CommittedJournal)
                giveTo(temporary, other);
        }
        const QStringList lines = kyPendingWrites::clean(project);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString said = QString::fromLatin1(c.said).replace("%P", project);
        EXPECT_TRUE(lines.first().contains(said)) << lines.first().toStdString();
        if (c.names == CommittedJournal) {
            EXPECT_EQ(kytest::readBytes(kvr), c.acted ? "the user's other file" : "the user's project");
            EXPECT_EQ(QFileInfo::exists(named), !c.acted);
        } else {
            EXPECT_EQ(kytest::readBytes(kvr), "the user's project");
            EXPECT_EQ(QFileInfo::exists(temporary), !c.acted);
        }
        // Another user's record stays where it is; an own one goes.
        EXPECT_EQ(QFileInfo::exists(recordPath(project)), c.record == Other);
        // Said once: the next open says nothing more of it.
        EXPECT_EQ(kyPendingWrites::clean(project), QStringList());
    }
}

// Each record left or refused, with the line it says; said once, and the
// record that could be read and was worked through goes.
TEST(PendingRecords, EveryRecordLeftOrRefusedIsSaidOnce)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const QString& project)> make;
        const char* said; // %R the record's path, %P the project's folder
        bool recordStays;
        bool needsRoot;
        bool needsNotRoot;
    };
    const QList<Case> cases = {
        {"an absolute path", [](const QString& p) { writeRecord(p, "journal /etc/passwd\n"); },
         "left alone: journal \"/etc/passwd\" (not a path below %P)",
         false, false, false},
        {"the root itself", [](const QString& p) { writeRecord(p, "folder /\n"); },
         "left alone: folder \"/\" (not a path below %P)", false, false, false},
        {"\".\"", [](const QString& p) { writeRecord(p, "folder .\n"); },
         "left alone: folder \".\" (not a path below %P)", false, false, false},
        {"\"..\" on the way", [](const QString& p) { writeRecord(p, "temporary a/../../x.kysave-dddddddddddd\n"); },
         "left alone: temporary \"a/../../x.kysave-dddddddddddd\" (not a path below %P)", false, false, false},
        {"the project's own file", [](const QString& p) { writeRecord(p, "journal proj.kvr\n"); },
         "left alone: journal %P/proj.kvr (not a name its write makes)", false, false, false},
        {"a kind no write makes", [](const QString& p) { writeRecord(p, "file proj.kvr\n"); },
         "left alone: \"file\" (no kind of file a write makes)", false, false, false},
        {"larger than 1 MiB",
         [](const QString& p) { writePlain(recordPath(p), "kyln pending write 1\n" + QByteArray(2 << 20, 'x')); },
         "The record %R of a write was left: it is larger than 1 MiB, no record of a write", true, false, false},
        {"no record", [](const QString& p) { writePlain(recordPath(p), "journal proj.kvr\n"); },
         "The record %R of a write was left: it is no record of a write", true, false, false},
        {"a named pipe",
         [](const QString& p) {
             ASSERT_TRUE(QDir().mkpath(recordFolder(p)));
             ASSERT_EQ(::mkfifo(encoded(recordPath(p)).constData(), 0600), 0);
         },
         "The record %R of a write was left: it is a named pipe, not a regular file", true, false, false},
        {"a device",
         [](const QString& p) {
             ASSERT_TRUE(QDir().mkpath(recordFolder(p)));
             ASSERT_EQ(::mknod(encoded(recordPath(p)).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
         },
         "The record %R of a write was left: it is a device, not a regular file", true, true, false},
        {"a link",
         [](const QString& p) {
             ASSERT_TRUE(QDir().mkpath(recordFolder(p)));
             ASSERT_EQ(::symlink("/etc/passwd", encoded(recordPath(p)).constData()), 0);
         },
         "The record %R of a write was left: it is a link", true, false, false},
        {"unreadable",
         [](const QString& p) {
             writeRecord(p, "journal proj.kvr.kysave-dddddddddddd.journal\n");
             ASSERT_EQ(::chmod(encoded(recordPath(p)).constData(), 0), 0);
         },
         "The record %R of a write was left: it cannot be read (%E)", true, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.needsRoot && !root) || (c.needsNotRoot && root)) {
            std::cout << "skipped " << (root ? "as root" : "without root") << ": " << c.name << "\n";
            continue;
        }
        const QString project = kytest::freshDir(QStringLiteral("refused%1").arg(n++));
        writePlain(project + "/proj.kvr", "the user's project");
        c.make(project);
        const QStringList lines = kyPendingWrites::clean(project);
        QString said = QString::fromLatin1(c.said);
        if (said.startsWith("left alone: "))
            said.prepend("The record %R of an interrupted save named what no write of the program makes; ");
        said.replace("%R", recordPath(project)).replace("%P", project).replace("%E", QString::fromLocal8Bit(std::strerror(EACCES)));
        EXPECT_EQ(lines.join('\n').toStdString(), said.toStdString());
        EXPECT_EQ(kytest::readBytes(project + "/proj.kvr"), "the user's project");
        struct stat st;
        EXPECT_EQ(::lstat(encoded(recordPath(project)).constData(), &st) == 0, c.recordStays);
        EXPECT_EQ(kyPendingWrites::clean(project), QStringList()) << "said again";
        ::chmod(encoded(recordPath(project)).constData(), 0600);
    }
}

// A record worked through that cannot be removed (the record folder is
// another user's and takes no change from this one) is said, and not worked
// through again in the process. Run as the user nobody in a child when the
// tests run as root.
TEST(PendingRecords, ARecordThatCannotBeRemovedIsSaidAndNotDoneAgain)
{
    const bool root = ::geteuid() == 0;
    const uid_t other = otherUid();
    const QString project = kytest::freshDir("unremovable");
    const QString temporary = project + "/t.txt.kysave-" + token;
    writePlain(temporary, "half");
    writeRecord(project, "temporary t.txt.kysave-" + token.toLatin1() + "\n", "write");
    if (root) {
        // The user nobody reaches the folder through the test's own.
        for (QString f = project; f.startsWith(kytest::tempRoot()) && f.size() >= kytest::tempRoot().size();
             f = QFileInfo(f).absolutePath()) {
            struct stat st;
            ASSERT_EQ(::stat(encoded(f).constData(), &st), 0);
            ASSERT_EQ(::chmod(encoded(f).constData(), (st.st_mode & 07777) | 0711), 0);
        }
        ASSERT_EQ(::chmod(encoded(project).constData(), 0777), 0);
        giveTo(temporary, other);
        giveTo(recordPath(project), other);
    }
    ASSERT_EQ(::chmod(encoded(recordFolder(project)).constData(), 0555), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(out[0]);
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0))
            ::_exit(3);
        const QByteArray first = kyPendingWrites::clean(project).join('\n').toUtf8();
        // A temporary of the same name made again is not removed a second
        // time by the same record.
        const int fd = ::open(encoded(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0)
            ::close(fd);
        const QByteArray second = kyPendingWrites::clean(project).join('\n').toUtf8();
        const QByteArray text = first + '\0' + second + '\0' + (QFileInfo::exists(temporary) ? "1" : "0");
        if (::write(out[1], text.constData(), size_t(text.size())) != text.size())
            ::_exit(4);
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray text;
    int status = 0;
    ASSERT_NO_FATAL_FAILURE(readChild(out[0], pid, text, status));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot become the user nobody here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ::chmod(encoded(recordFolder(project)).constData(), 0755);
    const QList<QByteArray> parts = text.split('\0');
    ASSERT_EQ(parts.size(), 3);
    const QString first = QString::fromUtf8(parts.at(0));
    EXPECT_TRUE(first.contains("The temporary file " + temporary + " of an interrupted write was removed"))
        << first.toStdString();
    EXPECT_TRUE(first.contains("The record " + recordPath(project) + " of a write could not be removed ("
                               + QString::fromLocal8Bit(std::strerror(EACCES)) + ")"))
        << first.toStdString();
    EXPECT_EQ(parts.at(1), QByteArray()) << "worked through again: " << parts.at(1).constData();
    EXPECT_EQ(parts.at(2), "1") << "the temporary made again was removed by the old record";
}

// A named pipe or a device where the cleaner would find a record, a journal,
// a temporary to put in place or a kept previous file to put back: never
// opened (inotify sees no open of it), left and said. The device is a
// terminal's: the cleaner runs in a child with no controlling terminal
// (a new session), which would get one by opening it without O_NOCTTY.
TEST(PendingRecords, NothingButARegularFileIsOpened)
{
    enum Kind { Fifo, Terminal };
    enum Place { Record, Journal, CommittedTemporary, KeptPrevious };
    struct Case {
        const char* name;
        Place place;
        const char* said;
    };
    const QList<Case> places = {
        {"the record", Record, "The record %R of a write was left: it is a %K"},
        {"the journal", Journal, "The journal %J of an interrupted save of %P/proj.kvr was left: it is a %K"},
        {"the temporary of a committed save", CommittedTemporary,
         "An interrupted save of %P/proj.kvr was not completed: 1 file refused: %P/proj.kvr (its temporary is not a "
         "regular file); it was undone"},
        {"the kept previous file of a save not committed", KeptPrevious,
         "An interrupted save of %P/proj.kvr was not undone: 1 file refused: %P/proj.kvr (its kept previous file is "
         "not a regular file)"},
    };
    const bool root = ::geteuid() == 0;
    dev_t terminal = 0;
    int master = -1;
    if (root) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        struct stat st;
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 && ::ptsname(master)
            && ::stat(::ptsname(master), &st) == 0)
            terminal = st.st_rdev;
    }
    if (terminal != 0) {
        // A node of the terminal made outside /dev/pts may not reach it
        // (a container's own terminals): then nothing can be shown with it.
        const QString probe = kytest::freshDir("probe") + "/tty";
        int fd = -1;
        if (::mknod(encoded(probe).constData(), S_IFCHR | 0600, terminal) == 0)
            fd = ::open(encoded(probe).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        else
            terminal = 0;
        ::unlink(encoded(probe).constData());
    }
    int n = 0;
    for (Kind kind : {Fifo, Terminal}) {
        if (kind == Terminal && terminal == 0) {
            std::cout << "skipped: a terminal device needs root and a pseudo-terminal that a node made here "
                         "reaches\n";
            continue;
        }
        for (const Case& c : places) {
            SCOPED_TRACE(std::string(c.name) + (kind == Fifo ? " (named pipe)" : " (terminal)"));
            const QString project = kytest::freshDir(QStringLiteral("special%1").arg(n++));
            const QString kvr = project + "/proj.kvr";
            writePlain(kvr, "the user's project");
            const QString journal = kvr + ".kysave-" + token + ".journal";
            writeRecord(project, "journal proj.kvr.kysave-" + token.toLatin1() + ".journal\n");
            const bool committed = c.place != KeptPrevious;
            writePlain(journal, QByteArray("kyln save journal 1\ntarget proj.kvr\nend 1\n") + (committed ? "commit\n" : ""));
            QString special;
            switch (c.place) {
            case Record:
                special = recordPath(project);
                break;
            case Journal:
                special = journal;
                break;
            case CommittedTemporary:
                special = kvr + ".kysave-" + token;
                break;
            case KeptPrevious:
                special = kvr + ".kysave-" + token + ".old";
                break;
            }
            QFile::remove(special);
            if (kind == Fifo)
                ASSERT_EQ(::mkfifo(encoded(special).constData(), 0600), 0);
            else
                ASSERT_EQ(::mknod(encoded(special).constData(), S_IFCHR | 0600, terminal), 0);
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, encoded(special).constData(), IN_OPEN), 0);

            int out[2];
            ASSERT_EQ(::pipe(out), 0);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(out[0]);
                ::setsid(); // no controlling terminal
                const QByteArray lines = kyPendingWrites::clean(project).join('\n').toUtf8();
                const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
                const QByteArray text = lines + '\0' + (tty >= 0 ? "terminal" : "none");
                if (::write(out[1], text.constData(), size_t(text.size())) != text.size())
                    ::_exit(4);
                ::_exit(0);
            }
            ::close(out[1]);
            QByteArray text;
            int status = 0;
            ASSERT_NO_FATAL_FAILURE(readChild(out[0], pid, text, status));
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            const QList<QByteArray> parts = text.split('\0');
            ASSERT_EQ(parts.size(), 2);
            const QString said = QString::fromLatin1(c.said)
                                     .replace("%R", recordPath(project))
                                     .replace("%J", journal)
                                     .replace("%P", project)
                                     .replace("%K", kind == Fifo ? QStringLiteral("named pipe, not a regular file")
                                                                 : QStringLiteral("device, not a regular file"));
            EXPECT_EQ(QString::fromUtf8(parts.at(0)), said);
            EXPECT_EQ(parts.at(1), "none") << "the cleaner got a controlling terminal";
            char events[4096];
            EXPECT_LT(::read(watch, events, sizeof events), 0) << "the cleaner opened it";
            ::close(watch);
            EXPECT_EQ(kytest::readBytes(kvr), "the user's project");
        }
    }
    if (master >= 0)
        ::close(master);
}

// A record that cannot be locked (here: its passing name locked by another
// hand between its making and its lock) is never given the name a cleaner
// reads: the write goes on unrecorded and the session log says so. A
// record folder that is a link or a regular file is said the same way, once,
// and the save goes on.
TEST(PendingRecords, AWriteThatCannotBeRecordedSaysSo)
{
    const HookReset reset;
    {
        const QString root = kytest::freshDir("unlockable");
        int other = -1;
        kyPendingWrites::setTestHook([&](const QString& stage, const QString& path) {
            if (stage == QLatin1String("lock") && other < 0) {
                other = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
            }
        });
        kyPendingWrites::Record r;
        EXPECT_FALSE(r.begin(root, "write", {{kyPendingWrites::Kind::Temporary, root + "/a.kysave-" + token}}, false,
                             token));
        kyPendingWrites::setTestHook(nullptr);
        ASSERT_GE(other, 0);
        ::close(other);
        EXPECT_FALSE(r.active());
        EXPECT_FALSE(QFileInfo::exists(recordFolder(root))) << "a record left behind";
        EXPECT_TRUE(sessionLogText().contains("The writes into " + root + " go on unrecorded: its record cannot be locked"));
    }
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        const char* said;
    };
    const QList<Case> cases = {
        {"a link", [](const QString& f) { ASSERT_EQ(::symlink("/tmp", encoded(f).constData()), 0); },
         "its record folder %F is a link"},
        {"a regular file", [](const QString& f) { writePlain(f, "a file"); }, "its record folder %F is no folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = kytest::freshDir(QStringLiteral("recordfolder%1").arg(n++));
        c.make(recordFolder(root));
        const QString said = "The writes into " + root + " go on unrecorded: "
                             + QString::fromLatin1(c.said).replace("%F", recordFolder(root));
        const int before = sessionLogText().count(said);
        QString error;
        EXPECT_TRUE(kySafeFileWriter::writeFile(root + "/a.txt", "one", &error)) << error.toStdString();
        EXPECT_TRUE(kySafeFileWriter::writeFile(root + "/b.txt", "two", &error)) << error.toStdString();
        EXPECT_EQ(kytest::readBytes(root + "/a.txt"), "one");
        EXPECT_EQ(sessionLogText().count(said), before + 1) << "said once for both saves";
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{kyPendingWrites::folderName(), "a.txt", "b.txt"}));
    }
}
