#pragma once
// File helpers of the tests of saves and of the records of interrupted saves.

#include "kyTestEnv.h"

#include "common/kyPendingWrites.h"
#include "common/kySafeFileWriter.h"
#include "common/kySaveTransaction.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace kytest {

// Writes the file whole, making the folders above it.
inline void writePlain(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(writeBytes(path, bytes)) << path.toStdString();
}

// The path as the file system calls take it.
inline QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A save of tables that append to what they hold, as a process killed during
// it leaves it (see kySaveTransaction::commit): each table holds "old NAME"
// before it; the save's record (in the tables' folder, noted in the open
// project's folder when one is set) and its journal beside the first table,
// listing what stood at each; the temporaries ("old NAME|new NAME"); and,
// committed, the temporaries made, then the first `renamed` renames done,
// each previous file kept as ".old" first.
struct InterruptedSave {
    QString folder;
    QStringList names;
    QString token = QStringLiteral("abcabcabcabc");

    QString target(int i) const { return folder + QLatin1Char('/') + names.at(i); }
    QString temporary(int i) const { return kySafeFileWriter::temporaryName(target(i), token); }
    QString backup(int i) const { return temporary(i) + QStringLiteral(".old"); }
    QString journal() const { return kySaveTransaction::journalName(target(0), token); }
    QByteArray oldContent(int i) const { return "old " + names.at(i).toUtf8(); }
    QByteArray newContent(int i) const { return oldContent(i) + "|new " + names.at(i).toUtf8(); }

    // Leaves the save killed: committed or not, with `renamed` renames done
    // and, after all three, `backupsGone` of the kept previous files
    // removed (as the save removes them once every file is in place).
    void make(bool committed, int renamed, int backupsGone = 0) const
    {
        QByteArray text = "kyln save journal 1\n";
        for (int i = 0; i < names.size(); ++i) {
            writePlain(target(i), oldContent(i));
            text += "target " + encoded(names.at(i)).toPercentEncoding("/") + "\nwas "
                    + kyPendingWrites::identityOf(target(i)) + "\n";
        }
        text += "end " + QByteArray::number(names.size()) + "\n";
        kyPendingWrites::Record record;
        ASSERT_TRUE(record.begin(folder, QStringLiteral("save"), {{kyPendingWrites::Kind::Journal, journal()}}, false,
                                 token));
        record.abandon();
        for (int i = 0; i < names.size(); ++i)
            writePlain(temporary(i), newContent(i));
        if (committed) {
            for (int i = 0; i < names.size(); ++i)
                text += "made " + kyPendingWrites::identityOf(temporary(i)) + "\n";
            text += "commit\n";
        }
        writePlain(journal(), text);
        for (int i = 0; i < renamed && committed; ++i) {
            ASSERT_EQ(::link(encoded(target(i)).constData(), encoded(backup(i)).constData()), 0);
            ASSERT_EQ(std::rename(encoded(temporary(i)).constData(), encoded(target(i)).constData()), 0);
        }
        for (int i = 0; i < backupsGone && committed && renamed == names.size(); ++i)
            ASSERT_EQ(::unlink(encoded(backup(i)).constData()), 0);
    }

    // A line added to the table by hand: appended to the file itself, or
    // (anew) written into a new file put in its place, as an editor does.
    void changeByHand(int i, bool anew, const QByteArray& line = "|by hand") const
    {
        const QByteArray bytes = readBytes(target(i)) + line;
        if (!anew) {
            QFile f(target(i));
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_EQ(f.write(line), line.size());
            return;
        }
        const QString edited = folder + QStringLiteral("/edited.tmp");
        writePlain(edited, bytes);
        ASSERT_EQ(std::rename(encoded(edited).constData(), encoded(target(i)).constData()), 0);
    }

    // How many of the tables hold the new content; -1 when one holds
    // neither the old nor the new content.
    int newOnes() const
    {
        int count = 0;
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray bytes = readBytes(target(i));
            if (bytes == newContent(i))
                ++count;
            else if (bytes != oldContent(i))
                return -1;
        }
        return count;
    }
};

} // namespace kytest
