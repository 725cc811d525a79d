#pragma once
// A save of several files that writes all of them or none.
//
// The files are collected first (their bytes, a copy of another file, or
// bytes appended to what a file holds). commit() refuses the whole save,
// before it writes anything, when a target is a folder, a device, a named
// pipe or a socket, or a link that leads to one of them, lies in a folder
// that leads outside its root, or is another user's file in a folder with
// the sticky bit (which only its owner may replace); the message names that
// target as it was given (a link at a target that leads outside to a
// regular file or to nothing is replaced by the file, and the session log
// says so). It then:
//  1. writes a journal beside the owner file (owner + ".kysave-" + token +
//     ".journal") listing every target (relative to the journal's folder
//     when it lies in it or below) with what stands there (its device,
//     inode, size and modification time, or none);
//  2. writes every file as a temporary beside its target (target +
//     ".kysave-" + token), each checked, flushed and synced; the first file
//     that fails ends the save, every temporary goes and no target changes;
//  3. marks the journal committed (with each temporary's device, inode,
//     size and modification time), then renames the temporaries over their
//     targets (each previous file kept under target + ".kysave-" + token +
//     ".old" until all are renamed, so a rename that fails puts the previous
//     files back);
//  4. removes the kept previous files and the journal.
// With setDurableOnce, step 2 writes the temporaries on several threads at
// once and without a sync each; one sync of every file system that holds
// them (syncfs, whose failure fails the save) makes them all durable before
// the journal is marked committed: a save of hundreds of files waits for the
// disk once, not once per file.
// Saves that write in the same folders run one after the other, in this
// process and in other ones, and never beside a recovery of what an
// interrupted write left there: from before the journal is made until the
// last file is in place a save holds the lock of each folder it writes in
// (the journal's and the targets', kyFolderLocks), as every recovery does.
// A save that finds one held waits for it, up to lockWait() (in the window
// with a Stop, setWaitShown), and then refuses, naming its file; an append
// therefore reads what its target holds only when no other save or
// recovery of it runs, and two saves never lose each other's rows or mix
// their files.
// Before its journal is made a save records it among the pending writes of
// the journal's folder (kyPendingWrites; the record is synced and locked
// while the save runs), noted in the open project's folder and in every
// other folder the save writes in. A process killed during a save leaves
// the record and its journal: the next open of the project (or recover()
// of the owner's folder), and the next write into any folder of the save
// (commit() cleans the folders it writes in first, and says what it did in
// the session log), whichever project is open, completes a save that was
// marked committed when every file of it can be put in place, and undoes
// it otherwise (the previous files put back, the temporaries removed),
// working relative to folder descriptors, with only the files of the
// pattern above that the journal lists inside its folder; a file is
// replaced only by the temporary the save made, and only while it is the
// file the journal saw, and each file replaced or refused is named (see
// kySaveRecovery). A name
// too long to take those suffixes within a file name's limit gets shortened
// ones (kySafeFileWriter::temporaryName).

#include "common/kyFolderLocks.h"
#include "common/kyPendingWrites.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class kySaveTransaction
{
public:
    // owner: the file whose save this is (a project file); its folder holds
    // the journal.
    explicit kySaveTransaction(const QString& owner);
    // Removes whatever an uncommitted save left.
    ~kySaveTransaction();
    kySaveTransaction(const kySaveTransaction&) = delete;
    kySaveTransaction& operator=(const kySaveTransaction&) = delete;

    // The target's new content. A target given twice keeps the later bytes.
    void addFile(const QString& target, const QByteArray& bytes);
    // The target's content, made when its temporary is written (with
    // setDurableOnce on one of several threads at once, so make must only
    // read what no other thread changes meanwhile).
    void addFile(const QString& target, std::function<QByteArray()> make);
    // The target becomes a copy of the source file.
    void addCopy(const QString& source, const QString& target);
    // The bytes are appended to what the target holds (an empty file when
    // there is none).
    void addAppend(const QString& target, const QByteArray& bytes);
    // The target becomes the file written, which the caller completed
    // beforehand on the target's file system: it is renamed to the target's
    // temporary in step 2 (nothing is copied) and, without setDurableOnce,
    // synced there. Large files written piece by piece join a save this way.
    void addMove(const QString& written, const QString& target);
    // True when the target is one of the files of this save.
    bool contains(const QString& target) const;
    // The targets in the order they were added.
    QStringList targets() const;

    // Temporaries written in parallel and made durable by one sync of their
    // file systems (see above); off by default.
    void setDurableOnce(bool on) { m_durableOnce = on; }

    // Writes and replaces every file; false when any failed, and then every
    // target is as it was before. errorText names the first file that failed.
    bool commit();

    const QString& errorText() const { return m_error; }
    // The first file that failed: a target, or the owner when its journal
    // cannot be written (its folder takes no file); empty while
    // nothing failed.
    const QString& failedFile() const { return m_failedFile; }

    // The folder whose record of pending writes holds this save's record
    // (kyPendingWrites::rootFor(owner) unless set): a save of a project
    // into a new folder records itself there.
    void setRecordRoot(const QString& folder) { m_recordRoot = folder; }
    // What the save is, for the messages of a recovery: "save" (the
    // default), "export" or "translation".
    void setKind(const QString& what) { m_what = what; }

    // Finishes or removes what interrupted writes recorded in the owner's
    // folder left (kyPendingWrites::clean); the lines say what was done
    // (empty when nothing was found), each also given to say as soon as it
    // is final.
    static QStringList recover(const QString& owner,
                               const std::function<void(const QString&)>& say = std::function<void(const QString&)>());
    // The same for the root of the files of a folder.
    static QStringList removeAbandonedTemporaries(const QString& folder);

    // The journal of a save of the owner with the token.
    static QString journalName(const QString& owner, const QString& token);

    // How long commit() waits for another save of files in the same folders
    // (in this process or another one) before it refuses, naming the file;
    // 120 s unless set.
    static void setLockWait(int milliseconds);
    static int lockWait();
    // A save on the thread that turns this on (the main window's) shows its
    // wait in the services' run window (kyLongRun): the window keeps
    // repainting, says which folder the save waits for, and its Stop gives
    // the save up (nothing written, the refusal says the wait was stopped).
    // Off (batch runs) and on other threads a save just waits.
    static void setWaitShown(bool on);

private:
    struct Entry {
        QString target;      // the file written (links resolved)
        QString named;       // the name it was given, for the messages
        QString source;      // copied first, when not empty
        QString moved;       // renamed to the temporary, when not empty
        QByteArray bytes;    // written after the source's content
        std::function<QByteArray()> make; // the bytes, made at the write
        bool keepExisting = false; // the target's own content comes first
    };
    Entry& entryFor(const QString& target);
    bool failAt(const QString& file, const QString& text);
    bool writeJournal();
    bool markJournalCommitted();
    bool writeTemporaries();
    void removeTemporaries();

    QString m_owner;
    QString m_token;
    QString m_journal;
    QVector<Entry> m_entries;
    QString m_error;
    QString m_failedFile;
    bool m_journalWritten = false;
    int m_journalFd = -1; // the journal, open while the save runs
    void releaseJournalLock();
    QString m_recordRoot;
    QString m_what = QStringLiteral("save");
    kyPendingWrites::Record m_record; // removed after the journal
    std::unique_ptr<kyFolderLocks> m_locks; // the folders written in, locked while the save runs
    bool m_durableOnce = false;
    QVector<bool> m_written; // per entry: its temporary exists
};
