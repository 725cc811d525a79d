// Where the program's writes land when a project folder holds links, and
// what a write may replace: a link that leads inside is written through;
// one that leads outside (or nowhere, or in a loop) is replaced by the file
// and the session log says so; a folder that leads outside, and a folder, a
// device, a named pipe or a socket at the file's name are refused with the
// name, and nothing is written. Every writer of common/ takes its target
// from the same rule, so each case runs through each of them.

#include "kyTestEnv.h"

#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Folders {
    QString project;
    QString outside;
    QString victim;
};

// A project folder (the data folder for the test's length) beside a folder
// with a file that no write may change.
class OwnFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = QFileInfo(kytest::freshDir(QStringLiteral("own-file"))).canonicalFilePath();
        f.project = root + QStringLiteral("/project");
        f.outside = root + QStringLiteral("/outside");
        f.victim = f.outside + QStringLiteral("/victim.txt");
        ASSERT_TRUE(QDir().mkpath(f.project + QStringLiteral("/sub")));
        ASSERT_TRUE(QDir().mkpath(f.outside));
        ASSERT_TRUE(kytest::writeBytes(f.victim, "keep"));
        previousData = headlessServices().dataPath();
        headlessServices().setDataPath(f.project);
    }
    void TearDown() override { headlessServices().setDataPath(previousData); }

    void link(const QString& target, const QString& name)
    {
        ASSERT_TRUE(QFile::link(target, f.project + QLatin1Char('/') + name)) << name.toStdString();
    }
    // The outside folder holds the victim, unchanged, and nothing else.
    void expectOutsideUntouched()
    {
        EXPECT_EQ(kytest::readBytes(f.victim), QByteArray("keep"));
        EXPECT_EQ(QDir(f.outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({QStringLiteral("victim.txt")}));
    }

    Folders f;
    QString previousData;
};

using Writer = std::function<bool(const QString& path, QString* error)>;

struct WriterCase {
    const char* name;
    Writer write;
    QByteArray expected; // what the file holds afterwards when it did not exist
};

std::vector<WriterCase> writers()
{
    return {
        {"safe file writer",
         [](const QString& path, QString* error) { return kySafeFileWriter::writeFile(path, "new", error); }, "new"},
        {"appending text writer",
         [](const QString& path, QString* error) { return writeTextToFile(QStringLiteral("new"), path, false, error); },
         "new"},
        {"replacing text writer",
         [](const QString& path, QString* error) { return writeTextToFile(QStringLiteral("new"), path, true, error); },
         "new"},
        {"save transaction",
         [](const QString& path, QString* error) {
             kySaveTransaction save(QFileInfo(path).path() + QStringLiteral("/owner.kvr"));
             save.addAppend(path, "new");
             const bool ok = save.commit();
             if (!ok && error)
                 *error = save.errorText();
             return ok;
         },
         "new"},
        {"picture",
         [](const QString& path, QString* error) {
             QImage image(2, 2, QImage::Format_RGB32);
             image.fill(Qt::red);
             return kySafeFileWriter::writeImage(path, image, "PNG", -1, error);
         },
         QByteArray()},
    };
}

} // namespace

TEST_F(OwnFile, LinksLeadingOutsideAreReplacedAndInsideOnesFollowed)
{
    struct Case {
        const char* name;
        QString file;        // relative to the project
        QString linkTarget;  // the link planted as the file (none when empty)
        QString written;     // the file that must hold the new bytes (relative)
        bool stillLink;      // the file's name is still a link afterwards
    };
    const std::vector<Case> cases = {
        {"plain file", QStringLiteral("plain.dat"), QString(), QStringLiteral("plain.dat"), false},
        {"link to a file outside", QStringLiteral("projections.dat"), f.victim, QStringLiteral("projections.dat"), false},
        {"relative link outside", QStringLiteral("rel.log"), QStringLiteral("../outside/victim.txt"),
         QStringLiteral("rel.log"), false},
        {"dangling link outside", QStringLiteral("dangling.dat"), f.outside + QStringLiteral("/none.dat"),
         QStringLiteral("dangling.dat"), false},
        {"link loop", QStringLiteral("loop.dat"), f.project + QStringLiteral("/loop.dat"), QStringLiteral("loop.dat"),
         false},
        {"link to a file inside", QStringLiteral("alias.dat"), f.project + QStringLiteral("/sub/real.dat"),
         QStringLiteral("sub/real.dat"), true},
    };
    for (const WriterCase& w : writers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            const QString path = f.project + QLatin1Char('/') + c.file;
            QFile::remove(path);
            QFile::remove(f.project + QLatin1Char('/') + c.written);
            if (!c.linkTarget.isEmpty())
                link(c.linkTarget, c.file);
            QString error;
            sessionLog.setWarningsToStandardError(true);
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(w.write(path, &error)) << error.toStdString();
            const std::string said = ::testing::internal::GetCapturedStderr();
            sessionLog.setWarningsToStandardError(false);
            // A link that was replaced is said once, naming it; nothing else
            // is said.
            const bool replaced = !c.linkTarget.isEmpty() && !c.stillLink;
            EXPECT_EQ(said.find("was a link that") != std::string::npos, replaced) << said;
            if (replaced) {
                EXPECT_NE(said.find(shownPath(path).toStdString()), std::string::npos) << said;
                EXPECT_EQ(said.find("was a link that"), said.rfind("was a link that")) << said;
            }
            const QString written = f.project + QLatin1Char('/') + c.written;
            EXPECT_TRUE(QFileInfo(written).isFile());
            if (!w.expected.isEmpty()) {
                EXPECT_EQ(kytest::readBytes(written), w.expected);
            }
            EXPECT_EQ(QFileInfo(path).isSymLink(), c.stillLink);
            expectOutsideUntouched();
        }
    }
}

TEST_F(OwnFile, AFolderLeadingOutsideIsRefusedByName)
{
    link(f.outside, QStringLiteral("calc_tmp"));
    link(f.project + QStringLiteral("/sub"), QStringLiteral("inside"));
    for (const WriterCase& w : writers()) {
        SCOPED_TRACE(w.name);
        QString error;
        EXPECT_FALSE(w.write(f.project + QStringLiteral("/calc_tmp/_curr_act_0_"), &error));
        EXPECT_TRUE(error.contains(f.project + QStringLiteral("/calc_tmp")) && error.contains(QLatin1String("outside")))
            << error.toStdString();
        expectOutsideUntouched();
        // A folder link that stays inside is followed.
        QFile::remove(f.project + QStringLiteral("/sub/z.dat"));
        EXPECT_TRUE(w.write(f.project + QStringLiteral("/inside/z.dat"), &error)) << error.toStdString();
        EXPECT_TRUE(QFileInfo(f.project + QStringLiteral("/sub/z.dat")).isFile());
    }
    QString error;
    EXPECT_FALSE(kyOwnFile::makeFolder(f.project + QStringLiteral("/calc_tmp/deeper/still"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("calc_tmp"))) << error.toStdString();
    expectOutsideUntouched();
    EXPECT_TRUE(kyOwnFile::makeFolder(f.project + QStringLiteral("/gaps_TEST/Verify_results"), &error));
    EXPECT_TRUE(QFileInfo(f.project + QStringLiteral("/gaps_TEST/Verify_results")).isDir());
}

// Outside the data and temp folders a file's root is its own folder: the
// folders above it are the user's, links among them are followed.
TEST_F(OwnFile, LinksAboveTheRootAreTheUsersOwn)
{
    const QString elsewhere = QFileInfo(f.project).path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QFile::link(f.outside, elsewhere));
    EXPECT_EQ(kyOwnFile::rootOf(elsewhere + QStringLiteral("/a.txt")), elsewhere);
    EXPECT_EQ(kyOwnFile::rootOf(f.project + QStringLiteral("/calc_tmp/a")), f.project);
    QString error;
    EXPECT_TRUE(kySafeFileWriter::writeFile(elsewhere + QStringLiteral("/a.txt"), "x", &error)) << error.toStdString();
    EXPECT_EQ(kytest::readBytes(f.outside + QStringLiteral("/a.txt")), QByteArray("x"));
}

TEST_F(OwnFile, TheSessionLogReplacesALinkInItsPlace)
{
    kySessionLog log;
    log.setFolder(f.project);
    link(f.victim, QFileInfo(log.getFilePath()).fileName());
    ASSERT_TRUE(log.writeLine(QStringLiteral("entry")));
    EXPECT_FALSE(QFileInfo(log.getFilePath()).isSymLink());
    EXPECT_TRUE(kytest::readBytes(log.getFilePath()).endsWith("nothing was written where the link led\r\nentry\r\n"));
    expectOutsideUntouched();
}

namespace {

// What can stand at a save's name.
struct Node {
    const char* name;
    std::function<bool(const QString& path, QString* why)> make; // false: cannot be made here (why says so)
    const char* said; // part of the refusal; empty: the save goes ahead
};

bool makeSocket(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof(address.sun_path)) {
        *why = QStringLiteral("the path is too long for a socket");
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!bound)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return bound;
}

// A private device node of the system's null device's numbers (only root
// may make one).
bool makeDevice(const QString& path, QString* why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("only root may make a device node (mknod)");
        return false;
    }
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        *why = QStringLiteral("mknod: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

struct NodeState {
    bool there = false;
    mode_t mode = 0;
    dev_t rdev = 0;
    QByteArray bytes;
    QString leadsTo;
};

NodeState nodeState(const QString& path)
{
    NodeState s;
    struct stat st;
    s.there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (!s.there)
        return s;
    s.mode = st.st_mode & S_IFMT;
    s.rdev = st.st_rdev;
    if (S_ISREG(st.st_mode))
        s.bytes = kytest::readBytes(path);
    if (S_ISLNK(st.st_mode))
        s.leadsTo = QFile::symLinkTarget(path);
    return s;
}

} // namespace

class SaveTargets : public OwnFile
{
protected:
    // Runs every writer, and a save of two files of which this is one, on
    // the node made afresh at the name each time.
    void check(const Node& node)
    {
        auto all = writers();
        all.push_back({"save transaction of two files",
                       [](const QString& path, QString* error) {
                           const QString companion = QFileInfo(path).path() + QStringLiteral("/companion.dat");
                           kySaveTransaction save(QFileInfo(path).path() + QStringLiteral("/owner.kvr"));
                           save.addFile(companion, QByteArray("companion"));
                           save.addFile(path, QByteArray("new"));
                           const bool ok = save.commit();
                           if (!ok && error)
                               *error = save.errorText();
                           // All or none: the companion goes with the save.
                           EXPECT_EQ(QFileInfo::exists(companion), ok);
                           QFile::remove(companion);
                           return ok;
                       },
                       "new"});
        for (const WriterCase& w : all) {
            SCOPED_TRACE(std::string(w.name) + ": " + node.name);
            const QString folder = f.project + QStringLiteral("/targets");
            ASSERT_TRUE(QDir(folder).removeRecursively() || !QFileInfo::exists(folder));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString path = folder + QStringLiteral("/res.txt");
            QString why;
            ASSERT_TRUE(node.make(path, &why)) << why.toStdString();
            const NodeState before = nodeState(path);
            QString error;
            const bool ok = w.write(path, &error);
            const NodeState after = nodeState(path);
            if (*node.said) {
                EXPECT_FALSE(ok);
                EXPECT_TRUE(error.contains(shownPath(path)) && error.contains(QLatin1String(node.said))) << error.toStdString();
                EXPECT_EQ(after.mode, before.mode) << "what stood at the name is still there";
                EXPECT_EQ(after.rdev, before.rdev);
                EXPECT_EQ(after.leadsTo, before.leadsTo);
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                          QStringList({QStringLiteral("res.txt")}))
                    << "no temporary, journal or other file is left";
            } else {
                EXPECT_TRUE(ok) << error.toStdString();
                EXPECT_EQ(after.mode, mode_t(S_IFREG));
                if (!w.expected.isEmpty()) {
                    EXPECT_TRUE(after.bytes.endsWith(w.expected)) << after.bytes.constData();
                }
            }
            expectOutsideUntouched();
        }
    }
};

TEST_F(SaveTargets, OnlyARegularFileOrANewNameIsWritten)
{
    const QString victim = f.victim;
    const Node nodes[] = {
        {"regular file", [](const QString& p, QString*) { return kytest::writeBytes(p, "old"); }, ""},
        {"new name", [](const QString&, QString*) { return true; }, ""},
        {"named pipe",
         [](const QString& p, QString* why) {
             const bool made = ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
             if (!made)
                 *why = QString::fromLocal8Bit(std::strerror(errno));
             return made;
         },
         "it is a named pipe, not a regular file"},
        {"socket", makeSocket, "it is a socket, not a regular file"},
        {"folder", [](const QString& p, QString*) { return QDir().mkpath(p); }, "it is a folder"},
        // Replaced by the file (and said, see above); what it led to stays.
        {"link leading out of the project", [victim](const QString& p, QString*) { return QFile::link(victim, p); },
         ""},
    };
    for (const Node& node : nodes)
        check(node);
}

// A link is followed, or replaced where it leads outside, only where it
// leads to a regular file or to nothing: a link to anything else, inside
// the project or outside it, is refused in the words of what it leads to,
// and it stays, with what it leads to.
TEST_F(SaveTargets, ALinkToWhatIsNoRegularFileIsRefused)
{
    const QString pipes = QFileInfo(f.outside).path() + QStringLiteral("/outside-pipes");
    ASSERT_TRUE(QDir().mkpath(pipes));
    const QString inside = f.project + QStringLiteral("/sub/pipe");
    const QString outside = pipes + QStringLiteral("/pipe");
    for (const QString& pipe : {inside, outside})
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << pipe.toStdString();
    const QString folderOutside = f.outside;
    const Node nodes[] = {
        {"link to a named pipe inside the project",
         [inside](const QString& p, QString*) { return QFile::link(inside, p); },
         "it leads to a named pipe, not a regular file"},
        {"link leading out to a named pipe",
         [outside](const QString& p, QString*) { return QFile::link(outside, p); },
         "it leads to a named pipe, not a regular file"},
        {"link to the null device",
         [](const QString& p, QString*) { return QFile::link(QStringLiteral("/dev/null"), p); },
         "it leads to a device, not a regular file"},
        {"link to /dev/zero",
         [](const QString& p, QString*) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         "it leads to a device, not a regular file"},
        {"link leading out to a folder",
         [folderOutside](const QString& p, QString*) { return QFile::link(folderOutside, p); },
         "it leads to a folder"},
        {"link to a folder inside the project",
         [this](const QString& p, QString*) { return QFile::link(f.project + QStringLiteral("/sub"), p); },
         "it leads to a folder"},
    };
    for (const Node& node : nodes)
        check(node);
    struct stat st;
    for (const QString& pipe : {inside, outside})
        EXPECT_TRUE(::lstat(QFile::encodeName(pipe).constData(), &st) == 0 && S_ISFIFO(st.st_mode)) << pipe.toStdString();
    EXPECT_EQ(QDir(f.project + QStringLiteral("/sub")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList({QStringLiteral("pipe")}));
}

// The system's null device must never be replaced by a file: a private node
// of its numbers stands in for it.
TEST_F(SaveTargets, ADeviceIsRefused)
{
    QString why;
    const QString probe = f.project + QStringLiteral("/probe-device");
    if (!makeDevice(probe, &why))
        GTEST_SKIP() << "no device node can be made here: " << why.toStdString();
    QFile::remove(probe);
    check({"character device", makeDevice, "it is a device, not a regular file"});
}
