#include "kyTestEnv.h"

#include "kyFileSizeLimit.h"

#include "common/kySessionLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(SessionLog, DropsEntriesBeforeAFolderIsSet)
{
    kySessionLog log;
    EXPECT_TRUE(log.getFilePath().isEmpty());
    EXPECT_FALSE(log.writeLine("lost"));
}

TEST(SessionLog, FileNameCarriesTimeThenDate)
{
    const QString dir = kytest::freshDir("log-name");
    kySessionLog log;
    log.setFolder(dir);
    const QString name = QFileInfo(log.getFilePath()).fileName();
    EXPECT_TRUE(QRegularExpression("^kyln_simulator_\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d{4}\\.log$")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(log.getFilePath(), dir + "/" + name);
    EXPECT_FALSE(QFile::exists(log.getFilePath())) << "setting the folder creates no file";
}

TEST(SessionLog, EntriesEndWithCrLfAndAreWrittenWhole)
{
    const QString dir = kytest::freshDir("log-lines");
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(log.writeLine("first"));
    ASSERT_TRUE(log.writeLine(""));
    ASSERT_TRUE(log.writeLine("\nsolver: 3 iterations"));
    // Characters outside Latin-1 become the encoder's substitute, one byte each.
    ASSERT_TRUE(log.writeLine(QString::fromUtf8("gap \xC3\xA9 \xE2\x82\xAC")));
    const QString longText(100000, QChar('x'));
    ASSERT_TRUE(log.writeLine(longText));
    const QByteArray expected = "first\r\n\r\n\nsolver: 3 iterations\r\ngap \xE9 ?\r\n"
                                + QByteArray(100000, 'x') + "\r\n";
    EXPECT_EQ(readAll(log.getFilePath()), expected);
}

namespace {

// Takes the powers that let root write into any folder from this thread
// while it lives (a process that has none keeps none): a read-only folder
// is then read-only for root too.
class WithoutRootsWriteRights
{
public:
    WithoutRootsWriteRights()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_active = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutRootsWriteRights()
    {
        if (m_active)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
};

} // namespace

// A log that cannot be opened or written whole is said once per log file,
// on standard error and through the window's notice, whatever the reason;
// the entries are dropped, the log keeps whole entries only, and the log
// makes no folder.
TEST(SessionLog, ALogThatCannotBeWrittenIsSaidOnce)
{
    struct Case {
        const char* name;
        const char* said;
        // Makes the trouble in the folder given and returns the log's folder.
        std::function<QString(const QString& dir)> make;
        // Writes the entries under the trouble; the entries written whole.
        std::function<int(kySessionLog& log)> write;
    };
    auto threeEntries = [](kySessionLog& log) {
        int whole = 0;
        for (int i = 0; i < 3; ++i)
            whole += log.writeLine(QStringLiteral("entry %1").arg(i)) ? 1 : 0;
        return whole;
    };
    const Case cases[] = {
        {"a missing folder", "the folder ", [](const QString& dir) { return dir + "/no/such/folder"; }, threeEntries},
        {"a file in place of the folder", "is a file, not a folder",
         [](const QString& dir) {
             EXPECT_TRUE(kytest::writeBytes(dir + "/kyln", "not a folder"));
             return dir + "/kyln";
         },
         threeEntries},
        {"a named pipe in place of the folder", "is a named pipe, not a folder",
         [](const QString& dir) {
             EXPECT_EQ(::mkfifo(QFile::encodeName(dir + "/kyln").constData(), 0600), 0);
             return dir + "/kyln";
         },
         threeEntries},
        {"a read-only folder", "takes no new file",
         [](const QString& dir) {
             EXPECT_EQ(::chmod(QFile::encodeName(dir).constData(), 0555), 0);
             return dir;
         },
         [&](kySessionLog& log) {
             const WithoutRootsWriteRights readOnly;
             EXPECT_TRUE(readOnly.active() || ::geteuid() != 0);
             return threeEntries(log);
         }},
        // A file size limit stands in for the disk: the first entry fits, the
        // second only in part (and is cut off again), the third not at all.
        // (The first is long, so that what is said on standard error, which
        // the test keeps in a file, fits below the limit.)
        {"a full disk", "whole",
         [](const QString& dir) { return dir; },
         [](kySessionLog& log) {
             if (!log.writeLine(QString(4000, QChar('a'))))
                 return 0;
             const qint64 size = QFileInfo(log.getFilePath()).size();
             const kyFileSizeLimit nearlyFull(size + 10);
             EXPECT_TRUE(nearlyFull.active());
             int whole = 1 + (log.writeLine(QString(100, QChar('x'))) ? 1 : 0);
             const kyFileSizeLimit full(size);
             EXPECT_TRUE(full.active());
             return whole + (log.writeLine(QStringLiteral("third")) ? 1 : 0);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir(QStringLiteral("log-trouble-%1").arg(n++));
        const QString folder = c.make(dir);
        kySessionLog log;
        QStringList notices;
        log.setUnwritableNotice([&](const QString& text) { notices.append(text); });
        log.setFolder(folder);
        ::testing::internal::CaptureStderr();
        const int whole = c.write(log);
        const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        const bool fullDisk = QLatin1String(c.name) == QLatin1String("a full disk");
        EXPECT_EQ(whole, fullDisk ? 1 : 0);
        EXPECT_EQ(err.count(QStringLiteral("kyln: warning: The session log is not written")), 1) << err.toStdString();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(err.contains(notices.first())) << err.toStdString();
        EXPECT_TRUE(notices.first().contains(QLatin1String(c.said))) << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(fullDisk ? log.getFilePath() : folder)) << notices.first().toStdString();
        // What is in the file is whole entries only.
        EXPECT_EQ(readAll(log.getFilePath()), fullDisk ? QByteArray(4000, 'a') + "\r\n" : QByteArray());
        EXPECT_FALSE(QFileInfo::exists(dir + "/no")) << "the log makes no folder";
    }
}

// A link at the log's name is never written through, also when it leads to
// another file of the log's folder: the log becomes a file of its own, and
// its first entry says so.
TEST(SessionLog, ALinkAtTheLogsNameIsNotFollowed)
{
    const QString dir = kytest::freshDir("log-link");
    ASSERT_TRUE(kytest::writeBytes(dir + "/other.txt", "other\n"));
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(QFile::link(dir + "/other.txt", log.getFilePath()));
    EXPECT_TRUE(log.writeLine(QStringLiteral("entry")));
    EXPECT_TRUE(log.writeLine(QStringLiteral("next")));
    EXPECT_FALSE(QFileInfo(log.getFilePath()).isSymLink());
    EXPECT_EQ(readAll(log.getFilePath()),
              QStringLiteral("The session log %1 was a link to %2/other.txt: the link was removed and the log is a "
                             "file of its own, nothing was written where the link led\r\nentry\r\nnext\r\n")
                  .arg(log.getFilePath(), dir)
                  .toUtf8());
    EXPECT_EQ(readAll(dir + "/other.txt"), QByteArray("other\n"));
}

// In a folder every user may write in, with the sticky bit (/tmp), another
// user's file at the log's name gets no entry: what the log holds (paths,
// commands) would be that user's to read. It is refused as a save refuses
// such a file, said once, and the run goes on; the file stays as it was.
// Both ways: root's log beside the user nobody's file (root may replace
// other users' files there, but an entry would go into the file itself),
// and the user nobody's log beside root's file that every user may write.
// Another user's link at the log's name is that user's file too: it is
// neither removed nor replaced (root could), and the log says why it is
// not written. A file of one's own there takes its entries. Skipped where
// the test is not root, which alone can give a file to another user.
TEST(SessionLog, AnotherUsersFileInAStickyFolderGetsNoEntry)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user and act as another user";
    const uid_t nobody = 65534;
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kyln-sticky-log-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString sticky = base.path() + QStringLiteral("/sticky");
    ASSERT_TRUE(QDir().mkpath(sticky));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    // Acts as the user while it lives.
    struct ActingAs {
        bool ok;
        bool acting;
        explicit ActingAs(uid_t uid) : ok(true), acting(uid != 0)
        {
            if (acting)
                ok = ::setegid(uid) == 0 && ::seteuid(uid) == 0;
        }
        ~ActingAs()
        {
            if (acting) {
                EXPECT_EQ(::seteuid(0), 0);
                EXPECT_EQ(::setegid(0), 0);
            }
        }
    };
    const QString ledTo = base.path() + QStringLiteral("/led-to.txt");
    const struct {
        const char* name;
        uid_t writer;   // who runs the log
        uid_t fileOwner; // whose file stands at the log's name
        bool link;       // the file is a link to led-to.txt
        const char* said; // empty: the entries go in
    } cases[] = {
        {"root's log, nobody's file", 0, nobody, false, "it belongs to another user (nobody, uid 65534)"},
        {"nobody's log, root's file", nobody, 0, false, "it belongs to another user (root, uid 0)"},
        {"nobody's log, nobody's own file", nobody, nobody, false, ""},
        {"root's log, nobody's link", 0, nobody, true,
         "a link stands at its name, it belongs to another user (nobody, uid 65534)"},
        {"nobody's log, root's link", nobody, 0, true, "a link stands at its name, it belongs to another user (root, "
                                                       "uid 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(sticky).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(sticky + QLatin1Char('/') + name);
        kySessionLog log;
        QStringList notices;
        log.setUnwritableNotice([&](const QString& text) { notices.append(text); });
        log.setFolder(sticky);
        const QString file = log.getFilePath();
        ASSERT_TRUE(kytest::writeBytes(c.link ? ledTo : file, "the owner's own\n"));
        if (c.link) {
            ASSERT_TRUE(QFile::link(ledTo, file));
            ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), c.fileOwner, c.fileOwner), 0);
        } else {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        }
        ::testing::internal::CaptureStderr();
        int written = 0;
        {
            const ActingAs as(c.writer);
            EXPECT_TRUE(as.ok);
            for (const char* entry : {"/home/user/project/proj.kvr opened", "-save=/home/user/out.txt"})
                written += log.writeLine(QString::fromLatin1(entry)) ? 1 : 0;
        }
        const QString err = QString::fromStdString(::testing::internal::GetCapturedStderr());
        if (!*c.said) {
            EXPECT_EQ(written, 2);
            EXPECT_EQ(readAll(file), QByteArray("the owner's own\n/home/user/project/proj.kvr opened\r\n"
                                                "-save=/home/user/out.txt\r\n"));
            EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(written, 0);
        EXPECT_EQ(readAll(file), QByteArray("the owner's own\n"));
        EXPECT_EQ(QFileInfo(file).isSymLink(), c.link);
        ASSERT_EQ(notices.size(), 1) << notices.join('\n').toStdString();
        EXPECT_TRUE(notices.first().startsWith(QStringLiteral("The session log is not written: Cannot write the file ")
                                               + file + QStringLiteral(": ") + QLatin1String(c.said)))
            << notices.first().toStdString();
        EXPECT_TRUE(notices.first().contains(QStringLiteral("in its folder %1, which other users may write in (sticky)")
                                                 .arg(sticky)))
            << notices.first().toStdString();
        EXPECT_EQ(err.count(QStringLiteral("kyln: warning: The session log is not written")), 1) << err.toStdString();
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, c.fileOwner);
        EXPECT_EQ(st.st_nlink, nlink_t(1));
    }
}

TEST(SessionLog, NewFolderCallInAnotherSecondStartsANewFile)
{
    const QString dir = kytest::freshDir("log-two");
    kySessionLog log;
    log.setFolder(dir);
    ASSERT_TRUE(log.writeLine("one"));
    const QString first = log.getFilePath();
    QThread::msleep(1100);
    log.setFolder(dir);
    ASSERT_NE(log.getFilePath(), first);
    ASSERT_TRUE(log.writeLine("two"));
    EXPECT_EQ(readAll(first), QByteArray("one\r\n"));
    EXPECT_EQ(readAll(log.getFilePath()), QByteArray("two\r\n"));
}

// Runs started in the same second share the log's name: entries that
// several programs write at once all land whole, none over another.
TEST(SessionLog, ProgramsWritingOneLogAtOnceKeepEveryEntry)
{
    const QString dir = kytest::freshDir("log-shared");
    kySessionLog log;
    log.setFolder(dir);
    constexpr int children = 4;
    constexpr int entries = 1500;
    // Every child waits at the gate until the test closes it, so that all
    // of them write at the same time.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    auto entry = [](int child, int i) {
        // Entries of different lengths, some longer than a page.
        return QStringLiteral("run %1 entry %2 ").arg(child).arg(i)
               + QString((i * 37 + child * 11) % (i % 50 == 0 ? 9000 : 120), QChar('a' + child));
    };
    pid_t pids[children];
    for (int c = 0; c < children; ++c) {
        pids[c] = ::fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0) {
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            for (int i = 0; i < entries; ++i)
                if (!log.writeLine(entry(c, i)))
                    ::_exit(3);
            ::_exit(0);
        }
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QByteArray text = readAll(log.getFilePath());
    ASSERT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // after the last line end
    std::set<std::string> expected;
    for (int c = 0; c < children; ++c)
        for (int i = 0; i < entries; ++i)
            expected.insert(entry(c, i).toStdString() + "\r");
    std::set<std::string> found;
    int broken = 0;
    for (const QByteArray& line : lines) {
        if (!expected.count(line.toStdString()) || !found.insert(line.toStdString()).second)
            ++broken;
    }
    EXPECT_EQ(broken, 0) << "entries broken or doubled";
    EXPECT_EQ(found.size(), expected.size()) << "entries lost";
    EXPECT_EQ(lines.size(), children * entries);
}

TEST(Settings, OneObjectInThePrivateStore)
{
    QSettings* s = appSettings();
    EXPECT_EQ(s, appSettings());
    // The test main points the store at a temporary folder, never the user's.
    EXPECT_TRUE(s->fileName().startsWith(kytest::tempRoot())) << s->fileName().toStdString();
    EXPECT_EQ(s->value("pxt_CameraMouseWheelKoef5", 12).toInt(), 12);
    s->setValue("pxt_light_on", false);
    EXPECT_FALSE(appSettings()->value("pxt_light_on", true).toBool());
}

namespace {

// A run of the settings store that starts on the defaults and keeps its
// changes while it runs; what it said on standard error.
std::string runOnDefaults()
{
    ::testing::internal::CaptureStderr();
    QSettings* s = appSettings();
    EXPECT_EQ(s->value("pxt_CameraMouseWheelKoef5", 12).toInt(), 12);
    s->setValue("pxt_light_on", false);
    EXPECT_FALSE(s->value("pxt_light_on", true).toBool()) << "the run keeps its changes";
    restartAppSettings();
    return ::testing::internal::GetCapturedStderr();
}

} // namespace

// A settings file that is no regular file (a named pipe would block the
// start for ever, a device never end it), a link that leads to no file or
// round in a loop, or one that is far too large: the store
// starts with the defaults, says so on standard error, and neither reads nor
// writes the file.
TEST(Settings, AFileThatCannotBeReadIsLeftAlone)
{
    restartAppSettings();
    const QString file = appSettings()->fileName();
    restartAppSettings();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    const QString saved = file + QStringLiteral(".saved");
    QFile::remove(saved);
    ASSERT_TRUE(!QFile::exists(file) || QFile::rename(file, saved));
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"named pipe", [&]() { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }},
        {"device", [&]() { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), file)); }},
        {"folder", [&]() { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"dangling link", [&]() { ASSERT_TRUE(QFile::link(file + QStringLiteral(".gone"), file)); }},
        {"looping link", [&]() {
             ASSERT_TRUE(QFile::link(file + QStringLiteral(".loop"), file));
             ASSERT_TRUE(QFile::link(file, file + QStringLiteral(".loop")));
         }},
        {"sparse beyond its bound", [&]() {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(3) << 30));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QFileInfo before(file);
        const std::string said = runOnDefaults();
        EXPECT_NE(said.find(QFile::encodeName(file).toStdString()), std::string::npos) << said;
        EXPECT_NE(said.find("default settings"), std::string::npos) << said;
        const QFileInfo after(file);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".loop"));
        QDir(file).removeRecursively();
    }
    ASSERT_TRUE(!QFile::exists(saved) || QFile::rename(saved, file));
    restartAppSettings();
}

// The settings folder itself a link round in a loop, a link that leads to no
// folder, or a file: the store starts with the defaults, says so on standard
// error naming the folder, and writes nothing there.
TEST(Settings, AFolderThatCannotHoldTheFileIsLeftAlone)
{
    restartAppSettings();
    const QString file = appSettings()->fileName();
    restartAppSettings();
    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString saved = folder + QStringLiteral(".saved");
    QDir(saved).removeRecursively();
    ASSERT_TRUE(QDir().rename(folder, saved));
    struct Case {
        const char* name;
        const char* said;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"looping link", "leads round in a loop",
         [&]() {
             ASSERT_TRUE(QFile::link(folder + QStringLiteral(".loop"), folder));
             ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral(".loop")));
         }},
        {"dangling link", "leads to no folder",
         [&]() { ASSERT_TRUE(QFile::link(folder + QStringLiteral(".gone"), folder)); }},
        {"a file", "is no folder",
         [&]() {
             QFile f(folder);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const QFileInfo before(folder);
        const std::string said = runOnDefaults();
        EXPECT_NE(said.find("settings folder " + QFile::encodeName(folder).toStdString() + " "), std::string::npos)
            << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("default settings"), std::string::npos) << said;
        const QFileInfo after(folder);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral(".gone"))) << "nothing made where the link leads";
        QFile::remove(folder);
        QFile::remove(folder + QStringLiteral(".loop"));
    }
    // A folder that is simply missing is made when the settings are written,
    // without a word.
    ::testing::internal::CaptureStderr();
    appSettings()->setValue("pxt_light_on", false);
    restartAppSettings();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string());
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(appSettings()->value("pxt_light_on", true).toBool());
    restartAppSettings();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(saved, folder));
}
