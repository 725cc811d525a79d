#include "kySessionLog.h"

#include "kyLocal8Bit.h"
#include "kyMainServices.h"
#include "kyOwnFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QLibraryInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTime>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

kySessionLog sessionLog;

namespace {
// One entry at a time, each at the end of the file.
std::mutex& writing()
{
    static std::mutex m;
    return m;
}
} // namespace

void kySessionLog::setFolder(QString folder)
{
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    const QString path = folder + "/" + "kyln_simulator" + "_" + time.toString("hh-mm-ss") + "_"
                         + date.toString("dd-MM-yyyy") + ".log";
    // Work on other threads may be writing an entry.
    const std::lock_guard<std::mutex> lock(writing());
    m_filePath = path;
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the log's folder cannot be opened: what stands at its name, else what
// the system says.
QString folderFault(const QString& file, const QString& folder, int error)
{
    const QString shown = shownPath(folder);
    struct stat st;
    QString what;
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
        what = S_ISFIFO(st.st_mode) ? QStringLiteral("the folder %1 is a named pipe, not a folder").arg(shown)
               : S_ISREG(st.st_mode) ? QStringLiteral("the folder %1 is a file, not a folder").arg(shown)
                                     : QStringLiteral("the folder %1 is not a folder").arg(shown);
    else if (error == ENOENT)
        what = QStringLiteral("the folder %1 does not exist").arg(shown);
    else if (error == ENOTDIR)
        what = QStringLiteral("a folder on the way to %1 is not a folder").arg(shown);
    else
        what = QStringLiteral("the folder %1 cannot be opened (%2)").arg(shown, systemError(error));
    return QStringLiteral("Cannot write the file %1: %2").arg(shownPath(file), what);
}

} // namespace

bool kySessionLog::writeLine(QString text)
{
    // Work on threads of their own (a dual operator built during an export)
    // writes here too: one entry at a time, each at the end of the file.
    const std::lock_guard<std::mutex> lock(writing());
    if (m_filePath.isEmpty())
        return false;
    const QString path = m_filePath;
    // The log's folder may not lead outside the program's folders.
    QString why;
    if (kyOwnFile::target(path, &why).isEmpty()) {
        sayUnwritable(why);
        return false;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    // The folder as the user set it (links to it are the user's own
    // setup); the file inside it by its own name only.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dir < 0) {
        sayUnwritable(folderFault(path, folder, errno));
        return false;
    }
    // Opened without following a link and without waiting for a reader of
    // a named pipe; only a regular file takes the entry. A link at the
    // log's name (to a file anywhere, in its own folder too) is never
    // written through: it goes, and the log starts a file of its own. In
    // append mode every write lands at the end of the file as it is then,
    // so the entries of other programs writing the same log at once (two
    // runs started in the same second share its name) are never
    // overwritten.
    int fd = -1;
    QString linkNote; // said before the entry: the link the log took the place of
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = ::openat(dir, name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                      0666);
        if (fd >= 0)
            break;
        const int error = errno;
        struct stat st;
        struct stat folderStatus;
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            // Another user's link in a folder every user may write in is
            // that user's file: it stays, and the log is not written.
            if (st.st_uid != ::geteuid() && ::fstat(dir, &folderStatus) == 0 && (folderStatus.st_mode & S_ISVTX)) {
                why = QStringLiteral("Cannot write the file %1: a link stands at its name, %2, and in its folder %3, "
                                     "which other users may write in (sticky), it is left as it is")
                          .arg(shownPath(path), kyOwnFile::belongsTo(st.st_uid), shownPath(folder));
                break;
            }
            char led[4096];
            const ssize_t n = ::readlinkat(dir, name.constData(), led, sizeof led);
            if (attempt == 0 && ::unlinkat(dir, name.constData(), 0) == 0) {
                linkNote = QStringLiteral("The session log %1 was a link%2: the link was removed and the log is a "
                                          "file of its own, nothing was written where the link led")
                               .arg(shownPath(path),
                                    n > 0 ? QStringLiteral(" to %1").arg(QFile::decodeName(QByteArray(led, int(n))))
                                          : QString());
                continue;
            }
            why = QStringLiteral("Cannot write the file %1: a link stands at its name").arg(shownPath(path));
        } else {
            why = kyOwnFile::notReplaceable(path, path);
            // Another user's file where the system keeps this user from
            // opening it (a sticky folder with protected files): said by the
            // rule that refuses it anyway.
            struct stat folderStatus;
            if (why.isEmpty() && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && ::fstat(dir, &folderStatus) == 0)
                why = kyOwnFile::stickyFolderRefusal(st, folderStatus, path, folder, kyOwnFile::Reach::Append);
            const bool missing = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0;
            if (why.isEmpty() && missing && (error == EACCES || error == EPERM || error == EROFS))
                why = QStringLiteral("Cannot write the file %1: the folder %2 takes no new file (%3)")
                          .arg(shownPath(path), shownPath(folder), systemError(error));
            else if (why.isEmpty())
                why = QStringLiteral("Cannot write the file %1: %2").arg(shownPath(path), systemError(error));
        }
        break;
    }
    if (fd < 0) {
        ::close(dir);
        sayUnwritable(why);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ::close(dir);
        sayUnwritable(QStringLiteral("Cannot write the file %1: it is not a regular file").arg(shownPath(path)));
        return false;
    }
    // Another user's file at the log's name in a folder every user may
    // write in (sticky, /tmp): the entries would be that user's to read,
    // so none goes in, as a save refuses such a file. Judged on the file
    // opened, so nothing can take its place between the look and the write.
    struct stat folderStatus;
    if (::fstat(dir, &folderStatus) == 0) {
        why = kyOwnFile::stickyFolderRefusal(st, folderStatus, path, folder, kyOwnFile::Reach::Append);
        if (!why.isEmpty()) {
            ::close(fd);
            ::close(dir);
            sayUnwritable(why);
            return false;
        }
    }
    ::close(dir);
    QByteArray bytes;
    if (!linkNote.isEmpty()) {
        // Said where the log's warnings go, and as the log's first entry.
        if (m_warningsToStandardError) {
            const QByteArray warning = ("kyln: warning: " + linkNote + "\n").toUtf8();
            std::fwrite(warning.constData(), 1, size_t(warning.size()), stderr);
            std::fflush(stderr);
        }
        bytes = kyToLocal8Bit(linkNote) + "\r\n";
    }
    bytes += kyToLocal8Bit(text);
    bytes.append("\r\n", 2);
    // One write for the whole entry: the append puts it in one piece.
    ssize_t written;
    do
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    const int error = errno;
    const bool whole = written == ssize_t(bytes.size());
    if (!whole && written > 0) {
        // A partial entry (full disk) is cut off again, so the log keeps
        // whole entries; only while it is still the last thing in the file,
        // never another writer's entry that followed it.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= written && ::fstat(fd, &st) == 0 && st.st_size == end)
            static_cast<void>(::ftruncate(fd, end - written));
    }
    ::close(fd);
    if (!whole)
        sayUnwritable(written < 0 ? QStringLiteral("Cannot write the file %1 whole: %2")
                                        .arg(shownPath(path), systemError(error))
                                  : QStringLiteral("Cannot write the file %1 whole: only %2 of the %3 bytes of an "
                                                   "entry could be written (is the disk full?)")
                                        .arg(shownPath(path))
                                        .arg(qint64(written))
                                        .arg(bytes.size()),
                      true);
    return whole;
}

bool kySessionLog::writeWarning(const QString& text)
{
    if (m_warningsToStandardError) {
        const QByteArray bytes = ("kyln: warning: " + text.trimmed() + "\n").toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }
    return writeLine(text);
}

void kySessionLog::sayUnwritable(const QString& why, bool afterOpen)
{
    if (m_unwritableSaidFor == m_filePath)
        return;
    m_unwritableSaidFor = m_filePath;
    const QString text = (afterOpen ? QStringLiteral("The session log is not written whole: ")
                                    : QStringLiteral("The session log is not written: "))
                         + why;
    // Said where a batch run and a program started from a terminal are
    // read, and in the window.
    const QByteArray bytes = ("kyln: warning: " + text + "\n").toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    if (m_unwritableNotice)
        m_unwritableNotice(text);
}

void kySessionLog::setUnwritableNotice(std::function<void(const QString&)> notice)
{
    const std::lock_guard<std::mutex> lock(writing());
    m_unwritableNotice = std::move(notice);
}

void kySessionLog::setWarningsToStandardError(bool on)
{
    m_warningsToStandardError = on;
}

QString kySessionLog::getFilePath() const
{
    const std::lock_guard<std::mutex> lock(writing());
    return m_filePath;
}

namespace {
std::unique_ptr<QSettings>& settingsHolder()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// No settings file comes near this; a larger one is no settings file.
constexpr qint64 maxSettingsBytes = qint64(16) << 20;

// The files the settings store reads, user scope first: the application's
// and the organisation's file in the user's configuration folder and in the
// system's configuration folders.
QStringList settingsFiles()
{
    const QString org = QCoreApplication::organizationName();
    const QString app = QCoreApplication::applicationName();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.append(QLibraryInfo::location(QLibraryInfo::SettingsPath));
    folders.removeDuplicates();
    QStringList files;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        if (!app.isEmpty())
            files.append(folder + QLatin1Char('/') + org + QLatin1Char('/') + app + QStringLiteral(".conf"));
        files.append(folder + QLatin1Char('/') + org + QStringLiteral(".conf"));
    }
    return files;
}

// Why the settings file at path, which cannot be reached, cannot be read or
// written there: the first folder on its way, or the file itself, that is a
// link leading to nothing or round in a loop, or a folder on its way that is
// no folder; for the user's own file (own) also a folder on its way that
// this user may not search. Empty when the way simply ends (the file or a
// folder does not exist yet: the store makes them when it writes).
QString settingsPathFault(const QString& path, bool own)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString prefix;
    for (int i = 0; i < parts.size(); ++i) {
        prefix += (i > 0 ? QStringLiteral("/") : QString()) + parts.at(i);
        if (parts.at(i).isEmpty())
            continue;
        const bool last = i == parts.size() - 1;
        const QString what = last ? QStringLiteral("the settings file") : QStringLiteral("the settings folder");
        const QByteArray name = QFile::encodeName(prefix);
        struct stat st;
        if (::stat(name.constData(), &st) == 0) {
            if (!last && !S_ISDIR(st.st_mode))
                return QStringLiteral("the settings folder %1 is no folder").arg(prefix);
            continue;
        }
        const int error = errno;
        // A folder on the way that this user may not search hides the file:
        // it can be neither read nor written.
        if (error == EACCES && own)
            return QStringLiteral("the settings folder %1 cannot be read (%2)")
                .arg(prefix.left(prefix.lastIndexOf(QLatin1Char('/'))), QString::fromLocal8Bit(std::strerror(error)));
        struct stat link;
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return error == ELOOP ? QStringLiteral("%1 %2 is a link that leads round in a loop").arg(what, prefix)
                                  : QStringLiteral("%1 %2 is a link that leads to no %3")
                                        .arg(what, prefix, last ? QStringLiteral("file") : QStringLiteral("folder"));
        return QString();
    }
    return QString();
}

// Why the settings file cannot be read as one: not a regular file (a named
// pipe would block the start for ever, a device never end), too large, a
// link that leads to no file or round in a loop, or a folder on its way
// that is such a link or no folder at all (the store could neither read
// nor write it there); for the user's own file (own, the one the store
// writes) also a file or a folder this user may not read. Empty for a
// regular file and for a file that does not exist.
QString settingsFileFault(const QString& path, bool own)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return settingsPathFault(path, own);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("the settings file %1 is not a regular file").arg(path);
    if (qint64(st.st_size) > maxSettingsBytes)
        return QStringLiteral("the settings file %1 is too large (%2 bytes)").arg(path).arg(qint64(st.st_size));
    if (own && ::access(name.constData(), R_OK) != 0)
        return QStringLiteral("the settings file %1 cannot be read (%2)")
            .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

// Why the store, which reads the settings file at path, cannot write it:
// the file is read-only, or the folder that holds it (or the nearest
// existing folder above it, where the store would make the missing ones)
// takes no file. Empty when it can be written.
QString settingsWriteFault(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0) {
        if (::access(name.constData(), W_OK) != 0)
            return QStringLiteral("the settings file %1 is read-only (%2)")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    while (!folder.isEmpty() && ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    if (folder.isEmpty() || !S_ISDIR(st.st_mode))
        return QString();
    // A file of its own beside the settings is how the store writes them
    // (a lock file, a temporary that replaces the file).
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("the settings folder %1 is read-only (%2)")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}
} // namespace

QSettings* appSettings()
{
    std::unique_ptr<QSettings>& settings = settingsHolder();
    if (!settings) {
        const QStringList files = settingsFiles();
        for (const QString& path : files) {
            const QString fault = settingsFileFault(path, path == files.first());
            if (fault.isEmpty())
                continue;
            const QByteArray text =
                ("kyln: warning: " + fault + "; the program starts with the default settings and leaves it as it "
                                             "is\n")
                    .toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
            std::fflush(stderr);
            // A store of no file: nothing is read, and nothing is written
            // (the empty name cannot be opened).
            settings = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
            return settings.get();
        }
        // The user's own file is the one the store writes: settings that
        // cannot be kept are read all the same, and the warning says that
        // changes go with the program's end.
        const QString fault = files.isEmpty() ? QString() : settingsWriteFault(files.first());
        if (!fault.isEmpty()) {
            const QByteArray text =
                ("kyln: warning: " + fault + "; the program starts with the settings it can read and cannot save "
                                             "changes to them\n")
                    .toUtf8();
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
            std::fflush(stderr);
        }
        settings = std::make_unique<QSettings>();
    }
    return settings.get();
}

void restartAppSettings()
{
    std::unique_ptr<QSettings>& settings = settingsHolder();
    if (settings)
        settings->sync();
    settings.reset();
}
