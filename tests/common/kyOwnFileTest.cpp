// Where the program's writes land when a project folder holds links: a link
// that leads inside is written through, one that leads outside (or nowhere,
// or in a loop) is replaced by the file, a folder that leads outside is
// refused with its name. Every writer of common/ takes its target from the
// same rule, so each case runs through each of them.

#include "kyTestEnv.h"

#include "common/kyHeadlessServices.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"
#include "common/kyTextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <functional>

#include <gtest/gtest.h>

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
            EXPECT_TRUE(w.write(path, &error)) << error.toStdString();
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
    EXPECT_EQ(kytest::readBytes(log.getFilePath()), QByteArray("entry\r\n"));
    expectOutsideUntouched();
}
