// What killed saves of the tools left in a project's folders, and recorded
// among the project's pending writes before they wrote, is finished or
// removed at the next open of the project and said once in the session log:
// a cloud save killed while it removed its kept previous files, one killed
// while it wrote its temporaries, the temporary folder of a killed gap
// translation, an empty cloud folder, lone temporaries and backups. What a
// running process recorded, what no write recorded (files of the program's
// names among them), what lies behind a link or in a hidden folder stays.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyRandomGapRun.h"
#include "assembly/kyClusterModelExport.h"
#include "common/kyHeadlessServices.h"
#include "common/kyPendingWrites.h"
#include "common/kySessionLog.h"
#include "gaps/kyGapCloudNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QMap<QString, QByteArray> folderBytes(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(folder + "/" + name);
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

// The journal of a save of the cloud folder's files as kySaveTransaction
// writes it in the folder above, committed or not.
QByteArray journalOf(const QString& cloud, bool committed)
{
    const QString name = QFileInfo(cloud).fileName();
    const QStringList files = QDir(cloud).entryList(QDir::Files);
    QByteArray text = "kyln save journal 1\n";
    for (const QString& f : files)
        text += "target " + QFile::encodeName(name + "/" + f).toPercentEncoding("/") + '\n';
    text += "end " + QByteArray::number(files.size()) + '\n';
    if (committed)
        text += "commit\n";
    return text;
}

// The record a killed write leaves: in place, no longer locked.
void recordAsKilled(const QString& root, const QString& what, kyPendingWrites::Kind kind, const QString& path,
                    const QString& token = QString())
{
    kyPendingWrites::Record r;
    ASSERT_TRUE(r.begin(root, what, {{kind, path}}, false, token));
    r.abandon();
}

QString logText()
{
    QFile f(sessionLog.getFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(ProjectLeftovers, InterruptedSavesAreFinishedAtTheNextOpenAndSaidOnce)
{
    QString dir;
    auto scene = generateAndOpen(QStringLiteral("leftovers"), {QStringLiteral("--grid=5x4"), QStringLiteral("--seed=3")},
                                 dir);
    ASSERT_TRUE(scene);
    dir = QDir::cleanPath(QFileInfo(dir).canonicalFilePath());
    headlessServices().setDataPath(dir);
    struct ResetData {
        ~ResetData() { kytest::resetDataPath(); }
    } reset;
    QTemporaryDir logs;
    sessionLog.setFolder(logs.path());

    kyRandomGapRun::Settings st;
    st.upperPart = 1;
    st.lowerPart = 0;
    st.field.alpha = st.field.beta = 0.02f;
    st.field.amplitude = 0.4f;
    st.tests = 3;
    const auto first = kyRandomGapRun::generateGapCloud(*scene, st, dir, 1u);
    ASSERT_TRUE(first.ok());
    st.field.amplitude = 0.5f;
    const auto second = kyRandomGapRun::generateGapCloud(*scene, st, dir, 2u);
    ASSERT_TRUE(second.ok());
    st.field.amplitude = 0.6f;
    const auto third = kyRandomGapRun::generateGapCloud(*scene, st, dir, 3u);
    ASSERT_TRUE(third.ok());
    const QString tests = dir + "/gaps_TEST";
    const QMap<QString, QByteArray> firstBytes = folderBytes(first.folder);
    const QMap<QString, QByteArray> secondBytes = folderBytes(second.folder);

    // Killed while the kept previous files were removed: the journal is
    // committed, every file in place, their backups left.
    const QString t1 = QStringLiteral("0123456789ab");
    ASSERT_TRUE(writeFile(first.folder + ".kysave-" + t1 + ".journal", journalOf(first.folder, true)));
    for (const QString& f : firstBytes.keys())
        ASSERT_TRUE(QFile::copy(first.folder + "/" + f, first.folder + "/" + f + ".kysave-" + t1 + ".old"));
    recordAsKilled(dir, "save", kyPendingWrites::Kind::Journal, first.folder + ".kysave-" + t1 + ".journal", t1);
    // Killed while the temporaries were written: not committed.
    const QString t2 = QStringLiteral("abcdef012345");
    ASSERT_TRUE(writeFile(second.folder + ".kysave-" + t2 + ".journal", journalOf(second.folder, false)));
    ASSERT_TRUE(writeFile(second.folder + "/testGap_0.bin.kysave-" + t2, "half a file"));
    recordAsKilled(dir, "save", kyPendingWrites::Kind::Journal, second.folder + ".kysave-" + t2 + ".journal", t2);
    // A save of another process that is running: its record is locked.
    const QString t3 = QStringLiteral("eeeeeeeeeeee");
    const QString liveJournal = third.folder + ".kysave-" + t3 + ".journal";
    ASSERT_TRUE(writeFile(liveJournal, journalOf(third.folder, false)));
    ASSERT_TRUE(writeFile(third.folder + "/testGap_1.bin.kysave-" + t3, "being written"));
    kyPendingWrites::Record liveSave;
    ASSERT_TRUE(liveSave.begin(dir, "save", {{kyPendingWrites::Kind::Journal, liveJournal}}, false, t3));

    // The temporary folders of a killed gap translation, and of one that
    // runs.
    const QString prefix = kyClusterModelExport::temporaryFolderPrefix();
    const QString translate = first.folder + "/translate";
    const QString killedPart = translate + "/" + prefix + "4000000";
    const QString runningPart = translate + "/" + prefix + QString::number(::getpid());
    ASSERT_TRUE(QDir().mkpath(killedPart + "/sub") && QDir().mkpath(runningPart));
    ASSERT_TRUE(writeFile(killedPart + "/gaps_3.bin", "part"));
    ASSERT_TRUE(writeFile(killedPart + "/sub/gaps_4.bin", "part"));
    recordAsKilled(dir, "translation", kyPendingWrites::Kind::TemporaryFolder, killedPart);
    kyPendingWrites::Record liveTranslation;
    ASSERT_TRUE(liveTranslation.begin(dir, "translation", {{kyPendingWrites::Kind::TemporaryFolder, runningPart}}));

    // Empty cloud folders: of a killed generation, and of a running one.
    const QString emptyCloud = tests + "/randGap_A_B_g=0.1_a=0.01_n = 5";
    const QString heldCloud = tests + "/randGap_A_B_g=0.2_a=0.01_n = 5";
    ASSERT_TRUE(QDir().mkpath(emptyCloud) && QDir().mkpath(heldCloud));
    recordAsKilled(dir, "generation", kyPendingWrites::Kind::CloudFolder, emptyCloud);
    kyPendingWrites::Record liveGeneration;
    ASSERT_TRUE(liveGeneration.begin(dir, "generation", {{kyPendingWrites::Kind::CloudFolder, heldCloud}}));

    // Lone temporaries and a backup of killed whole-file writes; one being
    // written.
    const QString loneTemporary = tests + "/__verify_INFO.txt.kysave-111111111111";
    const QString loneBackup = tests + "/__verify_TABLE.txt.kysave-222222222222.old";
    ASSERT_TRUE(writeFile(loneTemporary, "x"));
    ASSERT_TRUE(writeFile(loneBackup, "x"));
    recordAsKilled(dir, "write", kyPendingWrites::Kind::Temporary, loneTemporary, "111111111111");
    recordAsKilled(dir, "write", kyPendingWrites::Kind::Temporary, loneBackup, "222222222222");
    const QString writing = tests + "/__verify_TABLE.txt.kysave-333333333333";
    ASSERT_TRUE(writeFile(writing, "x"));
    kyPendingWrites::Record liveWrite;
    ASSERT_TRUE(liveWrite.begin(dir, "write", {{kyPendingWrites::Kind::Temporary, writing}}, false, "333333333333"));

    // Not ours: what no write recorded (even of the program's names), a
    // hidden folder, what a link leads to, a record naming a file with
    // another token.
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(outside.path() + "/randGap_out"));
    ASSERT_TRUE(writeFile(outside.path() + "/y.kysave-444444444444", "x"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(dir + "/linked").constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + "/randGap_out").constData(),
                        QFile::encodeName(tests + "/randGap_linked").constData()),
              0);
    recordAsKilled(dir, "generation", kyPendingWrites::Kind::CloudFolder, tests + "/randGap_linked");
    recordAsKilled(dir, "write", kyPendingWrites::Kind::Temporary, dir + "/linked/y.kysave-444444444444",
                   "444444444444");
    ASSERT_TRUE(writeFile(tests + "/notes.kysave-12345", "x"));
    ASSERT_TRUE(writeFile(tests + "/x.kysave-555555555555.bak", "x"));
    ASSERT_TRUE(writeFile(tests + "/unrecorded.txt.kysave-777777777777", "x"));
    ASSERT_TRUE(writeFile(tests + "/other.txt.kysave-888888888888", "x"));
    recordAsKilled(dir, "write", kyPendingWrites::Kind::Temporary, tests + "/other.txt.kysave-888888888888",
                   "999999999999");
    ASSERT_TRUE(QDir().mkpath(dir + "/.hidden"));
    ASSERT_TRUE(writeFile(dir + "/.hidden/z.kysave-666666666666", "x"));

    const QStringList said{
        QStringLiteral("An interrupted save of %1 was completed (its files were all in place)").arg(first.folder),
        QStringLiteral("The temporary files of an interrupted save of %1 were removed (1 file)").arg(second.folder),
        QStringLiteral("The temporary folder %1 of an interrupted gap translation was removed").arg(killedPart),
        QStringLiteral("The empty cloud folder %1 of an interrupted generation was removed").arg(emptyCloud),
        QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(loneTemporary),
        QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(loneBackup),
    };
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open == 0 ? "first open" : "second open");
        ASSERT_TRUE(openProject(dir));
        const QString log = logText();
        for (const QString& line : said)
            EXPECT_EQ(log.count(line), 1) << line.toStdString() << "\n" << log.toStdString();
        // The link on the way of a recorded file is said once too.
        EXPECT_EQ(log.count("a folder on its path is a link or no folder"), 1) << log.toStdString();
    }

    // Finished: the clouds whole, no journal, temporary or backup left.
    EXPECT_EQ(folderBytes(first.folder), firstBytes);
    EXPECT_EQ(folderBytes(second.folder), secondBytes);
    EXPECT_FALSE(QFileInfo::exists(killedPart));
    EXPECT_FALSE(QFileInfo::exists(emptyCloud));
    EXPECT_FALSE(QFileInfo::exists(loneTemporary));
    EXPECT_FALSE(QFileInfo::exists(loneBackup));
    EXPECT_TRUE(QDir(tests).entryList({"*.kysave-" + t1 + "*", "*.kysave-" + t2 + "*"}, QDir::Files).isEmpty());
    // Left: what running processes hold, and what is not the program's.
    EXPECT_TRUE(QFileInfo::exists(liveJournal));
    EXPECT_TRUE(QFileInfo::exists(third.folder + "/testGap_1.bin.kysave-" + t3));
    EXPECT_TRUE(QFileInfo::exists(runningPart));
    EXPECT_TRUE(QFileInfo::exists(heldCloud));
    EXPECT_TRUE(QFileInfo::exists(writing));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/randGap_out"));
    EXPECT_TRUE(QFileInfo::exists(outside.path() + "/y.kysave-444444444444"));
    EXPECT_TRUE(QFileInfo(tests + "/randGap_linked").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(tests + "/notes.kysave-12345"));
    EXPECT_TRUE(QFileInfo::exists(tests + "/x.kysave-555555555555.bak"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/.hidden/z.kysave-666666666666"));
    EXPECT_TRUE(QFileInfo::exists(tests + "/unrecorded.txt.kysave-777777777777"));
    EXPECT_TRUE(QFileInfo::exists(tests + "/other.txt.kysave-888888888888"));
    // The running writes' records stay until they end; then the record
    // folder goes with them.
    EXPECT_TRUE(QFileInfo::exists(dir + "/" + kyPendingWrites::folderName()));
    liveSave.end();
    liveTranslation.end();
    liveGeneration.end();
    liveWrite.end();
    EXPECT_FALSE(QFileInfo::exists(dir + "/" + kyPendingWrites::folderName()));
}
