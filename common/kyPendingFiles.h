#pragma once
// The file calls of the record of pending writes and of the recovery of what
// ended writes left (kyPendingWrites, kyPendingSweep, kySaveRecovery), and
// how the lines of a recovery are said.
//
// Every call works relative to a folder descriptor opened without following
// a link; every call that changes something (a rename, a link, a removal, a
// write, a truncation, a sync) is first announced to the test hook ("call",
// the path it acts on), so that a test can change the folders, start
// another run or end the process at each of them.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

class kyPendingFiles
{
public:
    // The first line of a record of a write, and the lines of a save's
    // journal, as the writers write them and the recoveries read them.
    static inline const QByteArray recordHeader = "kyln pending write 1\n";
    static inline const QByteArray journalHeader = "kyln save journal 1\n";
    static inline const QByteArray commitLine = "commit\n";
    static inline const QByteArray undoLine = "undo\n";

    static QByteArray encoded(const QString& path);
    // The folder without links, as notes and records name it.
    static QString realPathOf(const QString& path);
    static QString reasonOf(int error);

    // The folder name in dir, opened without following a link; -1 (errno
    // set) when it is missing, a link or no folder.
    static int openFolderAt(int dir, const QString& name);
    // The folder of the path's last part, opened part by part from dir
    // without following a link; -1 (errno set) when a part is missing, a
    // link or no folder.
    static int openFolderOf(int dir, const QStringList& parts);
    // The absolute folder opened part by part from the file system's root
    // without following a link on the way; -1 (errno set: ELOOP for a
    // link, ENOTDIR for no folder) otherwise.
    static int openRealFolder(const QString& absolute);
    static bool statAt(int dir, const QString& name, struct stat& st);
    // The names in the folder, sorted ("." and ".." left out).
    static QStringList namesIn(int dir);
    // The whole regular file the descriptor holds, when it has at most
    // limit bytes.
    static bool readBounded(int fd, qint64 limit, QByteArray& out);
    // Writes every byte at the descriptor's offset, again where a signal
    // broke a write off; false with errno set when not every byte went.
    static bool writeEvery(int fd, const QByteArray& bytes);
    // The parts of a path below a folder: none empty, ".", "..", none
    // holding a NUL; empty when the path is no such path.
    static QStringList partsOf(const QString& relative);
    // The path below root ("a/b"), empty when it does not lie below it.
    static QString relativeTo(const QString& root, const QString& path);
    // Removes the folder name in parent and everything below it (never
    // through a link, never onto another file system than device); false
    // when something stayed.
    static bool removeTreeAt(int parent, const QString& name, const QString& path, dev_t device, int depth = 0);

    // Why a file of that kind is not written or read ("it is a folder",
    // "it is a named pipe, not a regular file", ...).
    static QString kindRefusal(const struct stat& st);
    // "it belongs to another user (NAME, uid N)".
    static QString otherUser(uid_t uid);

    // The changing calls, each announced to the test hook with shown (the
    // path acted on) before it is made; -1/false with errno set as the
    // call sets it.
    // With noReplace, a file that appeared at to meanwhile stays (EEXIST).
    static int renameAt(int dir, const QString& from, const QString& to, const QString& shown,
                        bool noReplace = false);
    static int linkAt(int dir, const QString& from, const QString& to, const QString& shown);
    static int unlinkAt(int dir, const QString& name, const QString& shown, int flags = 0);
    static bool writeAll(int fd, const QByteArray& bytes, const QString& shown);
    static int truncateTo(int fd, qint64 size, const QString& shown);
    static int sync(int fd, const QString& shown);

    // The test hook (kyPendingWrites::setTestHook), and the call of it.
    static void setHook(std::function<void(const QString& stage, const QString& path)> hook);
    static void hook(const char* stage, const QString& path);

    // The notice of what was left or refused (kyPendingWrites::setLeftNotice).
    static void setLeftNotice(std::function<void(const QString& line)> notice);
    // A line of a recovery: among the lines, and said at once where the
    // lines of the recovery on this thread are said (SayingTo).
    static void addLine(QStringList& lines, const QString& line);
    // A line that says something was left or refused: the same, and to the
    // notice.
    static void sayLeft(QStringList& lines, const QString& line);
    // While it lives, the lines of this thread's recoveries are said to say
    // as they come (nothing changes where say is null).
    class SayingTo
    {
    public:
        explicit SayingTo(const std::function<void(const QString&)>& say);
        ~SayingTo();
        SayingTo(const SayingTo&) = delete;
        SayingTo& operator=(const SayingTo&) = delete;

    private:
        const std::function<void(const QString&)>* m_outer;
    };

    // What this process said it left, by key: true the first time the key
    // is given in the process.
    static bool firstTime(const QByteArray& key);
    static bool alreadySaid(const QByteArray& key);
    // The file as it stands: a file put in its place, or the same file
    // changed (its inode's change time), is another.
    static QByteArray keyOf(const struct stat& st);
};
