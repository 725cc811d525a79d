#pragma once
// The sweep of a folder's record of pending writes (kyPendingWrites): what
// the records of writes that no longer run list is finished or removed,
// and exactly that: a save journal is completed or undone
// (kySaveRecovery), a temporary file removed, a temporary folder removed
// with what it holds, an empty cloud folder removed, and a note of a write
// into another folder ("elsewhere ROOT") followed one level.
//
// The sweep holds the folder's lock (kyFolderLocks) while it works, and the
// locks of every other folder it changes: the folders of a save it
// recovers, the folder a note names. A sweep whose thread holds no lock
// waits for the folder's (a save of files there runs: the sweep finds the
// folder as that save left it); where what it recovers needs another
// folder that another run holds, it lets go of its locks, takes them all
// together and goes through the folder again. Inside a run that holds
// locks (a save that cleans the folders it writes in before it writes) it
// never waits: it names the folders it needs, and that run takes them.
//
// A record is acted on only when no write holds it (a running write holds
// its record's lock from before its first file): a record that a write of
// this process holds is left without a word; one that another process
// holds is left and the session log says so, once. A note is followed only
// to a real folder of this user (opened part by part from the file
// system's root, no link on the way), and there only the record of the
// note's own write is acted on, and only when it names the folder whose
// note it is as its home: the records of other projects' writes there are
// left to the next write into that folder. A note that names a link,
// another user's folder or a record that is no write of this project's is
// left and said, once.
//
// Only records and journals of the user running the program are acted on,
// and only regular files are opened (without becoming the controlling
// terminal): a record of another user, a link, a named pipe or a device in
// a record's place, a record that cannot be read, is larger than 1 MiB or
// is no record, and each item of a record that names no file its write
// makes are left and said, each once in a process; a record that was
// worked through but cannot be removed is said and not worked through again
// in the process. A record folder left empty goes, also one that a run
// killed before its last removal left.

#include <QString>
#include <QStringList>

#include <functional>

class kyPendingSweep
{
public:
    // Sweeps the folder root; the lines say what was done, each also said as
    // soon as it is final where kyPendingFiles::SayingTo says. With busy
    // given (a run that holds locks and takes what it needs itself), the
    // folders that another run holds and that the sweep needs are added to
    // it, and what needs them is left for the sweep that follows.
    static QStringList clean(const QString& root, QStringList* busy = nullptr);

private:
    kyPendingSweep(int rootFd, const QString& rootPath);
    ~kyPendingSweep();
    kyPendingSweep(const kyPendingSweep&) = delete;
    kyPendingSweep& operator=(const kyPendingSweep&) = delete;

    struct Item;
    // One pass through the folder's records, the folder's lock held.
    void sweep();
    void record(int dir, const QString& name, const QString& folderPath);
    Item item(const QString& word, const QString& relative, const QString& token, const QString& what);
    Item elsewhere(const QString& root, const QString& token, const QString& notePath);
    void dropNote(const QString& home, const QString& token);

    int m_rootFd;
    QString m_rootPath;
    QString m_realRoot;      // the root without links, as notes name it
    bool m_followNotes = true;
    QString m_onlyToken;     // only the record of this token (a note followed)
    QString m_onlyHome;      // and only where it names this home
    QStringList m_lines;
    QStringList m_busy;      // folders needed that another run holds
};
