/*
 * Does the low-level file steps of a recovery relative to open folder descriptors, so that a
 * folder swapped for a link midway cannot redirect a step. partsOf() checks and splits a relative
 * name, openFolderOf() walks to its folder, and the calls ending in At act on one name there.
 * Failures come back as return values with the reason in errno, which the folder walks keep across
 * close(). What the recovery has to say goes through addLine() and sayLeft(), which pass each line
 * on at once to the function set for the thread.
 */
#include "common/kyPendingFiles.h"

#include "common/kyOwnFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Each level of removeTreeAt() holds a descriptor open while it goes deeper, so this limits open
// descriptors as well as recursion.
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

// Where the lines of the recovery that runs on this thread are said as
// they come (cleanBeforeWrite: the session log), so that a line is said
// before the record it tells of goes; none for clean().
thread_local const std::function<void(const QString&)>* sayingTo = nullptr;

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

} // namespace

QByteArray kyPendingFiles::encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// canonicalFilePath() is empty for a path where nothing exists; the fallback is then absolute and
// cleaned, but its links are not resolved.
QString kyPendingFiles::realPathOf(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : real;
}

QString kyPendingFiles::reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int kyPendingFiles::openFolderAt(int dir, const QString& name)
{
    return ::openat(dir, encoded(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder that holds the last part: for a, b, c.txt it opens a, then b, and returns b for
// the caller to close. A single part gives a duplicate of dir.
int kyPendingFiles::openFolderOf(int dir, const QStringList& parts)
{
    // The loop closes each descriptor it leaves, so it starts from a duplicate and the caller's
    // dir stays open.
    int at = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; at >= 0 && i + 1 < parts.size(); ++i) {
        const int next = openFolderAt(at, parts.at(i));
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

// Goes down from / one part at a time because O_NOFOLLOW guards only the last part of a path; in a
// single open, links further up would be followed.
int kyPendingFiles::openRealFolder(const QString& absolute)
{
    if (!absolute.startsWith(QLatin1Char('/'))) {
        errno = EINVAL;
        return -1;
    }
    int at = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (at < 0)
            break;
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            ::close(at);
            errno = EINVAL;
            return -1;
        }
        int next = openFolderAt(at, part);
        int error = errno;
        // A link on the way is said as a link, not as no folder.
        struct stat st;
        if (next < 0 && error == ENOTDIR && statAt(at, part, st) && S_ISLNK(st.st_mode))
            error = ELOOP;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

bool kyPendingFiles::statAt(int dir, const QString& name, struct stat& st)
{
    return ::fstatat(dir, encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

QStringList kyPendingFiles::namesIn(int dir)
{
    QStringList names;
    // closedir() closes the descriptor it was given, so the listing works on a duplicate. The
    // duplicate shares its read position with dir, hence the rewind before reading.
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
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
    // The order a file system lists names in is not fixed; sorting makes each pass over a folder
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool kyPendingFiles::readBounded(int fd, qint64 limit, QByteArray& out)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || st.st_size > limit) {
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        return false;
    }
    // Read aside: a failed read leaves out as it was.
    QByteArray read;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        read.append(buffer, int(n));
        // Checked again while reading, since the file may have grown after fstat() gave its size.
        if (read.size() > limit) {
            errno = EFBIG;
            return false;
        }
    }
    out.swap(read);
    return true;
}

// An empty list means the name is refused: "/a", "a//b" and "../a" give none, "a/b" gives two
// parts. No accepted name can climb out of the folder it is resolved in.
QStringList kyPendingFiles::partsOf(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0)))
        return QStringList();
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return QStringList();
    return parts;
}

QString kyPendingFiles::relativeTo(const QString& root, const QString& path)
{
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The closing slash keeps root /data from matching /database/x; the root / has one already.
    const QString prefix = r == QLatin1String("/") ? r : r + QLatin1Char('/');
    return p.startsWith(prefix) && p.size() > prefix.size() ? p.mid(prefix.size()) : QString();
}

// Removes what it can and returns true only when the whole tree is gone. A link inside is unlinked
// itself, never followed.
bool kyPendingFiles::removeTreeAt(int parent, const QString& name, const QString& path, dev_t device, int depth)
{
    if (depth > maxTreeDepth)
        return false;
    const int fd = openFolderAt(parent, name);
    if (fd < 0)
        return false;
    struct stat st;
    // Another device number means something is mounted here; the removal does not cross into it.
    if (::fstat(fd, &st) != 0 || st.st_dev != device) {
        ::close(fd);
        return false;
    }
    bool whole = true;
    for (const QString& n : namesIn(fd)) {
        struct stat e;
        // An entry that vanished since the listing needs no removal and does not count as a
        // failure.
        if (!statAt(fd, n, e))
            continue;
        const QString below = path + QLatin1Char('/') + n;
        if (S_ISDIR(e.st_mode)) {
            hook("enter", below);
            // The call stands before "&& whole" so that an earlier failure does not keep the
            // remaining entries from being tried.
            whole = removeTreeAt(fd, n, below, device, depth + 1) && whole;
        } else {
            whole = unlinkAt(fd, n, below) == 0 && whole;
        }
    }
    ::close(fd);
    return unlinkAt(parent, name, path, AT_REMOVEDIR) == 0 && whole;
}

QString kyPendingFiles::kindRefusal(const struct stat& st)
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

QString kyPendingFiles::otherUser(uid_t uid)
{
    return kyOwnFile::belongsTo(uid);
}

int kyPendingFiles::renameAt(int dir, const QString& from, const QString& to, const QString& shown, bool noReplace)
{
    hook("call", shown);
    if (noReplace) {
        // With this flag an existing target makes the rename fail with EEXIST instead of being
        // overwritten, with no gap between check and rename.
        const int rc = ::renameat2(dir, encoded(from).constData(), dir, encoded(to).constData(), RENAME_NOREPLACE);
        // A file system without the flag: the look at the target just
        // before stands alone.
        if (rc == 0 || (errno != EINVAL && errno != ENOSYS))
            return rc;
    }
    return ::renameat(dir, encoded(from).constData(), dir, encoded(to).constData());
}

int kyPendingFiles::linkAt(int dir, const QString& from, const QString& to, const QString& shown)
{
    hook("call", shown);
    return ::linkat(dir, encoded(from).constData(), dir, encoded(to).constData(), 0);
}

int kyPendingFiles::unlinkAt(int dir, const QString& name, const QString& shown, int flags)
{
    hook("call", shown);
    return ::unlinkat(dir, encoded(name).constData(), flags);
}

bool kyPendingFiles::writeEvery(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // A write may take only part: if 60 of 100 bytes went, the next call starts at byte 60 and
        // asks for 40.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so a reason is supplied for the caller to report.
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool kyPendingFiles::writeAll(int fd, const QByteArray& bytes, const QString& shown)
{
    hook("call", shown);
    return writeEvery(fd, bytes);
}

int kyPendingFiles::truncateTo(int fd, qint64 size, const QString& shown)
{
    hook("call", shown);
    return ::ftruncate(fd, off_t(size));
}

int kyPendingFiles::sync(int fd, const QString& shown)
{
    hook("call", shown);
    return ::fsync(fd);
}

void kyPendingFiles::setHook(std::function<void(const QString&, const QString&)> hook)
{
    testHook() = std::move(hook);
}

void kyPendingFiles::hook(const char* stage, const QString& path)
{
    if (testHook())
        testHook()(QString::fromLatin1(stage), path);
}

void kyPendingFiles::setLeftNotice(std::function<void(const QString&)> notice)
{
    leftNotice() = std::move(notice);
}

void kyPendingFiles::addLine(QStringList& lines, const QString& line)
{
    lines.append(line);
    if (sayingTo && *sayingTo)
        (*sayingTo)(line);
}

// Unlike addLine(), this also reaches the notice set for the whole process, whichever thread the
// recovery runs on.
void kyPendingFiles::sayLeft(QStringList& lines, const QString& line)
{
    addLine(lines, line);
    if (leftNotice())
        leftNotice()(line);
}

// Keeps the address of say, not a copy, so the function must outlive this object. An empty
// function leaves the outer one in force.
kyPendingFiles::SayingTo::SayingTo(const std::function<void(const QString&)>& say)
    : m_outer(sayingTo)
{
    // A recovery inside a recovery of this thread (a note followed) says
    // where the outer one says.
    if (say)
        sayingTo = &say;
}

kyPendingFiles::SayingTo::~SayingTo()
{
    sayingTo = m_outer;
}

// Lookup and insertion happen under one lock, so of two threads with the same key just one gets
// true.
bool kyPendingFiles::firstTime(const QByteArray& key)
{
    const QMutexLocker locker(&saidLock());
    if (saidKeys().contains(key))
        return false;
    saidKeys().insert(key);
    return true;
}

// Only looks: the key is not recorded, so a later firstTime() can still return true.
bool kyPendingFiles::alreadySaid(const QByteArray& key)
{
    const QMutexLocker locker(&saidLock());
    return saidKeys().contains(key);
}

// Device and inode name the file, but an inode number can be used again after a removal; the
// change time tells the new file, or a changed one, apart. Device 5, inode 17, changed at 100 s
// and 7 ns gives "5:17:100.7".
QByteArray kyPendingFiles::keyOf(const struct stat& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':'
           + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}
