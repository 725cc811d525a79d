#include "common/kyOwnFile.h"

#include "common/kyMainServices.h"
#include "common/kyServicesFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString parentOf(const QString& absolute)
{
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

bool isUnder(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// Where an absolute path really is: its deepest existing part with every
// link resolved, the rest of the path after it.
QString realLocation(const QString& absolute)
{
    QString head = absolute;
    QString tail;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return tail.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + tail);
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return absolute;
        tail = tail.isEmpty() ? head.mid(slash + 1) : head.mid(slash + 1) + QLatin1Char('/') + tail;
        head = head.left(slash);
    }
}

bool lstatLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The first folder from the root down to (and with) folder whose real
// location lies outside the root's; empty when there is none.
QString folderLeadingOutside(const QString& folder, const QString& root)
{
    const QString realRoot = realLocation(root);
    if (isUnder(realLocation(folder), realRoot))
        return QString();
    // Name the folder that is the link: the first on the way down that
    // leaves the root.
    QString at = root;
    const QStringList parts = folder.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        at = at == QLatin1String("/") ? at + part : at + QLatin1Char('/') + part;
        if (!isUnder(realLocation(at), realRoot))
            return at;
    }
    return folder;
}

// True when this process may remove and replace other users' files in a
// folder with the sticky bit (the capability CAP_FOWNER, which root
// usually holds).
bool mayReplaceOthersFiles()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("CapEff:")) {
                bool ok = false;
                const quint64 caps = line.mid(7).trimmed().toULongLong(&ok, 16);
                if (ok)
                    return (caps >> 3) & 1u; // CAP_FOWNER
            }
    }
    return ::geteuid() == 0;
}

QString refusalText(const QString& path, const QString& folder, const QString& root)
{
    return QStringLiteral("Cannot write the file %1: the folder %2 is a link that leads outside %3")
        .arg(path, folder, root);
}

} // namespace

QString kyOwnFile::rootOf(const QString& path)
{
    const QString absolute = cleanAbsolute(path);
    QString best;
    // Background writes resolve their root here too: the folders are read
    // as any thread may read them.
    for (const QString& folder : {servicesDataPath(), servicesTempPath()}) {
        if (folder.isEmpty())
            continue;
        const QString root = cleanAbsolute(folder);
        if (absolute != root && isUnder(absolute, root) && root.size() > best.size())
            best = root;
    }
    return best.isEmpty() ? parentOf(absolute) : best;
}

QString kyOwnFile::target(const QString& path, QString* refusal)
{
    if (path.isEmpty()) {
        if (refusal)
            *refusal = QStringLiteral("No file name given");
        return QString();
    }
    const QString absolute = cleanAbsolute(path);
    const QString root = rootOf(absolute);
    const QString folder = parentOf(absolute);
    const QString outside = folderLeadingOutside(folder, root);
    if (!outside.isEmpty()) {
        if (refusal)
            *refusal = refusalText(path, outside, root);
        return QString();
    }
    if (!lstatLink(absolute))
        return absolute;
    // The end of the chain of links, when there is one and it lies inside.
    const QString end = linkEnd(absolute);
    if (end.isEmpty())
        return absolute; // a loop, or too long a chain
    return isUnder(realLocation(end), realLocation(root)) ? end : absolute;
}

QString kyOwnFile::linkEnd(const QString& path)
{
    QFileInfo info(cleanAbsolute(path));
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QString() : cleanAbsolute(info.filePath());
}

QString kyOwnFile::notReplaceable(const QString& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
        return QString();
    // One rule for a link, wherever it leads: a write goes only to a
    // regular file or to nothing. A link target() left in place (it leads
    // outside the root, nowhere or round in a loop) is replaced when it
    // leads to a regular file or to nothing; a link to anything else (a
    // device, the null device too, a named pipe, a socket, a folder) is
    // refused as what it leads to is, and stays. A link target() followed
    // (file is its end, path the name given) is said by its own name.
    bool leads = false;
    if (S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0 || S_ISREG(st.st_mode))
            return QString();
        leads = true;
    } else if (file != path) {
        leads = lstatLink(path);
    }
    QString what;
    if (S_ISDIR(st.st_mode))
        what = QStringLiteral("a folder");
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        what = QStringLiteral("a device, not a regular file");
    else if (S_ISFIFO(st.st_mode))
        what = QStringLiteral("a named pipe, not a regular file");
    else if (S_ISSOCK(st.st_mode))
        what = QStringLiteral("a socket, not a regular file");
    else
        what = QStringLiteral("not a regular file");
    return QStringLiteral("Cannot write the file %1: %2 %3")
        .arg(shownPath(path), leads ? QStringLiteral("it leads to") : QStringLiteral("it is"), what);
}

QString kyOwnFile::renameRefusal(const QString& file, const QString& path)
{
    struct stat st;
    struct stat dir;
    const QString folder = parentOf(cleanAbsolute(file));
    if (::lstat(QFile::encodeName(file).constData(), &st) != 0
        || ::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        return QString();
    return stickyFolderRefusal(st, dir, path, folder, Reach::Replace);
}

QString kyOwnFile::stickyFolderRefusal(const struct stat& st, const struct stat& folderStatus, const QString& path,
                                       const QString& folder, Reach reach)
{
    if (st.st_uid == ::geteuid() || !(folderStatus.st_mode & S_ISVTX))
        return QString();
    if (reach == Reach::Replace && (folderStatus.st_uid == ::geteuid() || mayReplaceOthersFiles()))
        return QString();
    return QStringLiteral("Cannot write the file %1: %2, and in its folder %3, which other users may write in "
                          "(sticky), %4")
        .arg(shownPath(path), belongsTo(st.st_uid), shownPath(folder),
             reach == Reach::Replace ? QStringLiteral("only its owner may replace it")
                                     : QStringLiteral("nothing is written into it, which would be its owner's to read"));
}

QString kyOwnFile::belongsTo(unsigned uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid_t(uid), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return QStringLiteral("it belongs to another user (%1, uid %2)")
            .arg(QString::fromLocal8Bit(found->pw_name))
            .arg(quint64(uid));
    return QStringLiteral("it belongs to another user (uid %1)").arg(quint64(uid));
}

QString kyOwnFile::linkReplaced(const QString& file, const QString& path)
{
    if (!lstatLink(file))
        return QString();
    // target() leaves a link in place only when it leads outside the root
    // (to a file or to none) or round in a loop.
    struct stat end;
    const QString how = ::stat(QFile::encodeName(file).constData(), &end) != 0 && errno == ELOOP
                            ? QStringLiteral("leads round in a loop")
                            : QStringLiteral("leads outside %1").arg(shownPath(rootOf(file)));
    return QStringLiteral("The file %1 was a link that %2: the file written takes its place, and nothing was "
                          "written where the link led")
        .arg(shownPath(path), how);
}

QString kyOwnFile::appendTarget(const QString& path, QString* error)
{
    const QString file = target(path, error);
    if (file.isEmpty())
        return file;
    // Only a regular file takes an append: a named pipe would block the
    // write, a device swallow it.
    QString why = notReplaceable(file, path);
    // Nor another user's file in a shared folder with the sticky bit: the
    // append would write into it.
    struct stat st;
    struct stat dir;
    const QString folder = parentOf(file);
    if (why.isEmpty() && ::stat(QFile::encodeName(file).constData(), &st) == 0 && !lstatLink(file)
        && ::stat(QFile::encodeName(folder).constData(), &dir) == 0)
        why = stickyFolderRefusal(st, dir, path, folder, Reach::Append);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return QString();
    }
    // A link that stays in its place is one that leads outside: it goes, and
    // the append makes a file of its own.
    if (lstatLink(file) && ::unlink(QFile::encodeName(file).constData()) != 0) {
        if (error)
            *error = QStringLiteral("Cannot write the file %1: the link in its place cannot be removed").arg(shownPath(path));
        return QString();
    }
    return file;
}

bool kyOwnFile::makeFolder(const QString& folder, QString* error)
{
    const QString absolute = cleanAbsolute(folder);
    const QString root = rootOf(absolute + QStringLiteral("/x"));
    const QString outside = folderLeadingOutside(absolute, root);
    if (!outside.isEmpty()) {
        if (error)
            *error = QStringLiteral("Cannot make the folder %1: the folder %2 is a link that leads outside %3")
                         .arg(shownPath(folder), shownPath(outside), shownPath(root));
        return false;
    }
    if (QDir().mkpath(absolute))
        return true;
    if (error)
        *error = QStringLiteral("Cannot make the folder %1").arg(shownPath(folder));
    return false;
}

bool kyOwnFile::isLink(const QString& path)
{
    return lstatLink(path);
}
