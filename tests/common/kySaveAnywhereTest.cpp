// Saves wherever they write: a save killed in a folder outside the open
// project's is finished by the next open of the project and by the next save
// into that folder; what a recovery leaves of a save's temporaries goes; and
// the temporaries of names as long as a file name may be fit beside them.

#include "kyTestEnv.h"
#include "kyTestFiles.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <tuple>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kytest::writePlain;
using kytest::encoded;

QByteArray readAll(const QString& path)
{
    return kytest::readBytes(path);
}

// The open project's root for the writes of a test, none afterwards.
struct HomeFor {
    explicit HomeFor(const QString& root) { kyPendingWrites::setHome(root); }
    ~HomeFor() { kyPendingWrites::setHome(QString()); }
};

// What the session log gained since the mark was taken.
struct LogMark {
    qint64 size = QFileInfo(sessionLog.getFilePath()).size();
    QString since() const
    {
        return QString::fromLatin1(readAll(sessionLog.getFilePath()).mid(int(size)));
    }
};

} // namespace

// A save of three tables outside the project's folder (out/ beside p/),
// killed after the first of its three renames, as it leaves its files: the
// record in out/ names the project's root, and the project's record folder
// holds a note of out/. The next open of the project (its clean) finishes
// it; so does the next save into out/, before it appends, which removes the
// note too. Each says what it did, and nothing is left in either folder.
TEST(SaveOutside, AKilledSaveIsFinishedByTheNextOpenAndByTheNextSaveThere)
{
    const QString dir = kytest::freshDir("save-outside");
    const QString project = dir + "/p";
    const QString out = dir + "/out";
    ASSERT_TRUE(QDir().mkpath(project) && QDir().mkpath(out));
    const QStringList names = {"t.txt", "t_g.dat", "t_n.dat"};
    // Killed while the project of home was open.
    auto killedAfterTheFirstRename = [&](const QString& home, const QString& token) {
        const HomeFor open(home);
        const QString owner = out + "/t.txt";
        writePlain(owner, "old t|new t");
        writePlain(kySafeFileWriter::temporaryName(owner, token) + ".old", "old t");
        for (const QString n : {"t_g.dat", "t_n.dat"}) {
            writePlain(out + "/" + n, "old " + n.left(3).toLatin1());
            writePlain(kySafeFileWriter::temporaryName(out + "/" + n, token),
                       "old " + n.left(3).toLatin1() + "|new " + n.left(3).toLatin1());
        }
        const QString journal = kySaveTransaction::journalName(owner, token);
        writePlain(journal, "kyln save journal 1\ntarget t.txt\ntarget t_g.dat\ntarget t_n.dat\nend 3\ncommit\n");
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(out, "save", {{kyPendingWrites::Kind::Journal, journal}}, true, token));
        r.abandon();
        // The note in the project's record folder, and the record's way back.
        EXPECT_EQ(readAll(home + "/.kyln-pending/w-" + token),
                  "kyln pending write 1\nwhat save\nelsewhere " + encoded(out).toPercentEncoding("/") + "\nend\n");
        EXPECT_TRUE(readAll(out + "/.kyln-pending/w-" + token).contains("\nhome " + encoded(home).toPercentEncoding("/") + "\n"));
    };
    const QMap<QString, QByteArray> completed = {
        {"t.txt", "old t|new t"}, {"t_g.dat", "old t_g|new t_g"}, {"t_n.dat", "old t_n|new t_n"}};

    // The next open of the project.
    killedAfterTheFirstRename(project, "aaaaaaaaaaa1");
    const QStringList lines = kyPendingWrites::clean(project);
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("An interrupted save of %1/t.txt was completed (replaced: ")
                                             .arg(out)))
        << lines.first().toStdString();
    for (const QString& n : names)
        EXPECT_EQ(readAll(out + "/" + n), completed.value(n)) << n.toStdString();
    EXPECT_EQ(kytest::entriesBelow(out), names);
    EXPECT_EQ(kytest::entriesBelow(project), QStringList());
    EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());

    // The next save into out/, with another project open (or none): the
    // killed one is finished first, the append comes after its rows, and the
    // note in the project's folder goes.
    killedAfterTheFirstRename(project, "aaaaaaaaaaa2");
    const LogMark mark;
    {
        const HomeFor other(dir + "/other-project");
        kySaveTransaction save(out + "/t.txt");
        for (const QString& n : names)
            save.addAppend(out + "/" + n, "|more");
        ASSERT_TRUE(save.commit()) << save.errorText().toStdString();
    }
    for (const QString& n : names)
        EXPECT_EQ(readAll(out + "/" + n), completed.value(n) + "|more") << n.toStdString();
    EXPECT_EQ(kytest::entriesBelow(out), names);
    EXPECT_EQ(kytest::entriesBelow(project), QStringList());
    EXPECT_TRUE(mark.since().contains(QStringLiteral("An interrupted save of %1/t.txt was completed").arg(out)))
        << mark.since().toStdString();

    // A write that runs holds its note; a write that ends leaves none.
    {
        const HomeFor running(project);
        kySafeFileWriter w(out + "/single.txt");
        ASSERT_TRUE(w.open());
        EXPECT_EQ(QDir(project + "/.kyln-pending").entryList(QDir::Files).size(), 1);
        EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(w.temporaryName()));
        ASSERT_TRUE(w.write("s") && w.commit());
    }
    EXPECT_EQ(kytest::entriesBelow(project), QStringList());
    EXPECT_EQ(kytest::entriesBelow(out), (QStringList{"single.txt", "t.txt", "t_g.dat", "t_n.dat"}));

    // Two roots that note each other: each clean follows one note, none goes
    // round in a circle, and both are left empty.
    const QString second = dir + "/second";
    ASSERT_TRUE(QDir().mkpath(second));
    for (const auto& [from, to, token] :
         {std::tuple<QString, QString, QString>{project, second, "aaaaaaaaaaa3"}, {second, project, "aaaaaaaaaaa4"}}) {
        const HomeFor open(from);
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(to, "save", {}, false, token));
        r.abandon();
    }
    EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
    EXPECT_EQ(kytest::entriesBelow(project), QStringList());
    EXPECT_EQ(kytest::entriesBelow(second), QStringList());
    // A note of a folder that is gone goes without a word.
    {
        const HomeFor open(project);
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(second, "save", {}, false, "aaaaaaaaaaa5"));
        r.abandon();
    }
    ASSERT_TRUE(QDir(second).removeRecursively());
    EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
    EXPECT_EQ(kytest::entriesBelow(project), QStringList());
}

// What a recovery does not put in place goes with the journal: the
// temporary of a target that became a link to a folder, a link put at a
// temporary's name. The previous content of a file that could not be put
// back stays, named; what cannot be removed (a folder at a temporary's name)
// is said. Each once: the next clean says nothing and finds nothing.
TEST(SaveOutside, NoTemporaryOfARecoveredSaveIsLeftUnsaid)
{
    const QString token = QStringLiteral("bbbbbbbbbbbb");
    struct Case {
        const char* name;
        bool committed;
        enum { TargetLinkToFolder, TemporaryALink, TemporaryAFolder } obstacle;
        QStringList said;
        QStringList left; // the entries of sub/ afterwards
    };
    const QList<Case> cases = {
        {"committed, the target a link to a folder", true, Case::TargetLinkToFolder,
         {"was not completed: 1 file refused: ", "d.txt (it leads to a folder)", "1 temporary file removed"},
         {"d.txt", "e.txt"}},
        {"committed, a link at the temporary's name", true, Case::TemporaryALink,
         {"was not completed: 1 file refused: ", "d.txt (its temporary is a link)", "1 temporary file removed"},
         {"d.txt", "e.txt"}},
        {"undone, a folder at the temporary's name", false, Case::TemporaryAFolder,
         {"The temporary files of an interrupted save of ", "were removed (0 files); the previous files were put back: ",
          "; not removed: ", "d.txt.kysave-bbbbbbbbbbbb (it is a folder)"},
         {"d.txt", "d.txt.kysave-bbbbbbbbbbbb", "e.txt"}},
        {"undone, the target a link to a folder", false, Case::TargetLinkToFolder,
         {"was not undone: 1 file refused: ", "d.txt (it leads to a folder)",
          "the previous content of what could not be put back is kept: ",
          "d.txt as ", "d.txt.kysave-bbbbbbbbbbbb.old"},
         {"d.txt", "d.txt.kysave-bbbbbbbbbbbb.old", "e.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir("recovered-leftovers");
        const QString project = dir + "/proj";
        const QString sub = project + "/sub";
        ASSERT_TRUE(QDir().mkpath(dir + "/elsewhere"));
        const QString d = sub + "/d.txt";
        const QString temporary = kySafeFileWriter::temporaryName(d, token);
        writePlain(sub + "/e.txt", "new e");
        if (c.committed) {
            writePlain(d, "old d");
            writePlain(temporary, "new d");
        } else {
            writePlain(d, "new d");
            writePlain(temporary + ".old", "old d");
            writePlain(kySafeFileWriter::temporaryName(sub + "/e.txt", token) + ".old", "old e");
            if (c.obstacle == Case::TemporaryAFolder)
                ASSERT_TRUE(QDir().mkpath(temporary));
        }
        if (c.obstacle == Case::TargetLinkToFolder) {
            QFile::remove(d);
            ASSERT_EQ(::symlink(encoded(dir + "/elsewhere").constData(), encoded(d).constData()), 0);
        }
        if (c.obstacle == Case::TemporaryALink) {
            ASSERT_TRUE(QFile::remove(temporary));
            ASSERT_EQ(::symlink(encoded(dir + "/elsewhere").constData(), encoded(temporary).constData()), 0);
        }
        const QString journal = sub + "/d.txt.kysave-" + token + ".journal";
        writePlain(journal,
                   QByteArray("kyln save journal 1\ntarget d.txt\ntarget e.txt\nend 2\n") + (c.committed ? "commit\n" : ""));
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(project, "save", {{kyPendingWrites::Kind::Journal, journal}}, false, token));
        r.abandon();

        const QStringList lines = kyPendingWrites::clean(project);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        for (const QString& s : c.said)
            EXPECT_TRUE(lines.first().contains(s)) << s.toStdString() << " not in: " << lines.first().toStdString();
        EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System), c.left);
        EXPECT_EQ(readAll(sub + "/e.txt"), c.committed ? "new e" : "old e");
        if (c.obstacle != Case::TargetLinkToFolder)
            EXPECT_EQ(readAll(d), "old d");
        EXPECT_TRUE(QDir(dir + "/elsewhere").isEmpty());
        EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
    }

    // A whole-file write's temporary: a link at its name goes (by its own
    // name: what it leads to stays); a folder stays and is said once.
    const QString dir = kytest::freshDir("lone-leftovers");
    writePlain(dir + "/victim.txt", "the victim's");
    ASSERT_EQ(::symlink(encoded(dir + "/victim.txt").constData(),
                        encoded(dir + "/a.txt.kysave-dddddddddddd").constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(dir + "/b.txt.kysave-eeeeeeeeeeee"));
    for (const auto& [name, tok] : {std::pair<QString, QString>{"a.txt", "dddddddddddd"}, {"b.txt", "eeeeeeeeeeee"}}) {
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(dir, "write", {{kyPendingWrites::Kind::Temporary, dir + "/" + name + ".kysave-" + tok}},
                            false, tok));
        r.abandon();
    }
    const QStringList lines = kyPendingWrites::clean(dir);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("The temporary file %1/a.txt.kysave-dddddddddddd of an interrupted write was "
                                          "removed")
                               .arg(dir),
                           QStringLiteral("The temporary file %1/b.txt.kysave-eeeeeeeeeeee of an interrupted write was "
                                          "left: it is a folder")
                               .arg(dir)}));
    EXPECT_EQ(readAll(dir + "/victim.txt"), "the victim's");
    EXPECT_TRUE(kyPendingWrites::clean(dir).isEmpty());
    EXPECT_EQ(kytest::entriesBelow(dir), (QStringList{"b.txt.kysave-eeeeeeeeeeee", "victim.txt"}));
}

// Names as long as a file name may be (255 bytes, also of characters of two
// bytes) save, with temporaries and a journal that fit beside them and stay
// apart for two long names that start alike; a killed save of such names is
// completed by the next recovery, which names its owner. A name longer than
// that is refused before anything is written.
TEST(SaveOutside, NamesAsLongAsAFileNameMayBeSave)
{
    const QString dir = kytest::freshDir("long-names");
    const QString twoByte = QString(127, QChar(0xe4)) + "x"; // 255 bytes in UTF-8
    const QStringList names = {QString(250, 'a'), QString(255, 'b'), twoByte, QString(240, 'c') + "_allGaps.dat",
                               QString(240, 'c') + "_allNodes.da"};
    for (const QString& n : names)
        ASSERT_LE(encoded(n).size(), 255);
    QSet<QString> temporaries;
    for (const QString& n : names) {
        const QString t = kySafeFileWriter::temporaryName(dir + "/" + n, "0123456789ab");
        for (const QString& made : {t, t + ".old", t + ".journal"})
            EXPECT_LE(encoded(QFileInfo(made).fileName()).size(), 255) << made.toStdString();
        EXPECT_TRUE(t.startsWith(dir + "/")) << t.toStdString();
        temporaries.insert(t);
    }
    EXPECT_EQ(temporaries.size(), names.size());
    // Short names keep theirs as they were.
    EXPECT_EQ(kySafeFileWriter::temporaryName(dir + "/t.txt", "0123456789ab"), dir + "/t.txt.kysave-0123456789ab");

    // Saved twice: made, then replaced and appended to.
    for (int round = 0; round < 2; ++round) {
        kySaveTransaction save(dir + "/" + names.at(1));
        for (const QString& n : names)
            save.addAppend(dir + "/" + n, n.right(3).toUtf8());
        ASSERT_TRUE(save.commit()) << save.errorText().toStdString();
    }
    ASSERT_TRUE(kySafeFileWriter::writeFile(dir + "/" + names.at(0), "whole"));
    for (const QString& n : names.mid(1))
        EXPECT_EQ(readAll(dir + "/" + n), n.right(3).toUtf8() + n.right(3).toUtf8());
    EXPECT_EQ(readAll(dir + "/" + names.at(0)), "whole");
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(kytest::entriesBelow(dir), sorted);

    // Killed after its journal was marked committed.
    const QString token = QStringLiteral("abcdefabcdef");
    const QString owner = dir + "/" + names.at(1);
    QByteArray journal = "kyln save journal 1\n";
    for (const QString& n : names) {
        writePlain(kySafeFileWriter::temporaryName(dir + "/" + n, token), "new");
        journal += "target " + encoded(n).toPercentEncoding("/") + "\n";
    }
    journal += "end 5\ncommit\n";
    writePlain(kySaveTransaction::journalName(owner, token), journal);
    {
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(dir, "save", {{kyPendingWrites::Kind::Journal, kySaveTransaction::journalName(owner, token)}},
                            false, token));
        r.abandon();
    }
    const QStringList lines = kySaveTransaction::recover(owner);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith("An interrupted save of " + owner + " was completed (replaced: "))
        << lines.first().toStdString();
    for (const QString& n : names)
        EXPECT_EQ(readAll(dir + "/" + n), "new");
    EXPECT_EQ(kytest::entriesBelow(dir), sorted);

    // One byte more than a name may have.
    kySaveTransaction save(owner);
    save.addFile(owner, "x");
    save.addFile(dir + "/" + QString(256, 'z'), "x");
    EXPECT_FALSE(save.commit());
    EXPECT_EQ(save.errorText(),
              QStringLiteral("Cannot write the file %1/%2: its name is 256 bytes long, and a file name may have at most "
                             "255 bytes")
                  .arg(dir, QString(256, 'z')));
    EXPECT_EQ(readAll(owner), "new");
    EXPECT_EQ(kytest::entriesBelow(dir), sorted);
}

// One place for the record of a save, whichever project is open: a save of
// tables into a subfolder of the project p (and one into p's own folder),
// killed after its first rename while p was open, is found by the next save
// there while another project q is open, which completes it before it
// appends, so that the tables stay at one count; the note in p's record
// folder goes with it and p's next open finds nothing left. Killed again
// the same way, the next open of p completes it (following its note), and
// the next save there finds nothing.
TEST(SaveAnywhere, ASaveIntoAnyFolderIsFoundByEveryLaterWriterThere)
{
    for (const QString& below : {QStringLiteral("/sub"), QString()}) {
        SCOPED_TRACE(below.isEmpty() ? "p's own folder" : "a subfolder of p");
        const QString dir = kytest::freshDir("save-subfolder");
        const QString p = dir + "/p", q = dir + "/q";
        ASSERT_TRUE(QDir().mkpath(p + below) && QDir().mkpath(q));
        kytest::InterruptedSave s;
        s.folder = p + below;
        s.names = QStringList{"tbl.txt", "tbl_allGaps.dat", "tbl_allNodes.dat"};
        auto killedWhilePIsOpen = [&]() {
            const HomeFor open(p);
            s.make(true, 1);
            // The record lies in the tables' folder, noted in p's.
            EXPECT_TRUE(readAll(s.folder + "/.kyln-pending/w-" + s.token).contains("\njournal "));
            if (!below.isEmpty())
                EXPECT_TRUE(readAll(p + "/.kyln-pending/w-" + s.token).contains("\nelsewhere "));
        };
        killedWhilePIsOpen();
        const LogMark mark;
        {
            const HomeFor other(q);
            kySaveTransaction save(s.target(0));
            for (int i = 0; i < 3; ++i)
                save.addAppend(s.target(i), "|q's");
            ASSERT_TRUE(save.commit()) << save.errorText().toStdString();
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readAll(s.target(i)), s.newContent(i) + "|q's") << s.target(i).toStdString();
        EXPECT_TRUE(mark.since().contains(QStringLiteral("An interrupted save of %1 was completed (replaced: ")
                                              .arg(s.target(0))))
            << mark.since().toStdString();
        EXPECT_FALSE(QFileInfo::exists(p + "/.kyln-pending"));
        EXPECT_FALSE(QFileInfo::exists(s.folder + "/.kyln-pending"));
        EXPECT_TRUE(kyPendingWrites::clean(p).isEmpty());

        // The next open of p.
        s.token = "abcabcabcab2";
        killedWhilePIsOpen();
        const QStringList lines = kyPendingWrites::clean(p);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(QStringLiteral("An interrupted save of %1 was completed (replaced: ")
                                                 .arg(s.target(0))))
            << lines.first().toStdString();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(readAll(s.target(i)), s.newContent(i)) << s.target(i).toStdString();
        EXPECT_TRUE(kyPendingWrites::clean(s.folder).isEmpty());
        QStringList expected = s.names;
        if (!below.isEmpty())
            expected = QStringList{"sub", "sub/tbl.txt", "sub/tbl_allGaps.dat", "sub/tbl_allNodes.dat"};
        EXPECT_EQ(kytest::entriesBelow(p), expected);
    }
}

// A save whose files lie in several folders (a project's companions in a
// subfolder) notes itself in each, and in the open project's folder: the
// next write into any of them finds it, and every note goes with it.
TEST(SaveAnywhere, ASaveNotesItselfInEveryFolderItWritesIn)
{
    const QString dir = kytest::freshDir("save-notes");
    const QString p = dir + "/p", q = dir + "/q";
    ASSERT_TRUE(QDir().mkpath(p + "/meshes") && QDir().mkpath(q));
    const QString token = QStringLiteral("dddddddddddd");
    const QString journal = kySaveTransaction::journalName(p + "/proj.kvr", token);
    writePlain(p + "/proj.kvr", "old project");
    writePlain(p + "/meshes/part.stl", "old mesh");
    writePlain(kySafeFileWriter::temporaryName(p + "/proj.kvr", token), "new project");
    writePlain(kySafeFileWriter::temporaryName(p + "/meshes/part.stl", token), "new mesh");
    writePlain(journal, "kyln save journal 1\ntarget proj.kvr\nwas " + kyPendingWrites::identityOf(p + "/proj.kvr")
                            + "\ntarget meshes/part.stl\nwas " + kyPendingWrites::identityOf(p + "/meshes/part.stl")
                            + "\nend 2\n");
    {
        const HomeFor open(q);
        kyPendingWrites::Record r;
        ASSERT_TRUE(r.begin(p, "save", {{kyPendingWrites::Kind::Journal, journal}}, false, token,
                            {p, p + "/meshes"}));
        r.abandon();
    }
    for (const QString& noted : {p + "/meshes", q})
        EXPECT_EQ(readAll(noted + "/.kyln-pending/w-" + token),
                  "kyln pending write 1\nwhat save\nelsewhere " + encoded(p).toPercentEncoding("/") + "\nend\n");
    EXPECT_FALSE(readAll(p + "/.kyln-pending/w-" + token).contains("elsewhere"));
    // A whole-file write into meshes/ cleans that folder first.
    ASSERT_TRUE(kySafeFileWriter::writeFile(p + "/meshes/other.stl", "other"));
    EXPECT_EQ(readAll(p + "/proj.kvr"), "old project");
    EXPECT_EQ(readAll(p + "/meshes/part.stl"), "old mesh");
    EXPECT_EQ(kytest::entriesBelow(p),
              (QStringList{"meshes", "meshes/other.stl", "meshes/part.stl", "proj.kvr"}));
    EXPECT_EQ(kytest::entriesBelow(q), QStringList());
}

namespace {

// The uid of another user to give folders to, or -1 where the test cannot
// (not root).
int otherUid()
{
    return ::geteuid() == 0 ? 65534 : -1;
}

// Every file below the folder with its bytes (links by where they lead).
QMap<QString, QByteArray> contentBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : kytest::entriesBelow(folder)) {
        const QFileInfo info(folder + "/" + name);
        out.insert(name, info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                                          : info.isDir() ? QByteArray("folder") : readAll(folder + "/" + name));
    }
    return out;
}

} // namespace

// A project received from elsewhere whose record folder holds notes that
// name other folders: a note is followed only to a real folder of this user
// (no link on the way), and there only the record of the note's own write
// is acted on, and only where that record names this project as its home.
// A note naming a link to a folder outside, a path through such a link, an
// outside folder holding another project's killed save, and another user's
// folder are left and said, once; what those folders hold is untouched. A
// note of this project's own killed save in a folder beside it is followed
// and the save completed.
TEST(SaveAnywhere, ANoteIsFollowedOnlyToARealFolderOfThisUserAndOnlyForItsOwnWrites)
{
    const QString dir = kytest::freshDir("received-notes");
    const QString p = dir + "/p", q = dir + "/q";
    ASSERT_TRUE(QDir().mkpath(p) && QDir().mkpath(q));
    // Killed saves of another project q, and one of p's own, each in a
    // folder of its own beside p.
    auto killedSave = [&](const QString& folder, const QString& home, const QString& token) {
        kytest::InterruptedSave s;
        s.folder = folder;
        s.names = QStringList{"tbl.txt", "tbl_allGaps.dat", "tbl_allNodes.dat"};
        s.token = token;
        const HomeFor open(home);
        s.make(true, 1);
        return s;
    };
    const kytest::InterruptedSave linked = killedSave(dir + "/linked", q, "eeeeeeeeeee1");
    const kytest::InterruptedSave throughLink = killedSave(dir + "/linked/sub", q, "eeeeeeeeeee2");
    const kytest::InterruptedSave others = killedSave(dir + "/others", q, "eeeeeeeeeee3");
    const kytest::InterruptedSave own = killedSave(dir + "/own", p, "eeeeeeeeeee4");
    kytest::InterruptedSave foreignUser;
    if (otherUid() >= 0)
        foreignUser = killedSave(dir + "/nobodys", p, "eeeeeeeeeee5");
    ASSERT_EQ(::symlink(encoded(dir + "/linked").constData(), encoded(p + "/olink").constData()), 0);
    // The notes p received, each as a write leaves it.
    auto note = [&](const QString& folder, const QString& token) {
        writePlain(p + "/.kyln-pending/w-" + token, "kyln pending write 1\nwhat save\nelsewhere "
                                                        + encoded(folder).toPercentEncoding("/") + "\nend\n");
    };
    note(p + "/olink", "eeeeeeeeeee1");
    note(p + "/olink/sub", "eeeeeeeeeee2");
    note(dir + "/others", "eeeeeeeeeee3");
    // p's own note of its save in own/ is there already (made with it).
    ASSERT_TRUE(QFileInfo::exists(p + "/.kyln-pending/w-eeeeeeeeeee4"));
    if (otherUid() >= 0) {
        ASSERT_EQ(::chown(encoded(foreignUser.folder).constData(), uid_t(otherUid()), gid_t(otherUid())), 0);
        ASSERT_TRUE(QFileInfo::exists(p + "/.kyln-pending/w-eeeeeeeeeee5"));
    }
    const QMap<QString, QByteArray> before = contentBelow(dir + "/linked");
    const QMap<QString, QByteArray> othersBefore = contentBelow(others.folder);
    const QMap<QString, QByteArray> nobodysBefore =
        otherUid() >= 0 ? contentBelow(foreignUser.folder) : QMap<QString, QByteArray>();

    const QStringList lines = kyPendingWrites::clean(p);
    const QString all = lines.join('\n');
    // p's own save is completed.
    EXPECT_EQ(own.newOnes(), 3);
    EXPECT_TRUE(all.contains(QStringLiteral("An interrupted save of %1 was completed").arg(own.target(0))))
        << all.toStdString();
    EXPECT_EQ(kytest::entriesBelow(own.folder), (QStringList{"tbl.txt", "tbl_allGaps.dat", "tbl_allNodes.dat"}));
    // Nothing else was acted on.
    EXPECT_EQ(contentBelow(dir + "/linked"), before);
    EXPECT_EQ(contentBelow(others.folder), othersBefore);
    EXPECT_EQ(linked.newOnes(), 1);
    EXPECT_EQ(throughLink.newOnes(), 1);
    EXPECT_EQ(others.newOnes(), 1);
    for (const QString& said :
         {QStringLiteral("The note %1/.kyln-pending/w-eeeeeeeeeee1 of a write into %1/olink was not followed: a link "
                         "is on its way")
              .arg(p),
          QStringLiteral("The note %1/.kyln-pending/w-eeeeeeeeeee2 of a write into %1/olink/sub was not followed: a "
                         "link is on its way")
              .arg(p),
          QStringLiteral("The record %1/.kyln-pending/w-eeeeeeeeeee3 is no write of the project in %2; left alone")
              .arg(others.folder, p)})
        EXPECT_TRUE(all.contains(said)) << said.toStdString() << " not in:\n" << all.toStdString();
    if (otherUid() >= 0) {
        EXPECT_EQ(contentBelow(foreignUser.folder), nobodysBefore);
        EXPECT_EQ(foreignUser.newOnes(), 1);
        EXPECT_TRUE(all.contains(QStringLiteral("of a write into %1 was not followed: it is another user's folder")
                                     .arg(foreignUser.folder)))
            << all.toStdString();
    }
    // Said once: the next open says nothing more, and the notes left stay
    // for the user to look at.
    EXPECT_TRUE(kyPendingWrites::clean(p).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(p + "/.kyln-pending/w-eeeeeeeeeee1"));
    EXPECT_FALSE(QFileInfo::exists(p + "/.kyln-pending/w-eeeeeeeeeee4"));
    // The other project's saves are finished by its own next writes there.
    for (const kytest::InterruptedSave* s : {&linked, &others}) {
        const HomeFor open(q);
        kyPendingWrites::cleanBeforeWrite(s->folder);
        EXPECT_EQ(s->newOnes(), 3) << s->folder.toStdString();
    }
}

// A record that a write of another process holds (that write runs) is left
// alone by the next write's clean, and the session log says so, once: no
// record is passed over without a word. Once that write has ended, what it
// left goes.
TEST(SaveAnywhere, ARecordHeldByAWriteOfAnotherProcessIsLeftAndSaid)
{
    const QString dir = kytest::freshDir("held-record");
    const QString token = QStringLiteral("ffffffffffff");
    const QString temporary = dir + "/r.txt.kysave-" + token;
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        kyPendingWrites::Record r;
        const bool begun = r.begin(dir, "write", {{kyPendingWrites::Kind::Temporary, temporary}}, false, token);
        QFile f(temporary);
        const bool made = f.open(QIODevice::WriteOnly) && f.write("half") == 4;
        f.close();
        ::write(ready[1], begun && made ? "r" : "x", 1);
        char c;
        ::read(go[0], &c, 1);
        // Killed: the record stays, unlocked.
        r.abandon();
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'r');
    const LogMark mark;
    kyPendingWrites::cleanBeforeWrite(dir);
    kyPendingWrites::cleanBeforeWrite(dir);
    const QString said = QStringLiteral("The record %1/.kyln-pending/w-%2 of a write that runs in another process was "
                                        "left alone")
                             .arg(dir, token);
    EXPECT_EQ(mark.since().count(said), 1) << mark.since().toStdString();
    EXPECT_TRUE(QFileInfo::exists(temporary));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(kyPendingWrites::clean(dir),
              QStringList{QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(temporary)});
    EXPECT_EQ(kytest::entriesBelow(dir), QStringList());
}
