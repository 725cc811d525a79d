#include "common/kyPendingWrites.h"

#include "common/kyCounted.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray recordHeader = "kyln pending write 1\n";
const QByteArray journalHeader = "kyln save journal 1\n";
const QByteArray commitLine = "commit\n";
const char recordFolder[] = ".kyln-pending";
constexpr qint64 maxRecordBytes = qint64(1) << 20;
constexpr qint64 maxJournalBytes = qint64(1) << 24;
constexpr int maxTreeDepth = 64;

std::function<void(const QString&, const QString&)>& testHook()
{
    static std::function<void(const QString&, const QString&)> hook;
    return hook;
}

std::function<void(const QString&)>& leftNotice()
{
    static std::function<void(const QString&)> notice;
    return notice;
}

// Where the lines of the clean that runs on this thread are said as they
// come (cleanBeforeWrite: the session log), so that a line is said before
// the record it tells of goes; none for clean().
thread_local const std::function<void(const QString&)>* sayingTo = nullptr;

// A line of a clean: among the lines, and said at once where they are said.
void addLine(QStringList& lines, const QString& line)
{
    lines.append(line);
    if (sayingTo && *sayingTo)
        (*sayingTo)(line);
}

// A line that says something was left or refused: among the lines, and to
// the notice.
void sayLeft(QStringList& lines, const QString& line)
{
    addLine(lines, line);
    if (leftNotice())
        leftNotice()(line);
}

void callHook(const char* stage, const QString& path)
{
    if (testHook())
        testHook()(QString::fromLatin1(stage), path);
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What this process said it left, or could not remove, so that a record
// left for good is said once and not worked through again at every clean.
QMutex& saidLock()
{
    static QMutex lock;
    return lock;
}

QSet<QByteArray>& saidKeys()
{
    static QSet<QByteArray> keys;
    return keys;
}

// The file as it stands: a file put in its place, or the same file changed
// (its inode's change time), is another.
QByteArray keyOf(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

// How a file stands, as a save's journal records it: device, inode, size
// and modification time.
QByteArray identityText(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' '
           + QByteArray::number(qint64(st.st_size)) + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' '
           + QByteArray::number(qint64(st.st_mtim.tv_nsec));
}

// True the first time the key is given in this process.
bool firstTime(const QByteArray& key)
{
    const QMutexLocker locker(&saidLock());
    if (saidKeys().contains(key))
        return false;
    saidKeys().insert(key);
    return true;
}

bool alreadySaid(const QByteArray& key)
{
    const QMutexLocker locker(&saidLock());
    return saidKeys().contains(key);
}

QString otherUser(uid_t uid)
{
    return kyOwnFile::belongsTo(uid);
}

// Said once per root and reason: a write that goes on without a record.
void sayUnrecorded(const QString& root, const QString& why)
{
    if (!firstTime("unrecorded:" + QFile::encodeName(root) + '\n' + why.toUtf8()))
        return;
    sessionLog.writeWarning(QStringLiteral("The writes into %1 go on unrecorded: %2; what one of them killed "
                                           "now leaves there is not cleaned by the next open")
                                .arg(root, why));
}

const char* wordOf(kyPendingWrites::Kind kind)
{
    switch (kind) {
    case kyPendingWrites::Kind::Temporary:
        return "temporary";
    case kyPendingWrites::Kind::Journal:
        return "journal";
    case kyPendingWrites::Kind::TemporaryFolder:
        return "folder";
    case kyPendingWrites::Kind::CloudFolder:
        return "cloud";
    }
    return "";
}

// The path below root ("a/b"), empty when it does not lie below it.
QString relativeTo(const QString& root, const QString& path)
{
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString prefix = r == QLatin1String("/") ? r : r + QLatin1Char('/');
    return p.startsWith(prefix) && p.size() > prefix.size() ? p.mid(prefix.size()) : QString();
}

// The parts of a path below a folder: none empty, ".", "..", none holding
// a NUL; empty when the path is no such path.
QStringList partsOf(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return QStringList();
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return QStringList();
    return parts;
}

int openFolderAt(int dir, const QString& name)
{
    return ::openat(dir, encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder of the path's last part, opened part by part from dir without
// following a link; -1 (errno set) when a part is missing, a link or no
// folder.
int openFolderOf(int dir, const QStringList& parts)
{
    int at = ::dup(dir);
    for (int i = 0; at >= 0 && i + 1 < parts.size(); ++i) {
        const int next = openFolderAt(at, parts.at(i));
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

bool statAt(int dir, const QString& name, struct stat& st)
{
    return ::fstatat(dir, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList namesIn(int dir)
{
    QStringList names;
    const int copy = ::dup(dir);
    if (copy < 0)
        return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool readBounded(int fd, qint64 limit, QByteArray& out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit)
        return false;
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buffer, int(n));
        if (out.size() > limit)
            return false;
    }
}

bool removeTreeAt(int parent, const QString& name, const QString& path, dev_t device, int depth)
{
    if (depth > maxTreeDepth)
        return false;
    const int fd = openFolderAt(parent, name);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != device) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    for (const QString& n : namesIn(fd)) {
        struct stat e;
        if (!statAt(fd, n, e))
            continue;
        const QString below = path + QLatin1Char('/') + n;
        if (S_ISDIR(e.st_mode)) {
            callHook("enter", below);
            whole = removeTreeAt(fd, n, below, device, depth + 1) && whole;
        } else {
            whole = ::unlinkat(fd, encoded(n).constData(), 0) == 0 && whole;
        }
    }
    ::close(fd);
    return ::unlinkat(parent, encoded(name).constData(), AT_REMOVEDIR) == 0 && whole;
}

// What a recovery of one record did: lines to say, and whether the record
// stays for the next open (something failed that may work later).
struct Outcome {
    QStringList lines;
    bool keep = false;
    QString refused; // an item of the record that names no file of its write
};

QString kindRefusal(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("it is a device, not a regular file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("it is a named pipe, not a regular file");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("it is a socket, not a regular file");
    return QStringLiteral("it is not a regular file");
}

// Why a kept previous file or a temporary looked at is not the save's own:
// what kind of file it is.
QString kindOfOwn(const struct stat& st, const char* what)
{
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("its %1 is a link").arg(QLatin1String(what));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("its %1 is not a regular file").arg(QLatin1String(what));
    return QString();
}

// How a file stood when its save looked at it (kyPendingWrites::identityOf).
struct Identity {
    bool known = false; // the journal recorded it
    bool none = false;  // nothing stood at the name
    quint64 dev = 0, ino = 0;
    qint64 size = 0, sec = 0, nsec = 0;

    static Identity parse(const QByteArray& text)
    {
        Identity id;
        if (text == "none") {
            id.known = id.none = true;
            return id;
        }
        const QList<QByteArray> f = text.split(' ');
        if (f.size() != 5)
            return id;
        bool ok[5];
        id.dev = f.at(0).toULongLong(&ok[0]);
        id.ino = f.at(1).toULongLong(&ok[1]);
        id.size = f.at(2).toLongLong(&ok[2]);
        id.sec = f.at(3).toLongLong(&ok[3]);
        id.nsec = f.at(4).toLongLong(&ok[4]);
        id.known = ok[0] && ok[1] && ok[2] && ok[3] && ok[4];
        return id;
    }
    // True when st is the file it describes.
    bool is(const struct stat& st) const
    {
        return known && !none && dev == quint64(st.st_dev) && ino == quint64(st.st_ino) && size == qint64(st.st_size)
               && sec == qint64(st.st_mtim.tv_sec) && nsec == qint64(st.st_mtim.tv_nsec);
    }
};

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One file of a save, as its recovery finds it.
struct SaveFile {
    QString name;  // below the journal's folder
    QString shown; // absolute, for the messages
    Identity was;  // what stood at the target before the save
    Identity made; // the temporary the save made
    int at = -1;   // the target's folder, opened without following links
    QString leaf, temporary, backup;
    bool hasTemporary = false, hasTarget = false, hasBackup = false;
    struct stat temporaryStat {};
    struct stat targetStat {};
    struct stat backupStat {};

    void look()
    {
        hasTemporary = statAt(at, temporary, temporaryStat);
        hasTarget = statAt(at, leaf, targetStat);
        hasBackup = statAt(at, backup, backupStat);
    }
    QString place() const { return QFileInfo(shown).absolutePath() + QLatin1Char('/'); }
    // The target is what stood there before the save (nothing, where
    // nothing did); taken to be where the journal did not record it.
    bool targetAsBefore() const
    {
        if (!was.known)
            return true;
        return was.none ? !hasTarget : hasTarget && was.is(targetStat);
    }
    // The target is the file the save made; where the journal did not
    // record that, taken to be once the temporary is gone.
    bool targetMade() const
    {
        if (!made.known)
            return !hasTemporary;
        return hasTarget && made.is(targetStat);
    }
    // The rename over the target never happened: the kept previous file is
    // a second name of the target.
    bool backupIsTarget() const { return hasBackup && hasTarget && sameFile(backupStat, targetStat); }

    // Why the save may not put a file at the target's name: a link there
    // is replaced only where it leads to a regular file or to nothing, as a
    // save replaces it; a link to a device, a named pipe or a folder stays,
    // refused as what it leads to. Empty when it may.
    QString targetRefusal() const
    {
        if (!hasTarget || S_ISREG(targetStat.st_mode))
            return QString();
        if (S_ISLNK(targetStat.st_mode)) {
            struct stat ledTo;
            if (::fstatat(at, encoded(leaf).constData(), &ledTo, 0) == 0 && !S_ISREG(ledTo.st_mode))
                return kindRefusal(ledTo).replace(QLatin1String("it is"), QLatin1String("it leads to"));
            return QString();
        }
        return kindRefusal(targetStat);
    }
    // Why the temporary is not the file the save made (a regular file with
    // no other link: the one the journal recorded; where it recorded none,
    // one of this user). Only looked at, never opened: a device or a named
    // pipe in its place is not touched. (A save gives its temporary the
    // owner of the file it replaces, where it may.)
    QString temporaryRefusal() const
    {
        const struct stat& st = temporaryStat;
        QString why = kindOfOwn(st, "temporary");
        if (why.isEmpty() && st.st_nlink != 1)
            why = QStringLiteral("its temporary has other links");
        if (why.isEmpty() && made.known && !made.is(st))
            why = QStringLiteral("its temporary is not the file its save made");
        if (why.isEmpty() && !made.known && st.st_uid != ::geteuid())
            why = QStringLiteral("its temporary belongs to another user");
        return why;
    }
    // Why the kept previous file is not what stood at the target before the
    // save (as the journal recorded it; else a regular file with no other
    // link of this user or of the target's owner).
    QString backupRefusal() const
    {
        const struct stat& st = backupStat;
        if (was.known && !was.none && was.is(st))
            return QString();
        QString why = kindOfOwn(st, "kept previous file");
        if (!why.isEmpty())
            return why;
        if (was.known)
            return QStringLiteral("its kept previous file is not the file its save kept");
        if (st.st_nlink != 1)
            return QStringLiteral("its kept previous file has other links");
        if (st.st_uid != ::geteuid() && !(hasTarget && st.st_uid == targetStat.st_uid))
            return QStringLiteral("its kept previous file belongs to another user");
        return QString();
    }
};

// How a checked move ended.
enum class Move {
    Done,
    Failed,      // the rename failed (error set); nothing moved
    NotItBefore, // what stands at from is not the file looked at: nothing moved
    NotItAfter,  // what moved was another file, which went back to from;
                 // what stood at to is gone and must be put back
};

// Moves from over to in the folder at, when it is the file looked at (its
// device and inode): the file is held by a descriptor (opened without
// following a link and without opening what it is) from the check until
// after the move, and what then stands at to is checked against it. A file
// put in from's place between the check and the move is moved back there.
Move moveChecked(int at, const QString& from, const QString& to, const struct stat& looked, const QString& shown,
                 int& error)
{
    const int fd = ::openat(at, encoded(from).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat held;
    if (fd < 0 || ::fstat(fd, &held) != 0 || !sameFile(held, looked)) {
        if (fd >= 0)
            ::close(fd);
        return Move::NotItBefore;
    }
    callHook("move", shown);
    if (::renameat(at, encoded(from).constData(), at, encoded(to).constData()) != 0) {
        error = errno;
        ::close(fd);
        return Move::Failed;
    }
    struct stat now;
    const bool same = ::fstatat(at, encoded(to).constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, held);
    ::close(fd);
    if (same)
        return Move::Done;
    ::renameat(at, encoded(to).constData(), at, encoded(from).constData());
    return Move::NotItAfter;
}

QString subjectOf(const QString& what, const QString& owner)
{
    if (what == QLatin1String("export"))
        return QStringLiteral("export of the model into %1").arg(QFileInfo(owner).absolutePath());
    if (what == QLatin1String("translation"))
        return QStringLiteral("gap translation into %1").arg(QFileInfo(owner).absolutePath());
    return QStringLiteral("save of %1").arg(owner);
}

// Closes the folders of a save's files however the recovery ends.
struct SaveFiles {
    QVector<SaveFile> files;
    ~SaveFiles()
    {
        for (const SaveFile& f : files)
            if (f.at >= 0)
                ::close(f.at);
    }
};

// Finishes or undoes the save whose journal is name in the folder dir.
Outcome recoverJournal(int dir, const QString& folder, const QString& name, const QString& owner, const QString& token,
                       const QString& what)
{
    Outcome out;
    const QString journalPath = folder + QLatin1Char('/') + name;
    QString subject = subjectOf(what, owner);
    callHook("act", journalPath);
    auto leave = [&](const QString& why) {
        sayLeft(out.lines, QStringLiteral("The journal %1 of an interrupted %2 was left: %3").arg(journalPath, subject, why));
        return out;
    };
    // Looked at before it is opened: what is no regular file of this user
    // is left unopened.
    struct stat seen;
    if (!statAt(dir, name, seen)) {
        if (errno != ENOENT)
            return leave(reasonOf(errno));
        return out;
    }
    if (S_ISLNK(seen.st_mode))
        return leave(QStringLiteral("it is a link"));
    if (!S_ISREG(seen.st_mode))
        return leave(kindRefusal(seen));
    if (seen.st_uid != ::geteuid())
        return leave(otherUser(seen.st_uid));
    // Opened for writing where it may be: a save that cannot be completed
    // loses its commit mark before anything is undone.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dir, encoded(name).constData(), O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::openat(dir, encoded(name).constData(), O_RDONLY | flags);
    if (fd < 0) {
        if (errno != ENOENT)
            return leave(errno == ELOOP ? QStringLiteral("it is a link") : reasonOf(errno));
        return out;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !sameFile(opened, seen))
        return leave(QStringLiteral("it was replaced while it was read"));
    QByteArray content;
    if (!readBounded(fd, maxJournalBytes, content)) {
        addLine(out.lines, QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal of a save")
                             .arg(journalPath, subject));
        return out;
    }
    // Killed while the journal was written: no other file was written yet.
    if (journalHeader.startsWith(content)) {
        ::unlinkat(dir, encoded(name).constData(), 0);
        addLine(out.lines, 
            QStringLiteral("The journal of an interrupted %1 was removed (no file written)").arg(subject));
        return out;
    }
    const QList<QByteArray> lines = content.split('\n');
    if (lines.first() + '\n' != journalHeader) {
        addLine(out.lines, QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal of a save")
                             .arg(journalPath, subject));
        return out;
    }
    // "target NAME" and "was IDENTITY" per file, "end N", then with the
    // commit mark "made IDENTITY" per file and "commit".
    SaveFiles saveFiles;
    QVector<SaveFile>& files = saveFiles.files;
    QStringList refused; // "name (why)": files that cannot be put in place
    bool ended = false, committed = false;
    int madeIndex = 0;
    bool lastListed = false; // the last target named was listed
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (!ended && line.startsWith("target ")) {
            QString target = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(7)));
            if (target.startsWith(folder + QLatin1Char('/')))
                target = target.mid(folder.size() + 1);
            lastListed = !partsOf(target).isEmpty();
            if (!lastListed) {
                refused.append(QStringLiteral("%1 (it lies outside %2)").arg(target, folder));
                continue;
            }
            SaveFile f;
            f.name = target;
            f.shown = folder + QLatin1Char('/') + target;
            files.append(f);
        } else if (!ended && line.startsWith("was ")) {
            if (lastListed && !files.isEmpty())
                files.last().was = Identity::parse(line.mid(4));
        } else if (!ended && line.startsWith("end ")) {
            ended = true;
        } else if (ended && !committed && line.startsWith("made ")) {
            if (madeIndex < files.size())
                files[madeIndex].made = Identity::parse(line.mid(5));
            ++madeIndex;
        } else if (ended && line + '\n' == commitLine) {
            committed = true;
        }
    }
    // The journal of an owner with a long name has a shortened name: the
    // owner is the target of the folder whose journal name it is.
    for (const SaveFile& f : files)
        if (!f.name.contains(QLatin1Char('/'))
            && kySafeFileWriter::temporaryName(f.name, token) + QStringLiteral(".journal") == name) {
            subject = subjectOf(what, f.shown);
            break;
        }
    const uid_t me = ::geteuid();
    QSet<QString> named; // files of the save a refusal named
    for (int i = 0; i < files.size(); ++i) {
        SaveFile& f = files[i];
        const QStringList parts = partsOf(f.name);
        f.at = openFolderOf(dir, parts);
        if (f.at < 0) {
            // A folder that is gone holds nothing of the save.
            if (errno != ENOENT)
                refused.append(QStringLiteral("%1 (a folder on its path is a link or no folder)").arg(f.shown));
            continue;
        }
        f.leaf = parts.last();
        f.temporary = kySafeFileWriter::temporaryName(f.leaf, token);
        f.backup = f.temporary + QStringLiteral(".old");
    }

    // A committed save is completed when every one of its files can be put
    // in place; any that cannot undoes the whole save.
    QStringList replaced;
    QSet<int> keepNew; // files whose target changed meanwhile: the save's version is kept aside
    bool completed = false;
    if (committed) {
        QStringList problems = refused;
        QVector<int> todo;
        for (int i = 0; i < files.size(); ++i) {
            SaveFile& f = files[i];
            if (f.at < 0)
                continue;
            callHook("act", f.shown);
            f.look();
            QString why;
            if (f.hasTemporary) {
                why = f.temporaryRefusal();
                if (!why.isEmpty()) {
                    named.insert(f.place() + f.temporary);
                } else if (!f.targetAsBefore()) {
                    why = QStringLiteral("it changed after its save began");
                    keepNew.insert(i);
                } else {
                    why = f.targetRefusal();
                }
                if (why.isEmpty())
                    todo.append(i);
            } else if (!f.targetMade()) {
                why = f.hasTarget ? QStringLiteral("it changed after its save put it in place")
                                  : QStringLiteral("its new content is gone");
            }
            if (!why.isEmpty())
                problems.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
        }
        for (int k = 0; problems.isEmpty() && k < todo.size(); ++k) {
            SaveFile& f = files[todo.at(k)];
            // The previous file keeps a second name until the save is done,
            // so that a move over it can be undone.
            if (f.hasTarget && !f.hasBackup) {
                if (::linkat(f.at, encoded(f.leaf).constData(), f.at, encoded(f.backup).constData(), 0) != 0) {
                    problems.append(QStringLiteral("%1 (its previous content cannot be kept aside: %2)")
                                        .arg(f.shown, reasonOf(errno)));
                    break;
                }
                f.hasBackup = statAt(f.at, f.backup, f.backupStat);
            } else if (f.hasTarget && !f.backupIsTarget()) {
                problems.append(
                    QStringLiteral("%1 (its kept previous file is not the file its save kept)").arg(f.shown));
                named.insert(f.place() + f.backup);
                break;
            }
            int error = 0;
            const Move m = moveChecked(f.at, f.temporary, f.leaf, f.temporaryStat, f.shown, error);
            if (m == Move::Done) {
                replaced.append(f.shown);
                continue;
            }
            if (m == Move::NotItAfter && f.hasTarget)
                ::renameat(f.at, encoded(f.backup).constData(), f.at, encoded(f.leaf).constData());
            problems.append(QStringLiteral("%1 (%2)").arg(
                f.shown, m == Move::Failed ? reasonOf(error)
                                           : QStringLiteral("its temporary was replaced while the recovery ran")));
            break;
        }
        if (problems.isEmpty()) {
            completed = true;
        } else {
            refused = problems;
            replaced.clear();
            // Undone from here: a recovery killed from now on undoes it too.
            if (content.endsWith(commitLine) && ::ftruncate(fd, content.size() - commitLine.size()) == 0)
                ::fsync(fd);
        }
    }

    // Undone: every file the save put in place gets its previous content
    // back, a file it made new goes.
    QStringList putBack, removedNew, undoRefused;
    QSet<int> madeCopy; // files whose temporary name holds a second name of the save's file
    if (!completed) {
        for (int i = 0; i < files.size(); ++i) {
            SaveFile& f = files[i];
            if (f.at < 0)
                continue;
            if (!committed)
                callHook("act", f.shown);
            f.look();
            if (!f.hasBackup) {
                // A file the save made where none stood before goes.
                if (f.was.known && f.was.none && f.hasTarget && f.made.is(f.targetStat)
                    && ::unlinkat(f.at, encoded(f.leaf).constData(), 0) == 0)
                    removedNew.append(f.shown);
                continue;
            }
            if (f.backupIsTarget()) {
                ::unlinkat(f.at, encoded(f.backup).constData(), 0);
                continue;
            }
            QString why = f.backupRefusal();
            if (!why.isEmpty()) {
                named.insert(f.place() + f.backup);
            } else if (f.hasTarget && f.made.known && !f.made.is(f.targetStat)) {
                why = QStringLiteral("it changed after its save put it in place");
            } else {
                why = f.targetRefusal();
            }
            if (!why.isEmpty()) {
                undoRefused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
                continue;
            }
            // The save's file keeps a second name while the previous one goes
            // back, so that a move found to be another file's can be undone
            // (a recovery killed here left that name already).
            if (f.hasTarget && f.hasTemporary && sameFile(f.temporaryStat, f.targetStat))
                madeCopy.insert(i);
            else if (f.hasTarget && !f.hasTemporary && S_ISREG(f.targetStat.st_mode)
                     && ::linkat(f.at, encoded(f.leaf).constData(), f.at, encoded(f.temporary).constData(), 0) == 0)
                madeCopy.insert(i);
            int error = 0;
            const Move m = moveChecked(f.at, f.backup, f.leaf, f.backupStat, f.shown, error);
            if (m == Move::Done) {
                putBack.append(f.shown);
                continue;
            }
            if (m == Move::NotItAfter && madeCopy.contains(i)
                && ::renameat(f.at, encoded(f.temporary).constData(), f.at, encoded(f.leaf).constData()) == 0)
                madeCopy.remove(i);
            if (m == Move::Failed)
                out.keep = true;
            undoRefused.append(QStringLiteral("%1 (%2)").arg(
                f.shown, m == Move::Failed ? reasonOf(error)
                                           : QStringLiteral("its kept previous file was replaced while the recovery "
                                                            "ran")));
        }
    }
    if (out.keep) {
        const QStringList all = refused + undoRefused;
        addLine(out.lines, QStringLiteral("An interrupted %1 could not be finished: %2 refused: %3; its journal %4 stays")
                             .arg(subject, counted(all.size(), QStringLiteral("file")), all.join(QLatin1String("; ")),
                                  journalPath));
        return out;
    }
    // Nothing refers to the save's files once its journal goes: what is left
    // of them (the temporaries of an undone save, a temporary refused, the
    // kept previous files of a completed one) goes first, but for a file
    // kept aside, which stays under its name: the previous content of what
    // could not be put back, the save's version of what changed meanwhile.
    QStringList keptAside, keptNew, left;
    int removed = 0;
    for (int i = 0; i < files.size(); ++i) {
        const SaveFile& f = files.at(i);
        if (f.at < 0)
            continue;
        const QString place = f.place();
        for (const QString& leftover : {f.temporary, f.backup}) {
            struct stat st;
            if (!statAt(f.at, leftover, st))
                continue;
            const bool isBackup = leftover == f.backup;
            if (!isBackup && madeCopy.contains(i) && S_ISREG(st.st_mode)) {
                ::unlinkat(f.at, encoded(leftover).constData(), 0);
                continue;
            }
            if (!completed && !isBackup && keepNew.contains(i) && S_ISREG(st.st_mode) && st.st_nlink == 1
                && (f.made.known ? f.made.is(st) : st.st_uid == me)) {
                keptNew.append(QStringLiteral("%1 as %2").arg(f.shown, place + leftover));
                continue;
            }
            if (!completed && isBackup && S_ISREG(st.st_mode)
                && (f.was.known ? f.was.is(st) : st.st_nlink == 1 && st.st_uid == me)) {
                keptAside.append(QStringLiteral("%1 as %2").arg(f.shown, place + leftover));
                continue;
            }
            // A completed save's kept previous files go, as the save itself
            // removes them. Else a file or a link of this user (or of the
            // target's owner, which the save gave its temporary) goes by its
            // name (never what a link leads to, nor another name of the
            // file); anything else is no file of the save's and stays.
            QString why;
            struct stat target;
            const bool owners =
                st.st_uid == me || (statAt(f.at, f.leaf, target) && !S_ISLNK(target.st_mode) && st.st_uid == target.st_uid);
            if (completed && isBackup) {
                if (S_ISDIR(st.st_mode))
                    why = kindRefusal(st);
                else if (::unlinkat(f.at, encoded(leftover).constData(), 0) != 0)
                    why = reasonOf(errno);
            } else if (!owners)
                why = otherUser(st.st_uid);
            else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                why = kindRefusal(st);
            else if (::unlinkat(f.at, encoded(leftover).constData(), 0) != 0)
                why = reasonOf(errno);
            if (why.isEmpty()) {
                // A completed save's kept previous files are no temporaries.
                if (!(completed && isBackup))
                    ++removed;
            } else if (!named.contains(place + leftover)) {
                left.append(QStringLiteral("%1 (%2)").arg(place + leftover, why));
            }
        }
        ::fsync(f.at);
    }
    QString tail;
    if (!keptNew.isEmpty())
        tail += QStringLiteral("; the save's version of what changed after it began is kept: %1")
                    .arg(keptNew.join(QLatin1String(", ")));
    if (!keptAside.isEmpty())
        tail += QStringLiteral("; the previous content of what could not be put back is kept: %1")
                    .arg(keptAside.join(QLatin1String(", ")));
    if (!left.isEmpty())
        tail += QStringLiteral("; not removed: %1").arg(left.join(QLatin1String("; ")));
    auto refusedText = [](const QStringList& list) {
        return QStringLiteral("%1 refused: %2")
            .arg(counted(list.size(), QStringLiteral("file")), list.join(QLatin1String("; ")));
    };
    const QString removedText =
        removed > 0 ? QStringLiteral("; %1 removed").arg(counted(removed, QStringLiteral("temporary file"))) : QString();
    QString undone;
    if (!putBack.isEmpty())
        undone += QStringLiteral("; the previous files were put back: %1").arg(putBack.join(QLatin1String(", ")));
    if (!removedNew.isEmpty())
        undone += QStringLiteral("; the files it made were removed: %1").arg(removedNew.join(QLatin1String(", ")));
    if (completed) {
        addLine(out.lines, QStringLiteral("An interrupted %1 was completed (%2)%3")
                             .arg(subject,
                                  replaced.isEmpty() ? QStringLiteral("its files were all in place")
                                                     : QStringLiteral("replaced: %1").arg(replaced.join(QLatin1String(", "))),
                                  tail));
    } else if (committed) {
        // Not completed, so undone as a whole: every file as before the save.
        QString text = QStringLiteral("An interrupted %1 was not completed: %2; ").arg(subject, refusedText(refused));
        text += undoRefused.isEmpty()
                    ? QStringLiteral("it was undone")
                    : QStringLiteral("it could not be undone whole: %1").arg(refusedText(undoRefused));
        addLine(out.lines, text + undone + removedText + tail);
    } else {
        refused += undoRefused;
        const QString text =
            refused.isEmpty()
                ? QStringLiteral("The temporary files of an interrupted %1 were removed (%2)")
                      .arg(subject, counted(removed, QStringLiteral("file")))
                : QStringLiteral("An interrupted %1 was not undone: %2%3").arg(subject, refusedText(refused), removedText);
        addLine(out.lines, text + undone + tail);
    }
    // Said before the journal goes: a recovery killed from here on leaves a
    // journal whose next recovery says it again, never one unsaid.
    ::unlinkat(dir, encoded(name).constData(), 0);
    ::fsync(dir);
    return out;
}

// What one record lists, done relative to the root's descriptor.
Outcome cleanItem(int root, const QString& rootPath, const QString& word, const QString& relative,
                  const QString& token, const QString& what)
{
    Outcome out;
    const QStringList parts = partsOf(relative);
    if (parts.isEmpty()) {
        out.refused = QStringLiteral("%1 \"%2\" (not a path below %3)").arg(word, relative, rootPath);
        return out;
    }
    const QString leaf = parts.last();
    const QString path = QDir::cleanPath(rootPath + QLatin1Char('/') + relative);
    const QString marker = QStringLiteral(".kysave-") + token;
    auto notItsName = [&]() {
        out.refused = QStringLiteral("%1 %2 (not a name its write makes)").arg(word, path);
        return out;
    };
    // Only the program's names, with the record's token.
    if (word == QLatin1String("temporary")) {
        if (!leaf.endsWith(marker) && !leaf.endsWith(marker + QStringLiteral(".old")))
            return notItsName();
    } else if (word == QLatin1String("journal")) {
        if (!leaf.endsWith(marker + QStringLiteral(".journal")) || leaf.size() <= marker.size() + 8)
            return notItsName();
    } else if (word == QLatin1String("folder")) {
        if (!leaf.startsWith(QLatin1String(".kyln-part-")))
            return notItsName();
    } else if (word == QLatin1String("cloud")) {
        if (!leaf.startsWith(QLatin1String("randGap_")))
            return notItsName();
    } else {
        out.refused = QStringLiteral("\"%1\" (no kind of file a write makes)").arg(word);
        return out;
    }
    const int dir = openFolderOf(root, parts);
    if (dir < 0) {
        if (errno != ENOENT)
            addLine(out.lines, QStringLiteral("What an interrupted write left at %1 was left: a folder on its path is "
                                            "a link or no folder")
                                 .arg(path));
        return out;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (word == QLatin1String("journal")) {
        const QString owner = folder + QLatin1Char('/') + leaf.left(leaf.size() - marker.size() - 8);
        out = recoverJournal(dir, folder, leaf, owner, token, what);
        ::close(dir);
        return out;
    }
    callHook("act", path);
    struct stat st;
    if (!statAt(dir, leaf, st)) {
        ::close(dir);
        return out;
    }
    if (word == QLatin1String("temporary")) {
        // Whatever stands at the name the write took for its temporary
        // goes (a link by its own name, never what it leads to), but for a
        // folder and another user's file; what stays is said.
        QString why;
        if (S_ISDIR(st.st_mode))
            why = QStringLiteral("it is a folder");
        else if (st.st_uid != ::geteuid())
            why = otherUser(st.st_uid);
        else if (::unlinkat(dir, encoded(leaf).constData(), 0) != 0)
            why = reasonOf(errno);
        if (why.isEmpty())
            addLine(out.lines, QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(path));
        else
            sayLeft(out.lines, QStringLiteral("The temporary file %1 of an interrupted write was left: %2").arg(path, why));
    } else if (word == QLatin1String("folder")) {
        if (S_ISDIR(st.st_mode)) {
            const QString kind = what == QLatin1String("translation") ? QStringLiteral("gap translation")
                                                                       : QStringLiteral("export");
            if (removeTreeAt(dir, leaf, path, st.st_dev, 0))
                addLine(out.lines, 
                    QStringLiteral("The temporary folder %1 of an interrupted %2 was removed").arg(path, kind));
            else
                addLine(out.lines, QStringLiteral("The temporary folder %1 of an interrupted %2 could not be removed "
                                                "whole: what is left in it is no file or folder of its own")
                                     .arg(path, kind));
        }
    } else if (S_ISDIR(st.st_mode) && ::unlinkat(dir, encoded(leaf).constData(), AT_REMOVEDIR) == 0) {
        addLine(out.lines, 
            QStringLiteral("The empty cloud folder %1 of an interrupted generation was removed").arg(path));
    }
    ::close(dir);
    return out;
}

QMutex& homeLock()
{
    static QMutex lock;
    return lock;
}

QString& homePath()
{
    static QString path;
    return path;
}

QString homeRoot()
{
    const QMutexLocker locker(&homeLock());
    return homePath();
}

// The tokens of the records this process is making: between its making
// and its lock a record looks like one of a write that was killed, and a
// clean on another thread leaves it alone.
QMutex& makingLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& makingTokens()
{
    static QSet<QString> tokens;
    return tokens;
}

bool beingMade(const QString& token)
{
    const QMutexLocker locker(&makingLock());
    return makingTokens().contains(token);
}

// Makes the record of the text in the root's record folder, locked, under
// its final name "w-TOKEN"; its descriptor (which holds the lock), or -1
// when no record could be made there. quiet: a failure is not said (a note
// in the project's folder, which the write does not need).
int placeRecord(const QString& rootPath, const QByteArray& text, bool durable, const QString& token, bool quiet)
{
    const int rootFd = ::open(encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    auto unrecorded = [&](const QString& why) {
        if (!quiet)
            sayUnrecorded(rootPath, why);
    };
    const QByteArray passing = "new-" + token.toLatin1();
    const QByteArray final = "w-" + token.toLatin1();
    const QString folder = rootPath + QLatin1Char('/') + QLatin1String(recordFolder);
    int recorded = -1;
    {
        const QMutexLocker locker(&makingLock());
        makingTokens().insert(token);
    }
    // The record folder goes when its last record does: one removed between
    // its making here and the record's is made again.
    for (int attempt = 0; attempt < 8 && recorded < 0; ++attempt) {
        const int made = ::mkdirat(rootFd, recordFolder, 0777) == 0 ? 0 : errno;
        const int dir = ::openat(rootFd, recordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            const int error = errno;
            struct stat st;
            if (error == ENOENT && made != 0 && made != EEXIST) {
                // A root that takes no file: the write's own files cannot be
                // made there either, and it says so itself.
                if (made != EACCES && made != EROFS && made != EPERM)
                    unrecorded(QStringLiteral("its record folder %1 cannot be made (%2)").arg(folder, reasonOf(made)));
                break;
            }
            if (error == ENOENT)
                continue;
            if (statAt(rootFd, QString::fromLatin1(recordFolder), st) && S_ISLNK(st.st_mode))
                unrecorded(QStringLiteral("its record folder %1 is a link").arg(folder));
            else if (error == ENOTDIR)
                unrecorded(QStringLiteral("its record folder %1 is no folder").arg(folder));
            else
                unrecorded(QStringLiteral("its record folder %1 cannot be opened (%2)").arg(folder, reasonOf(error)));
            break;
        }
        const int fd = ::openat(dir, passing.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            ::close(dir);
            if (error == ENOENT)
                continue;
            unrecorded(QStringLiteral("no record can be made in %1 (%2)").arg(folder, reasonOf(error)));
            break;
        }
        // Locked before it has the name a cleaner reads: a record that
        // cannot be locked would be taken for one of a write that ended, so
        // it is never given that name.
        callHook("lock", folder + QLatin1Char('/') + QString::fromLatin1(passing));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::unlinkat(dir, passing.constData(), 0);
            ::close(fd);
            ::close(dir);
            ::unlinkat(rootFd, recordFolder, AT_REMOVEDIR);
            unrecorded(QStringLiteral("its record cannot be locked (%1)").arg(reasonOf(error)));
            break;
        }
        qint64 done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        bool ok = done == text.size() && (!durable || ::fsync(fd) == 0 || errno == EINVAL);
        if (ok && ::renameat(dir, passing.constData(), dir, final.constData()) != 0)
            ok = false;
        if (ok && durable)
            ::fsync(dir);
        if (!ok) {
            const int error = errno;
            ::unlinkat(dir, passing.constData(), 0);
            ::close(fd);
            ::close(dir);
            ::unlinkat(rootFd, recordFolder, AT_REMOVEDIR);
            unrecorded(QStringLiteral("no record can be written in %1 (%2)").arg(folder, reasonOf(error)));
            break;
        }
        ::close(dir);
        recorded = fd;
    }
    {
        const QMutexLocker locker(&makingLock());
        makingTokens().remove(token);
    }
    ::close(rootFd);
    return recorded;
}

// Removes the record of a write that ended, then its lock (fd).
void dropRecord(const QString& rootPath, const QString& name, int& fd)
{
    if (fd < 0)
        return;
    const int rootFd = ::open(encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd >= 0) {
        const int dir = ::openat(rootFd, recordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir >= 0) {
            ::unlinkat(dir, name.toLatin1().constData(), 0);
            ::close(dir);
        }
        ::unlinkat(rootFd, recordFolder, AT_REMOVEDIR);
        ::close(rootFd);
    }
    // The lock goes after the record.
    ::close(fd);
    fd = -1;
}

QStringList cleanRoot(int rootFd, const QString& rootPath, bool followNotes);

// A note in the project's record folder that a write went into another
// root: that root's records are worked through; the note stays while the
// write's own record is still there (something failed that may work
// later, or the root cannot be looked at now).
Outcome cleanElsewhere(const QString& root, const QString& token)
{
    Outcome out;
    if (!QDir::isAbsolutePath(root) || QDir::cleanPath(root) != root || root.contains(QChar(0))) {
        out.refused = QStringLiteral("elsewhere \"%1\" (not a folder)").arg(root);
        return out;
    }
    const int rootFd = ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        // A folder that is gone holds nothing of the write.
        if (errno == ENOENT || errno == ENOTDIR)
            return out;
        const QString why = reasonOf(errno);
        out.keep = true;
        if (firstTime("elsewhere:" + encoded(root) + '\n' + why.toUtf8()))
            sayLeft(out.lines, QStringLiteral("What an interrupted write left in %1 cannot be looked at (%2); the "
                                              "next open of the project looks again")
                                   .arg(root, why));
        return out;
    }
    out.lines = cleanRoot(rootFd, root, false);
    const int dir = ::openat(rootFd, recordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
        struct stat st;
        out.keep = statAt(dir, QStringLiteral("w-") + token, st) || statAt(dir, QStringLiteral("new-") + token, st);
        ::close(dir);
    }
    ::close(rootFd);
    return out;
}

// Removes the note "w-TOKEN" in home's record folder that points to root,
// once the record it points to is gone: only a note of this user that no
// running write holds and that names that root and nothing else.
void dropNote(const QString& home, const QString& token, const QString& root)
{
    const int homeFd = ::open(encoded(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homeFd < 0)
        return;
    const int dir = ::openat(homeFd, recordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QByteArray name = "w-" + token.toLatin1();
    struct stat seen;
    if (dir >= 0 && statAt(dir, QString::fromLatin1(name), seen) && S_ISREG(seen.st_mode)
        && seen.st_uid == ::geteuid()) {
        const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened;
        QByteArray content;
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && readBounded(fd, maxRecordBytes, content)) {
            const QList<QByteArray> lines = content.split('\n');
            const bool note = content.startsWith(recordHeader) && lines.size() == 5 && lines.at(1).startsWith("what ")
                              && lines.at(2) == "elsewhere " + encoded(root).toPercentEncoding("/")
                              && lines.at(3) == "end" && lines.at(4).isEmpty();
            if (note)
                ::unlinkat(dir, name.constData(), 0);
        }
        if (fd >= 0)
            ::close(fd);
    }
    if (dir >= 0) {
        ::close(dir);
        ::unlinkat(homeFd, recordFolder, AT_REMOVEDIR);
    }
    ::close(homeFd);
}

// What the records of ended writes in the root list, finished or removed
// (kyPendingWrites::clean). followNotes: a note of a write into another root
// ("elsewhere") has that root cleaned too; in that root's clean its own
// notes are left for a clean of their own root.
QStringList cleanRoot(int rootFd, const QString& rootPath, bool followNotes)
{
    QStringList done;
    const int dir = ::openat(rootFd, recordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return done;
    static const QRegularExpression recordName(QStringLiteral("^(w|new)-([0-9a-f]{12})$"));
    const QString folderPath = rootPath + QLatin1Char('/') + QLatin1String(recordFolder);
    const uid_t me = ::geteuid();
    for (const QString& name : namesIn(dir)) {
        const QRegularExpressionMatch m = recordName.match(name);
        if (!m.hasMatch() || beingMade(m.captured(2)))
            continue;
        const QString recordPath = folderPath + QLatin1Char('/') + name;
        // Looked at before it is opened: a named pipe or a device in a
        // record's place is never opened, a record of another user never
        // acted on. What is left is said once in this process.
        struct stat seen;
        if (!statAt(dir, name, seen))
            continue;
        auto leave = [&](const struct stat& st, const QString& why) {
            if (firstTime("left:" + keyOf(st)))
                sayLeft(done, QStringLiteral("The record %1 of a write was left: %2").arg(recordPath, why));
        };
        if (S_ISLNK(seen.st_mode)) {
            leave(seen, QStringLiteral("it is a link"));
            continue;
        }
        if (!S_ISREG(seen.st_mode)) {
            leave(seen, kindRefusal(seen));
            continue;
        }
        if (seen.st_uid != me) {
            leave(seen, otherUser(seen.st_uid));
            continue;
        }
        // Worked through already, but it could not be removed.
        if (alreadySaid("done:" + keyOf(seen)))
            continue;
        const int fd =
            ::openat(dir, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                leave(seen, QStringLiteral("it cannot be read (%1)").arg(reasonOf(errno)));
            continue;
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
            // Put in place between the look and the open: the next clean
            // looks again.
            ::close(fd);
            continue;
        }
        // A write that runs holds its record's lock. A file system without
        // locks has no running write to tell.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        QByteArray content;
        const bool read = readBounded(fd, maxRecordBytes, content);
        if (m.captured(1) == QLatin1String("new") && read) {
            // Killed before its record was complete: nothing of it was
            // written yet. Its note in the project's folder goes with it
            // where the record got as far as naming it.
            ::unlinkat(dir, encoded(name).constData(), 0);
            if (content.startsWith(recordHeader))
                for (const QByteArray& line : content.split('\n'))
                    if (line.startsWith("home "))
                        dropNote(QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5))), m.captured(2),
                                 rootPath);
            ::close(fd);
            continue;
        }
        if (!read || !content.startsWith(recordHeader)) {
            // What is no record is not read, nor removed.
            leave(opened, !read ? (opened.st_size > maxRecordBytes
                                       ? QStringLiteral("it is larger than %1, no record of a write")
                                             .arg(counted(int(maxRecordBytes >> 20), QStringLiteral("MiB")))
                                       : QStringLiteral("it cannot be read (%1)").arg(reasonOf(errno)))
                                : QStringLiteral("it is no record of a write"));
            ::close(fd);
            continue;
        }
        const QString token = m.captured(2);
        QString what = QStringLiteral("write");
        QStringList homes; // the folders that hold a note of the record
        bool keep = false;
        QStringList refused;
        const QList<QByteArray> lines = content.split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines.at(i);
            const int space = line.indexOf(' ');
            if (space <= 0)
                continue;
            const QString word = QString::fromLatin1(line.left(space));
            const QByteArray value = line.mid(space + 1);
            const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(value));
            if (word == QLatin1String("what")) {
                what = QString::fromLatin1(value);
                continue;
            }
            if (word == QLatin1String("home")) {
                homes.append(path);
                continue;
            }
            if (word == QLatin1String("elsewhere") && !followNotes) {
                // Left for a clean of this root of its own.
                keep = true;
                continue;
            }
            const Outcome o = word == QLatin1String("elsewhere") ? cleanElsewhere(path, token)
                                                                 : cleanItem(rootFd, rootPath, word, path, token, what);
            done += o.lines;
            keep = keep || o.keep;
            if (!o.refused.isEmpty())
                refused.append(o.refused);
        }
        if (!refused.isEmpty())
            sayLeft(done, QStringLiteral("The record %1 of an interrupted %2 named what no write of the program makes; "
                                       "left alone: %3")
                            .arg(recordPath, what, refused.join(QLatin1String("; "))));
        if (!keep && ::unlinkat(dir, encoded(name).constData(), 0) != 0 && errno != ENOENT) {
            // Not worked through again in this process; a later one finds
            // done what was done.
            firstTime("done:" + keyOf(opened));
            sayLeft(done, QStringLiteral("The record %1 of a write could not be removed (%2)")
                            .arg(recordPath, reasonOf(errno)));
        } else if (!keep) {
            // Its notes in the other folders have nothing left to point to.
            for (const QString& home : homes)
                dropNote(home, token, rootPath);
        }
        ::close(fd);
    }
    ::close(dir);
    ::unlinkat(rootFd, recordFolder, AT_REMOVEDIR);
    return done;
}

} // namespace

QString kyPendingWrites::folderName()
{
    return QString::fromLatin1(recordFolder);
}

QString kyPendingWrites::rootFor(const QString& file)
{
    // The file's own folder, whichever project is open: every writer of a
    // folder looks for the records of the others in one place.
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QByteArray kyPendingWrites::identityOf(const QString& path)
{
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0)
        return errno == ENOENT ? QByteArray("none") : QByteArray();
    return identityText(st);
}

void kyPendingWrites::setLeftNotice(std::function<void(const QString&)> notice)
{
    leftNotice() = std::move(notice);
}

void kyPendingWrites::setTestHook(std::function<void(const QString&, const QString&)> hook)
{
    testHook() = std::move(hook);
}

bool kyPendingWrites::Record::begin(const QString& root, const QString& what, const QVector<Item>& items,
                                    bool durable, const QString& givenToken, const QStringList& notedIn)
{
    end();
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString token = kySafeFileWriter::isToken(givenToken) ? givenToken : kySafeFileWriter::newToken();
    const QByteArray header = recordHeader + "what " + what.toLatin1() + '\n';
    // Every other folder that must find the write notes its root first: the
    // open project's (its next open finishes or undoes the write) and the
    // other folders the write makes files in (the next write there does).
    // Where such a folder takes no note, the next write into this root
    // still finds the record.
    QStringList noted;
    const QString home = homeRoot();
    if (!home.isEmpty())
        noted.append(home);
    for (const QString& folder : notedIn)
        noted.append(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    noted.removeDuplicates();
    noted.removeAll(rootPath);
    const QByteArray note = header + "elsewhere " + encoded(rootPath).toPercentEncoding("/") + "\nend\n";
    for (const QString& folder : noted) {
        const int fd = placeRecord(folder, note, durable, token, true);
        if (fd >= 0)
            m_notes.append({folder, fd});
    }
    QByteArray text = header;
    for (const Note& n : m_notes)
        text += "home " + encoded(n.root).toPercentEncoding("/") + '\n';
    for (const Item& item : items) {
        const QString relative = relativeTo(rootPath, item.path);
        if (!relative.isEmpty())
            text += QByteArray(wordOf(item.kind)) + ' ' + encoded(relative).toPercentEncoding("/") + '\n';
    }
    text += "end\n";
    m_fd = placeRecord(rootPath, text, durable, token, false);
    m_name = QStringLiteral("w-") + token;
    if (m_fd < 0) {
        dropNotes();
        return false;
    }
    m_root = rootPath;
    return true;
}

void kyPendingWrites::Record::dropNotes()
{
    for (Note& n : m_notes)
        dropRecord(n.root, m_name, n.fd);
    m_notes.clear();
}

void kyPendingWrites::Record::end()
{
    if (m_fd >= 0)
        dropRecord(m_root, m_name, m_fd);
    // The notes go after the record they point to.
    dropNotes();
}

void kyPendingWrites::Record::abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    for (const Note& n : m_notes)
        ::close(n.fd);
    m_notes.clear();
}

void kyPendingWrites::setHome(const QString& root)
{
    const QMutexLocker locker(&homeLock());
    homePath() = root.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(root).absoluteFilePath());
}

QString kyPendingWrites::home()
{
    return homeRoot();
}

bool kyPendingWrites::removeTree(int parent, const QString& name)
{
    struct stat st;
    if (!statAt(parent, name, st))
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    return removeTreeAt(parent, name, name, st.st_dev, 0);
}

bool kyPendingWrites::removeTree(const QString& folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= path.size())
        return false;
    const int parent = ::open(encoded(slash == 0 ? QStringLiteral("/") : path.left(slash)).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno == ENOENT;
    struct stat st;
    bool ok;
    if (!statAt(parent, path.mid(slash + 1), st))
        ok = errno == ENOENT;
    else
        ok = S_ISDIR(st.st_mode) && removeTreeAt(parent, path.mid(slash + 1), path, st.st_dev, 0);
    ::close(parent);
    return ok;
}

QStringList kyPendingWrites::clean(const QString& root, const std::function<void(const QString&)>& say)
{
    // A clean inside a clean of this thread (a note followed) says where
    // the outer one says.
    const std::function<void(const QString&)>* outer = sayingTo;
    if (say)
        sayingTo = &say;
    struct Restore {
        const std::function<void(const QString&)>* outer;
        ~Restore() { sayingTo = outer; }
    } restore{outer};
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const int rootFd = ::open(encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return QStringList();
    const QStringList done = cleanRoot(rootFd, rootPath, true);
    ::close(rootFd);
    return done;
}

void kyPendingWrites::cleanBeforeWrite(const QString& root)
{
    clean(root, [](const QString& line) { sessionLog.writeWarning(line); });
}
