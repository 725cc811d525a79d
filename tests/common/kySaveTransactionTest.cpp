// Saves of several files: all or none on a full disk and when a rename fails,
// the first failing file named, appends, and what the next open does with
// what a killed save left.

#include "kyFileSizeLimit.h"
#include "kyTestEnv.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    return kytest::readBytes(path);
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(kytest::writeBytes(path, bytes)) << path.toStdString();
}

// Every file below the folder, by its name relative to the folder.
QMap<QString, QByteArray> folderBytes(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        out.insert(name, readAll(dir + "/" + name));
    return out;
}

} // namespace

// Both ways of writing the temporaries: one at a time, each synced, and
// durable once (in parallel, the bytes made at the write, one sync).
class SaveTransactionModes : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(SaveTransaction, SaveTransactionModes, ::testing::Values(false, true));

TEST_P(SaveTransactionModes, AllOrNoneAndTheFirstFailingFileNamed)
{
    const bool once = GetParam();
    // The bytes of a file, given at once or made at the write.
    auto add = [once](kySaveTransaction& save, const QString& target, const QByteArray& bytes) {
        save.setDurableOnce(once);
        if (once)
            save.addFile(target, [bytes]() { return bytes; });
        else
            save.addFile(target, bytes);
    };
    const QString dir = kytest::freshDir(once ? "transaction-once" : "transaction");
    const QString owner = dir + "/proj.kvr";
    writePlain(dir + "/a.dat", "old a");
    writePlain(dir + "/b.dat", "old b");
    writePlain(owner, "old project");
    const auto before = folderBytes(dir);

    // A file size limit between the sizes: the first file over it fails.
    struct Case {
        const char* what;
        int sizes[4]; // a.dat, b.dat, c.dat (new), proj.kvr
        const char* failing;
    };
    const Case cases[] = {
        {"second file too large", {100, 9000, 100, 100}, "b.dat"},
        {"new file too large", {100, 100, 9000, 9000}, "c.dat"},
        {"last file too large", {100, 100, 100, 9000}, "proj.kvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kySaveTransaction save(owner);
        const char* names[] = {"a.dat", "b.dat", "c.dat", "proj.kvr"};
        for (int k = 0; k < 4; ++k)
            add(save, dir + "/" + names[k], QByteArray(c.sizes[k], 'n'));
        bool ok = true;
        {
            kyFileSizeLimit limit(4096);
            if (!limit.active())
                GTEST_SKIP() << "cannot lower the file size limit here";
            ok = save.commit();
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(QFileInfo(save.failedFile()).fileName(), QString(c.failing));
        EXPECT_TRUE(save.errorText().contains(c.failing)) << save.errorText().toStdString();
        // Every file as before, nothing beside them.
        EXPECT_EQ(folderBytes(dir), before);
    }

    // A target that is no regular file (a folder in its place): the save is
    // refused by its name before anything is written.
    ASSERT_TRUE(QDir().mkpath(dir + "/sub/c.dat"));
    {
        kySaveTransaction save(owner);
        add(save, dir + "/a.dat", "new a");
        add(save, dir + "/new.dat", "new file");
        add(save, dir + "/sub/c.dat", "in the way");
        add(save, owner, "new project");
        EXPECT_FALSE(save.commit());
        EXPECT_TRUE(save.failedFile().endsWith("sub/c.dat")) << save.failedFile().toStdString();
        EXPECT_TRUE(save.errorText().contains("it is a folder")) << save.errorText().toStdString();
    }
    EXPECT_EQ(folderBytes(dir), before);
    EXPECT_TRUE(QDir(dir + "/sub").entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_TRUE(QDir(dir + "/sub/c.dat").removeRecursively());

    // A target that cannot be replaced when the renames run (a folder put in
    // its place while the temporaries were written): the files renamed
    // before it get their old content back.
    {
        kySaveTransaction save(owner);
        add(save, dir + "/a.dat", "new a");
        add(save, dir + "/new.dat", "new file");
        save.addFile(dir + "/sub/c.dat", [&dir]() {
            EXPECT_TRUE(QDir().mkpath(dir + "/sub/c.dat"));
            return QByteArray("in the way");
        });
        add(save, owner, "new project");
        EXPECT_FALSE(save.commit());
        EXPECT_TRUE(save.failedFile().endsWith("sub/c.dat")) << save.failedFile().toStdString();
        EXPECT_TRUE(save.errorText().contains("it is a folder")) << save.errorText().toStdString();
    }
    EXPECT_EQ(folderBytes(dir), before);
    EXPECT_TRUE(QDir(dir + "/sub").entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The same files without obstacles: all replaced, the later of two
    // writes of one target kept, a copy and appends done, a file written
    // beforehand moved in.
    writePlain(dir + "/sub/written.part", "written before");
    {
        kySaveTransaction save(owner);
        save.addFile(dir + "/a.dat", "first");
        add(save, dir + "/a.dat", "new a");
        save.addCopy(dir + "/b.dat", dir + "/copy.dat");
        save.addAppend(dir + "/b.dat", " more");
        save.addAppend(dir + "/b.dat", " and more");
        save.addAppend(dir + "/log.txt", "created");
        save.addMove(dir + "/sub/written.part", dir + "/moved.dat");
        add(save, owner, "new project");
        EXPECT_TRUE(save.commit()) << save.errorText().toStdString();
    }
    QMap<QString, QByteArray> expected = {{"a.dat", "new a"},        {"b.dat", "old b more and more"},
                                          {"copy.dat", "old b"},     {"log.txt", "created"},
                                          {"moved.dat", "written before"}, {"proj.kvr", "new project"}};
    EXPECT_EQ(folderBytes(dir), expected);
    EXPECT_FALSE(QFileInfo::exists(dir + "/sub/written.part"));
}

// A save that was killed (its record and journal left): the next recovery
// finishes it when all its files were complete (the journal says committed)
// and otherwise removes its temporaries. It touches nothing else: other
// owners' journals, files of a similar name not listed, targets outside the
// owner's folder (said as refused), journals no save recorded.
TEST(SaveTransaction, RecoveryAfterAKill)
{
    const QString dir = kytest::freshDir("recover");
    const QString owner = dir + "/proj.kvr";
    const QString token = "0123456789ab";
    auto temporary = [&](const QString& name) { return kySafeFileWriter::temporaryName(dir + "/" + name, token); };
    // The record the killed save made before its journal.
    auto recorded = [&]() {
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(dir, "save", {{kyPendingWrites::Kind::Journal, kySaveTransaction::journalName(owner, token)}},
                            false, token));
        r.abandon();
    };
    auto journal = [&](const QStringList& targets, bool committed) {
        QByteArray text = "kyln save journal 1\n";
        for (const QString& t : targets)
            text += "target " + QFile::encodeName(t).toPercentEncoding("/") + "\n";
        text += "end " + QByteArray::number(targets.size()) + "\n";
        if (committed)
            text += "commit\n";
        writePlain(kySaveTransaction::journalName(owner, token), text);
        recorded();
    };
    const QString outside = kytest::freshDir("recover-outside") + "/victim.dat";

    // Not committed: the temporaries go, the targets stay.
    writePlain(dir + "/a.dat", "old a");
    writePlain(owner, "old project");
    writePlain(temporary("a.dat"), "new a");
    writePlain(temporary("proj.kvr"), "new pro");
    writePlain(dir + "/a.dat.kysave-ffffffffffff", "not listed");   // another save's name
    writePlain(dir + "/other.kvr.kysave-0123456789ab.journal", "kyln save journal 1\n");
    writePlain(outside, "outside");
    writePlain(kySafeFileWriter::temporaryName(outside, token), "outside temporary");
    journal({dir + "/a.dat", owner, outside}, false);
    QStringList lines = kySaveTransaction::recover(owner);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("removed")) << lines.first().toStdString();
    QMap<QString, QByteArray> expected = {{"a.dat", "old a"},
                                          {"proj.kvr", "old project"},
                                          {"a.dat.kysave-ffffffffffff", "not listed"},
                                          {"other.kvr.kysave-0123456789ab.journal", "kyln save journal 1\n"}};
    EXPECT_EQ(folderBytes(dir), expected);
    EXPECT_EQ(readAll(outside), QByteArray("outside"));
    EXPECT_EQ(readAll(kySafeFileWriter::temporaryName(outside, token)), QByteArray("outside temporary"));

    // Committed, killed after the first rename: the rest is renamed and the
    // kept previous file removed.
    writePlain(dir + "/a.dat", "new a");
    writePlain(kySafeFileWriter::temporaryName(dir + "/a.dat", token) + ".old", "old a");
    writePlain(temporary("proj.kvr"), "new project");
    writePlain(temporary("b.dat"), "new b");
    journal({"a.dat", dir + "/b.dat", owner}, true); // relative to the folder, or absolute
    lines = kySaveTransaction::recover(owner);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("completed")) << lines.first().toStdString();
    expected = {{"a.dat", "new a"},
                {"b.dat", "new b"},
                {"proj.kvr", "new project"},
                {"a.dat.kysave-ffffffffffff", "not listed"},
                {"other.kvr.kysave-0123456789ab.journal", "kyln save journal 1\n"}};
    EXPECT_EQ(folderBytes(dir), expected);
    // Nothing left to do.
    EXPECT_TRUE(kySaveTransaction::recover(owner).isEmpty());

    // Killed while the journal was written (nothing else written yet): an
    // empty or cut journal goes; a file of that name holding something
    // else is not ours and stays.
    const QString other = kySaveTransaction::journalName(owner, "ba9876543210");
    for (const QByteArray& cut : {QByteArray(), QByteArray("kyln save jou")}) {
        writePlain(kySaveTransaction::journalName(owner, token), cut);
        writePlain(other, "someone's notes");
        recorded();
        lines = kySaveTransaction::recover(owner);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(kySaveTransaction::journalName(owner, token)));
        EXPECT_EQ(readAll(other), QByteArray("someone's notes"));
    }
    QFile::remove(other);

    // A named pipe or a device in a journal's place is none of ours: the
    // recovery neither waits for it nor reads it, and leaves it.
    const QString pipe = kySaveTransaction::journalName(owner, token);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", other));
    recorded();
    lines = kySaveTransaction::recover(owner);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains("was left: it is a named pipe, not a regular file"))
        << lines.first().toStdString();
    EXPECT_TRUE(QFileInfo(pipe).exists() && QFileInfo(other).isSymLink());
    // A journal that no save recorded is not looked for.
    ::unlink(QFile::encodeName(pipe).constData());
    journal({dir + "/a.dat"}, true);
    writePlain(temporary("a.dat"), "unrecorded");
    ASSERT_EQ(kySaveTransaction::recover(owner).size(), 1);
    writePlain(kySaveTransaction::journalName(owner, token), "kyln save journal 1\ntarget a.dat\nend 1\ncommit\n");
    writePlain(temporary("a.dat"), "unrecorded");
    EXPECT_TRUE(kySaveTransaction::recover(owner).isEmpty());
    EXPECT_EQ(readAll(temporary("a.dat")), QByteArray("unrecorded"));
}

// Saves killed at random moments: after the recovery every target holds
// either all old or all new content, and no file of the save is left.
TEST(SaveTransaction, KilledSavesLeaveOneWholeSet)
{
    const QString dir = kytest::freshDir("killed");
    const QString owner = dir + "/proj.kvr";
    const QStringList names = {"a.dat", "b.dat", "c.dat", "proj.kvr"};
    auto saveAll = [&](const QByteArray& tag) {
        kySaveTransaction save(owner);
        for (const QString& n : names)
            save.addFile(dir + "/" + n, tag + QByteArray(400000, 'x'));
        return save.commit();
    };
    // How long a whole save takes here: the kills are spread over it.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(saveAll("first"));
    const qint64 saveMicroseconds = std::max<qint64>(1000, timer.nsecsElapsed() / 1000);
    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QByteArray oldTag = "old" + QByteArray::number(round);
        const QByteArray newTag = "new" + QByteArray::number(round);
        for (const QString& n : names)
            writePlain(dir + "/" + n, oldTag);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(saveAll(newTag) ? 0 : 1);
        usleep(useconds_t(saveMicroseconds * round / (rounds - 5)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        kySaveTransaction::recover(owner);
        const auto files = folderBytes(dir);
        EXPECT_EQ(files.keys(), names) << "left: " << files.keys().join(' ').toStdString();
        int fresh = 0;
        for (const QString& n : names)
            fresh += files.value(n).startsWith(newTag) ? 1 : 0;
        EXPECT_TRUE(fresh == 0 || fresh == names.size()) << fresh << " of " << names.size() << " new";
    }
}

// In a folder with the sticky bit (/tmp) only a file's owner may replace
// it: a save of another user's file there is refused, naming it, and leaves
// nothing behind, whether the file is there before the save or takes a
// target's place after the save's first look at its targets. Above all no
// second name of the other user's file is left,
// which this user could not remove. Mode bits and the sticky bit do not stop
// root, so the test acts as the user nobody for the saves (seteuid); it is
// skipped where it does not run as root.
TEST(SaveTransaction, AnotherUsersFileInAStickyFolderIsRefusedAndNothingIsLeft)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make another user's file and act as another user";
    const uid_t nobody = 65534;
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/kyln-sticky-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    const QString sticky = base.path() + QStringLiteral("/sticky");
    const QString spare = base.path() + QStringLiteral("/spare"); // root's file waits here, to be moved in
    for (const QString& folder : {sticky, spare})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(sticky).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(spare).constData(), 0777), 0);
    auto rootsFile = [](const QString& path) {
        writePlain(path, "root's");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    };
    // Acts as nobody while it lives.
    struct AsNobody {
        bool ok;
        explicit AsNobody(uid_t uid) : ok(::setegid(uid) == 0 && ::seteuid(uid) == 0) {}
        ~AsNobody()
        {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    };
    struct Case {
        const char* name;
        bool movedInAfterTheCheck; // b.dat comes while the save runs
    };
    for (const Case c : {Case{"there before the save", false}, Case{"put in its place while the save runs", true}}) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(sticky).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(sticky + QLatin1Char('/') + name);
        const QString target = sticky + QStringLiteral("/b.dat");
        rootsFile(c.movedInAfterTheCheck ? spare + QStringLiteral("/b.dat") : target);
        if (c.movedInAfterTheCheck) {
            kyPendingWrites::setTestHook([&](const QString& stage, const QString&) {
                if (stage == QLatin1String("lock")) {
                    EXPECT_EQ(std::rename(QFile::encodeName(spare + QStringLiteral("/b.dat")).constData(),
                                          QFile::encodeName(target).constData()),
                              0);
                }
            });
        }
        bool committed = true;
        QString error;
        {
            AsNobody as(nobody);
            ASSERT_TRUE(as.ok);
            kySaveTransaction save(sticky + QStringLiteral("/owner.kvr"));
            save.addFile(sticky + QStringLiteral("/a.dat"), "new a");
            save.addAppend(target, "new b");
            save.addFile(sticky + QStringLiteral("/c.dat"), "new c");
            committed = save.commit();
            error = save.errorText();
        }
        kyPendingWrites::setTestHook(nullptr);
        EXPECT_FALSE(committed);
        EXPECT_TRUE(error.contains(target) && error.contains(QLatin1String("it belongs to another user (root, uid 0)"))
                    && error.contains(QLatin1String("only its owner may replace it")))
            << error.toStdString();
        EXPECT_EQ(QDir(sticky).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList({QStringLiteral("b.dat")}));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, uid_t(0));
        EXPECT_EQ(st.st_nlink, nlink_t(1));
        EXPECT_EQ(readAll(target), QByteArray("root's"));
    }
}
