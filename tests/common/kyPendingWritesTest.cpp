// The record of pending writes and the cleaning of what ended writes left:
// a folder swapped for a link between the cleaner's look and its act is
// never followed; a crafted journal replaces no file with anything its own
// save did not make, and says each file it refused; what a running write
// recorded stays; the record folder goes with its last record.

#include "kyTestEnv.h"
#include "kyTestFiles.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kytest::writePlain;
using kytest::encoded;

QByteArray readAll(const QString& path)
{
    return kytest::readBytes(path);
}

// The two names trade places in one step, as an attacker's renameat2 does.
bool exchange(const QString& a, const QString& b)
{
    return ::renameat2(AT_FDCWD, encoded(a).constData(), AT_FDCWD, encoded(b).constData(), RENAME_EXCHANGE) == 0;
}

// A record as a killed write leaves it: in place, no longer locked.
void recordAsKilled(const QString& root, const QString& what, const QVector<kyPendingWrites::Item>& items,
                    const QString& token = QStringLiteral("cccccccccccc"))
{
    kyPendingWrites::Record r;
    ASSERT_TRUE(r.begin(root, what, items, false, token));
    r.abandon();
}

// A folder of files that lies outside the project.
QStringList victimFiles(const QString& folder, const QStringList& names)
{
    QStringList out;
    for (const QString& n : names) {
        writePlain(folder + "/" + n, "the victim's " + QFileInfo(n).fileName().toUtf8());
        out.append(folder + "/" + n);
    }
    return out;
}

void expectWhole(const QStringList& files)
{
    for (const QString& f : files)
        EXPECT_EQ(readAll(f), "the victim's " + QFileInfo(f).fileName().toUtf8()) << f.toStdString();
}

struct HookReset {
    ~HookReset() { kyPendingWrites::setTestHook(nullptr); }
};

const QString token = QStringLiteral("cccccccccccc");

} // namespace

// The swap done at the moment between the cleaner's look and its act: a
// folder on the way exchanged for a link to a folder outside. Whatever
// the cleaner does then lands in the folder it had opened, never behind
// the link.
TEST(PendingWrites, AFolderSwappedForALinkIsNeverFollowed)
{
    const HookReset reset;
    struct Case {
        const char* name;
        const char* stage;    // where the hook swaps
        const char* swapped;  // the folder below the project swapped
        kyPendingWrites::Kind kind;
        const char* item;     // below the project
        QStringList victim;   // names in the outside folder
    };
    const QString partName = ".kyln-part-host-4000000";
    const QList<Case> cases = {
        {"a folder inside a temporary folder being removed", "enter", ".kyln-part-host-4000000/inner",
         kyPendingWrites::Kind::TemporaryFolder, ".kyln-part-host-4000000", {"a.dat", "b.dat", "c.dat"}},
        {"the temporary folder itself", "act", ".kyln-part-host-4000000", kyPendingWrites::Kind::TemporaryFolder,
         ".kyln-part-host-4000000", {"inner/a.dat", "b.dat"}},
        {"the folder of a lone temporary", "act", "sub", kyPendingWrites::Kind::Temporary,
         "sub/r.txt.kysave-cccccccccccc", {"r.txt.kysave-cccccccccccc", "r.txt"}},
        {"the folder of a committed save's files", "act", "sub", kyPendingWrites::Kind::Journal,
         "sub/d2.kysave-cccccccccccc.journal", {"d.txt", "d.txt.kysave-cccccccccccc", "d2.kysave-cccccccccccc.journal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir("swap");
        const QString project = dir + "/proj";
        const QString outside = dir + "/victim";
        QStringList victim = victimFiles(outside, c.victim);
        // What the write left in the project, in the folder that is swapped.
        const QString swapped = project + "/" + c.swapped;
        ASSERT_TRUE(QDir().mkpath(swapped));
        if (c.kind == kyPendingWrites::Kind::TemporaryFolder) {
            writePlain(project + "/" + partName + "/inner/x.bin", "part");
            writePlain(project + "/" + partName + "/y.bin", "part");
        } else if (c.kind == kyPendingWrites::Kind::Temporary) {
            writePlain(project + "/sub/r.txt.kysave-" + token, "half");
        } else {
            writePlain(project + "/sub/d.txt", "the user's text");
            writePlain(project + "/sub/d.txt.kysave-" + token, "new text");
            writePlain(project + "/sub/d2.kysave-" + token + ".journal",
                       "kyln save journal 1\ntarget d.txt\nend 1\ncommit\n");
        }
        // The victim folder, through a hidden link the attacker made.
        const QString link = project + "/.link";
        ASSERT_EQ(::symlink(encoded(outside).constData(), encoded(link).constData()), 0);
        recordAsKilled(project, "export", {{c.kind, project + "/" + c.item}});

        int swaps = 0;
        kyPendingWrites::setTestHook([&](const QString& stage, const QString& path) {
            if (stage == QLatin1String(c.stage) && path.startsWith(swapped) && swaps == 0)
                swaps += exchange(swapped, link) ? 1 : 0;
        });
        const QStringList lines = kyPendingWrites::clean(project);
        kyPendingWrites::setTestHook(nullptr);
        EXPECT_EQ(swaps, 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(swapped).isSymLink());
        // Nothing behind the link changed.
        expectWhole(victim);
        for (const QString& v : victim)
            EXPECT_TRUE(QFileInfo::exists(v)) << v.toStdString();
    }
}

// A folder that is already a link when the cleaner comes is not entered:
// the item is left and said.
TEST(PendingWrites, ALinkOnTheWayIsNotEntered)
{
    const QString dir = kytest::freshDir("linked");
    const QString project = dir + "/proj";
    const QString outside = dir + "/victim";
    const QStringList victim = victimFiles(outside, {"r.txt.kysave-cccccccccccc", ".kyln-part-h-1/a.bin"});
    ASSERT_TRUE(QDir().mkpath(project));
    ASSERT_EQ(::symlink(encoded(outside).constData(), encoded(project + "/sub").constData()), 0);
    recordAsKilled(project, "write",
                   {{kyPendingWrites::Kind::Temporary, project + "/sub/r.txt.kysave-" + token},
                    {kyPendingWrites::Kind::TemporaryFolder, project + "/sub/.kyln-part-h-1"}});
    const QStringList lines = kyPendingWrites::clean(project);
    expectWhole(victim);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).contains("is a link")) << lines.at(0).toStdString();
    // The record is done with: the next open says nothing.
    EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(project + "/" + kyPendingWrites::folderName()));
}

// Crafted journals: a recovery puts in place only a temporary its own save
// made (the journal's token, a regular file of this user with no other
// link, in the target's folder) and says every file it refused by name; it
// never says a save was completed when it refused its files, and then puts
// none of them in place.
TEST(PendingWrites, ACraftedJournalReplacesNoFileWithAForeignOne)
{
    struct Case {
        const char* name;
        bool committed;
        // How the file the recovery would put in place at sub/d.txt is made.
        enum { HardLinkOutside, SymbolicLink, OwnTemporary } made;
        bool secondTarget; // e.g.txt listed too, with a temporary of its own
        QByteArray expectedD;
        QStringList said;    // every one in the line
        QStringList notSaid; // none of these
    };
    const QList<Case> cases = {
        {"not committed: the kept previous file a hard link to a file outside", false, Case::HardLinkOutside, false,
         "the user's text",
         {"was not undone: 1 file refused: ", "sub/d.txt (its kept previous file has other links)",
          "1 temporary file removed"},
         {"(0 files)", "were removed"}},
        {"committed: the temporary a hard link to a file outside", true, Case::HardLinkOutside, false,
         "the user's text", {"was not completed", "sub/d.txt (its temporary has other links)"},
         {"completed (", "0 files replaced"}},
        {"committed: the temporary a link", true, Case::SymbolicLink, false, "the user's text",
         {"was not completed", "sub/d.txt (its temporary is a link)"}, {"replaced:"}},
        {"committed: one refused, the other not put in place either", true, Case::HardLinkOutside, true,
         "the user's text",
         {"was not completed", "1 file refused: ", "sub/d.txt (its temporary has other links)", "it was undone",
          "2 temporary files removed"},
         {"replaced:", "e.txt ("}},
        {"committed: the save's own temporary", true, Case::OwnTemporary, false, "new text",
         {"was completed (replaced: ", "sub/d.txt"}, {"refused"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir("crafted");
        const QString project = dir + "/proj";
        const QString outsideFile = dir + "/victim/secret.txt";
        writePlain(outsideFile, "the victim's secret");
        writePlain(project + "/sub/d.txt", "the user's text");
        writePlain(project + "/sub/e.txt", "old e");
        const QString placed = project + "/sub/d.txt.kysave-" + token + (c.committed ? "" : ".old");
        switch (c.made) {
        case Case::HardLinkOutside:
            ASSERT_EQ(::link(encoded(outsideFile).constData(), encoded(placed).constData()), 0);
            break;
        case Case::SymbolicLink:
            ASSERT_EQ(::symlink(encoded(outsideFile).constData(), encoded(placed).constData()), 0);
            break;
        case Case::OwnTemporary:
            writePlain(placed, "new text");
            break;
        }
        QByteArray journal = "kyln save journal 1\ntarget d.txt\n";
        if (c.secondTarget) {
            journal += "target e.txt\n";
            writePlain(project + "/sub/e.txt.kysave-" + token, "new e");
        }
        journal += c.secondTarget ? "end 2\n" : "end 1\n";
        if (c.committed)
            journal += "commit\n";
        const QString journalPath = project + "/sub/d2.kysave-" + token + ".journal";
        writePlain(journalPath, journal);
        recordAsKilled(project, "save", {{kyPendingWrites::Kind::Journal, journalPath}});

        const QStringList lines = kyPendingWrites::clean(project);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString line = lines.first();
        for (const QString& s : c.said)
            EXPECT_TRUE(line.contains(s)) << s.toStdString() << " not in: " << line.toStdString();
        for (const QString& s : c.notSaid)
            EXPECT_FALSE(line.contains(s)) << s.toStdString() << " in: " << line.toStdString();
        EXPECT_EQ(readAll(project + "/sub/d.txt"), c.expectedD);
        EXPECT_EQ(readAll(outsideFile), "the victim's secret");
        if (c.secondTarget)
            EXPECT_EQ(readAll(project + "/sub/e.txt"), "old e");
        // Said once: the record is done with.
        EXPECT_TRUE(kyPendingWrites::clean(project).isEmpty());
    }
}

// A link at a target's name when a committed save is completed: replaced
// only where it leads to a regular file or to nothing, as a save replaces
// it; a link to a named pipe, a device or a folder stays and is said, as
// what it leads to.
TEST(PendingWrites, ALinkAtATargetIsReplacedOnlyWhereItLeadsToAFileOrNothing)
{
    struct Case {
        const char* name;
        enum { RegularFile, Nothing, Pipe, Device, Folder } leadsTo;
        bool replaced;
        const char* said;
    };
    const QList<Case> cases = {
        {"a link to a regular file outside", Case::RegularFile, true, "was completed (replaced: "},
        {"a link to nothing", Case::Nothing, true, "was completed (replaced: "},
        {"a link to a named pipe outside", Case::Pipe, false, "sub/d.txt (it leads to a named pipe, not a regular file)"},
        {"a link to a device", Case::Device, false, "sub/d.txt (it leads to a device, not a regular file)"},
        {"a link to a folder outside", Case::Folder, false, "sub/d.txt (it leads to a folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kytest::freshDir("linktarget");
        const QString project = dir + "/proj";
        const QString outside = dir + "/victim";
        ASSERT_TRUE(QDir().mkpath(outside));
        QString leadsTo;
        switch (c.leadsTo) {
        case Case::RegularFile:
            leadsTo = outside + "/secret.txt";
            writePlain(leadsTo, "the victim's secret");
            break;
        case Case::Nothing:
            leadsTo = outside + "/none.txt";
            break;
        case Case::Pipe:
            leadsTo = outside + "/pipe";
            ASSERT_EQ(::mkfifo(encoded(leadsTo).constData(), 0600), 0);
            break;
        case Case::Device:
            leadsTo = QStringLiteral("/dev/null");
            break;
        case Case::Folder:
            leadsTo = outside;
            break;
        }
        writePlain(project + "/sub/d.txt.kysave-" + token, "new text");
        ASSERT_EQ(::symlink(encoded(leadsTo).constData(), encoded(project + "/sub/d.txt").constData()), 0);
        const QString journalPath = project + "/sub/d2.kysave-" + token + ".journal";
        writePlain(journalPath, "kyln save journal 1\ntarget d.txt\nend 1\ncommit\n");
        recordAsKilled(project, "save", {{kyPendingWrites::Kind::Journal, journalPath}});

        const QStringList lines = kyPendingWrites::clean(project);
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains(QLatin1String(c.said))) << lines.first().toStdString();
        const QFileInfo at(project + "/sub/d.txt");
        if (c.replaced) {
            EXPECT_FALSE(at.isSymLink());
            EXPECT_EQ(readAll(project + "/sub/d.txt"), "new text");
        } else {
            EXPECT_TRUE(at.isSymLink());
            EXPECT_EQ(at.symLinkTarget(), QFileInfo(leadsTo).absoluteFilePath());
        }
        if (c.leadsTo == Case::RegularFile)
            EXPECT_EQ(readAll(leadsTo), "the victim's secret");
        if (c.leadsTo == Case::Nothing)
            EXPECT_FALSE(QFileInfo::exists(leadsTo));
    }
}

// What a running write recorded stays while it runs (its record is locked
// from before its first file), and goes once it ended without removing it;
// a write that ends removes its record and the record folder with it.
TEST(PendingWrites, WhatARunningWriteRecordedStays)
{
    const QString dir = kytest::freshDir("running");
    const QString file = dir + "/r.txt";
    {
        kySafeFileWriter w(file);
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(w.write("new"));
        EXPECT_TRUE(QFileInfo::exists(dir + "/" + kyPendingWrites::folderName()));
        EXPECT_TRUE(kyPendingWrites::clean(dir).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(w.temporaryName()));
        ASSERT_TRUE(w.commit());
    }
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"r.txt"});

    // Killed: the record stays unlocked, and the next clean removes the
    // temporary it names, and only that.
    writePlain(dir + "/r.txt.kysave-aaaaaaaaaaaa", "not recorded");
    kyPendingWrites::Record r;
    ASSERT_TRUE(r.begin(dir, "write", {{kyPendingWrites::Kind::Temporary, dir + "/r.txt.kysave-" + token}}, false,
                        token));
    writePlain(dir + "/r.txt.kysave-" + token, "half");
    EXPECT_TRUE(kyPendingWrites::clean(dir).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "/r.txt.kysave-" + token));
    r.abandon();
    EXPECT_EQ(kyPendingWrites::clean(dir),
              QStringList{QStringLiteral("The temporary file %1 of an interrupted write was removed")
                              .arg(dir + "/r.txt.kysave-" + token)});
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"r.txt", "r.txt.kysave-aaaaaaaaaaaa"}));
}
