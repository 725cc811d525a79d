// A project folder prepared by someone else, run as a plain batch job
// ("-load=./proj.kvr" only): links planted where the program writes its own
// files (the projections of the coupling, the bulk-data trace, the solver's
// caches) must not carry a write outside the project, and a settings file
// that is a named pipe must not keep the program from starting.

#include "kyBatchTestSupport.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kybatchtest;

namespace {

// Every entry of the folder (not below it) with its bytes.
QMap<QString, QByteArray> entries(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden entries count, so a temporary file with a leading dot is noticed. Anything that is
    // not a regular file is recorded by name with "-"; a link to a file is read through.
    for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        out.insert(e.fileName(), e.isFile() ? readFile(e.filePath()) : QByteArray("-"));
    return out;
}

} // namespace

// Each planted link points to an existing file with known contents. After the run the outside
// folder must be unchanged, and each planted name must have become a regular file with contents of
// its own.
TEST(HostileProject, LinksToFilesOutsideAreReplacedNotWrittenThrough)
{
    QString dir;
    auto gen = generate(QStringLiteral("planted-links"), {QStringLiteral("--cfem")}, dir);
    ASSERT_TRUE(gen);
    const QString outside = kytest::freshDir(QStringLiteral("planted-links-outside"));
    const QStringList planted = {QStringLiteral("projections.dat"), QStringLiteral("cfem/Recognized_BDF.log"),
                                 QStringLiteral("calc_tmp/_curr_act_0_"), QStringLiteral("calc_tmp/_curr_resid_0_")};
    // The links below need their parent folder, which must exist before the program has had a
    // chance to create it.
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/calc_tmp")));
    for (const QString& name : planted) {
        // The name is flattened, "calc_tmp/_curr_act_0_" becoming "calc_tmp__curr_act_0_", because
        // entries() does not look into subfolders.
        const QString victim = outside + QLatin1Char('/') + QString(name).replace(QLatin1Char('/'), QLatin1Char('_'));
        writeFile(victim, "keep");
        ASSERT_TRUE(QFile::link(victim, dir + QLatin1Char('/') + name)) << name.toStdString();
    }
    const QMap<QString, QByteArray> before = entries(outside);
    writeFile(dir + QStringLiteral("/job.txt"), "-load=./proj.kvr\n");
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_EQ(entries(outside), before) << "a file outside the project was written";
    for (const QString& name : planted) {
        SCOPED_TRACE(name.toStdString());
        const QFileInfo written(dir + QLatin1Char('/') + name);
        // Needed beside isFile, which follows links and would be true for the untouched link as
        // well.
        EXPECT_FALSE(written.isSymLink()) << "the link was not replaced by the file";
        EXPECT_TRUE(written.isFile());
        EXPECT_NE(readFile(written.filePath()), QByteArray("keep"));
    }
}

TEST(HostileProject, ACacheFolderLeadingOutsideIsRefusedByName)
{
    QString dir;
    auto gen = generate(QStringLiteral("planted-folder"), {}, dir);
    ASSERT_TRUE(gen);
    const QString outside = kytest::freshDir(QStringLiteral("planted-folder-outside"));
    // A link cannot be made over an existing folder, so one left by the generator has to go first.
    QDir(dir + QStringLiteral("/calc_tmp")).removeRecursively();
    ASSERT_TRUE(QFile::link(outside, dir + QStringLiteral("/calc_tmp")));
    writeFile(dir + QStringLiteral("/job.txt"), "-load=./proj.kvr\n");
    const RunResult run = runKyln({QStringLiteral("-open=job.txt")}, dir);
    ASSERT_TRUE(run.finished);
    // The victim folder starts empty, so a single entry proves a write through the link. The exit
    // code is not checked here; the refusal is recognised by the folder's path and the word
    // "outside" on standard error.
    EXPECT_TRUE(entries(outside).isEmpty()) << "the caches went outside the project";
    EXPECT_TRUE(run.standardError.contains(dir + QStringLiteral("/calc_tmp"))
                && run.standardError.contains(QLatin1String("outside")))
        << run.standardError.toStdString();
}

TEST(HostileProject, ASettingsFileThatIsANamedPipeDoesNotHoldTheStart)
{
    QString dir;
    auto gen = generate(QStringLiteral("settings-pipe"), {}, dir);
    ASSERT_TRUE(gen);
    const QString config = kytest::freshDir(QStringLiteral("settings-pipe-config"));
    // QSettings looks for its file below XDG_CONFIG_HOME, which the run gets set to this fresh
    // folder; the user's own settings stay out of the test.
    const QString settings = config + QStringLiteral("/Velmar/kyln_PXT.conf");
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Velmar")));
    // With no writer on the pipe, a plain open for reading would block, and the run would end by
    // its time limit.
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    writeFile(dir + QStringLiteral("/job.txt"), "-load=./proj.kvr\n");
    const RunResult run =
        runKyln({QStringLiteral("-open=job.txt")}, dir, {{QStringLiteral("XDG_CONFIG_HOME"), config}}, 60000);
    ASSERT_TRUE(run.finished) << "the start waited for a writer of the settings pipe";
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    EXPECT_TRUE(run.standardError.contains(settings) && run.standardError.contains(QLatin1String("default settings")))
        << run.standardError.toStdString();
    struct stat st;
    // lstat looks at the entry itself without opening it, so the test cannot block on the pipe and
    // would not mistake a link for it.
    ASSERT_EQ(::lstat(QFile::encodeName(settings).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the settings pipe was replaced";
}
