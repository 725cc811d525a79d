#include "common/kyPendingWrites.h"

#include "common/kyFileIdentity.h"
#include "common/kyPendingFiles.h"
#include "common/kyPendingSweep.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using F = kyPendingFiles;

const char recordFolder[] = ".kyln-pending";

// Said once per root and reason: a write that goes on without a record.
void sayUnrecorded(const QString& root, const QString& why)
{
    if (!F::firstTime("unrecorded:" + QFile::encodeName(root) + '\n' + why.toUtf8()))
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

// The tokens of the records this process is making or holds: between its
// making and its lock a record looks like one of a write that was killed,
// and while its write runs a sweep on another thread leaves it alone.
QMutex& runningLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, int>& runningTokens()
{
    static QHash<QString, int> tokens;
    return tokens;
}

void markRunning(const QString& token, int delta)
{
    const QMutexLocker locker(&runningLock());
    int& count = runningTokens()[token];
    count += delta;
    if (count <= 0)
        runningTokens().remove(token);
}

// Makes the record of the text in the root's record folder, locked, under
// its final name "w-TOKEN"; its descriptor (which holds the lock), or -1
// when no record could be made there. quiet: a failure is not said (a note
// in the project's folder, which the write does not need).
int placeRecord(const QString& rootPath, const QByteArray& text, bool durable, const QString& token, bool quiet)
{
    const int rootFd = ::open(F::encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    markRunning(token, 1);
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
                    unrecorded(QStringLiteral("its record folder %1 cannot be made (%2)").arg(folder, F::reasonOf(made)));
                break;
            }
            if (error == ENOENT)
                continue;
            if (F::statAt(rootFd, QString::fromLatin1(recordFolder), st) && S_ISLNK(st.st_mode))
                unrecorded(QStringLiteral("its record folder %1 is a link").arg(folder));
            else if (error == ENOTDIR)
                unrecorded(QStringLiteral("its record folder %1 is no folder").arg(folder));
            else
                unrecorded(QStringLiteral("its record folder %1 cannot be opened (%2)").arg(folder, F::reasonOf(error)));
            break;
        }
        const int fd = ::openat(dir, passing.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            ::close(dir);
            if (error == ENOENT)
                continue;
            unrecorded(QStringLiteral("no record can be made in %1 (%2)").arg(folder, F::reasonOf(error)));
            break;
        }
        // Locked before it has the name a cleaner reads: a record that
        // cannot be locked would be taken for one of a write that ended, so
        // it is never given that name.
        F::hook("lock", folder + QLatin1Char('/') + QString::fromLatin1(passing));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::unlinkat(dir, passing.constData(), 0);
            ::close(fd);
            ::close(dir);
            ::unlinkat(rootFd, recordFolder, AT_REMOVEDIR);
            unrecorded(QStringLiteral("its record cannot be locked (%1)").arg(F::reasonOf(error)));
            break;
        }
        bool ok = F::writeEvery(fd, text) && (!durable || ::fsync(fd) == 0 || errno == EINVAL);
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
            unrecorded(QStringLiteral("no record can be written in %1 (%2)").arg(folder, F::reasonOf(error)));
            break;
        }
        ::close(dir);
        recorded = fd;
    }
    // Held from here on by the record's descriptor.
    if (recorded < 0)
        markRunning(token, -1);
    ::close(rootFd);
    return recorded;
}

// Removes the record of a write that ended, then its lock (fd).
void dropRecord(const QString& rootPath, const QString& name, const QString& token, int& fd)
{
    if (fd < 0)
        return;
    const int rootFd = ::open(F::encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    markRunning(token, -1);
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
    return kyFileIdentity::textOf(path);
}

void kyPendingWrites::setLeftNotice(std::function<void(const QString&)> notice)
{
    F::setLeftNotice(std::move(notice));
}

void kyPendingWrites::setTestHook(std::function<void(const QString&, const QString&)> hook)
{
    F::setHook(std::move(hook));
}

bool kyPendingWrites::runningHere(const QString& token)
{
    const QMutexLocker locker(&runningLock());
    return runningTokens().contains(token);
}

bool kyPendingWrites::Record::begin(const QString& root, const QString& what, const QVector<Item>& items,
                                    bool durable, const QString& givenToken, const QStringList& notedIn)
{
    end();
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString token = kySafeFileWriter::isToken(givenToken) ? givenToken : kySafeFileWriter::newToken();
    const QByteArray header = F::recordHeader + "what " + what.toLatin1() + '\n';
    // Every other folder that must find the write notes its root first: the
    // open project's (its next open finishes or undoes the write) and the
    // other folders the write makes files in (the next write there does).
    // Where such a folder takes no note, the next write into this root
    // still finds the record. Notes and records name folders without links:
    // a note is followed only along a path with none.
    QStringList noted;
    const QString home = homeRoot();
    if (!home.isEmpty())
        noted.append(home);
    for (const QString& folder : notedIn)
        noted.append(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    noted.removeDuplicates();
    noted.removeAll(rootPath);
    const QString realRoot = F::realPathOf(rootPath);
    for (int i = noted.size() - 1; i >= 0; --i)
        if (F::realPathOf(noted.at(i)) == realRoot)
            noted.removeAt(i);
    const QByteArray note = header + "elsewhere " + F::encoded(realRoot).toPercentEncoding("/") + "\nend\n";
    for (const QString& folder : noted) {
        const int fd = placeRecord(folder, note, durable, token, true);
        if (fd >= 0)
            m_notes.append({folder, fd});
    }
    QByteArray text = header;
    for (const Note& n : m_notes)
        text += "home " + F::encoded(F::realPathOf(n.root)).toPercentEncoding("/") + '\n';
    for (const Item& item : items) {
        const QString relative = F::relativeTo(rootPath, item.path);
        if (!relative.isEmpty())
            text += QByteArray(wordOf(item.kind)) + ' ' + F::encoded(relative).toPercentEncoding("/") + '\n';
    }
    text += "end\n";
    m_token = token;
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
        dropRecord(n.root, m_name, m_token, n.fd);
    m_notes.clear();
}

void kyPendingWrites::Record::end()
{
    if (m_fd >= 0)
        dropRecord(m_root, m_name, m_token, m_fd);
    // The notes go after the record they point to.
    dropNotes();
}

void kyPendingWrites::Record::abandon()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        markRunning(m_token, -1);
    }
    m_fd = -1;
    for (const Note& n : m_notes) {
        ::close(n.fd);
        markRunning(m_token, -1);
    }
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
    if (!F::statAt(parent, name, st))
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    return F::removeTreeAt(parent, name, name, st.st_dev);
}

bool kyPendingWrites::removeTree(const QString& folder)
{
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= path.size())
        return false;
    const int parent = ::open(F::encoded(slash == 0 ? QStringLiteral("/") : path.left(slash)).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return errno == ENOENT;
    struct stat st;
    bool ok;
    if (!F::statAt(parent, path.mid(slash + 1), st))
        ok = errno == ENOENT;
    else
        ok = S_ISDIR(st.st_mode) && F::removeTreeAt(parent, path.mid(slash + 1), path, st.st_dev);
    ::close(parent);
    return ok;
}

QStringList kyPendingWrites::clean(const QString& root, const std::function<void(const QString&)>& say)
{
    const F::SayingTo saying(say);
    return kyPendingSweep::clean(root);
}

void kyPendingWrites::cleanBeforeWrite(const QString& root, QStringList* busy)
{
    const std::function<void(const QString&)> say = [](const QString& line) { sessionLog.writeWarning(line); };
    const F::SayingTo saying(say);
    kyPendingSweep::clean(root, busy);
}
