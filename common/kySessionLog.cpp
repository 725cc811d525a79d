#include "kySessionLog.h"

#include "kyLocal8Bit.h"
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

bool kySessionLog::writeLine(QString text)
{
    // Work on threads of their own (a dual operator built during an export)
    // writes here too: one entry at a time, each at the end of the file.
    const std::lock_guard<std::mutex> lock(writing());
    if (m_filePath.isEmpty())
        return false;
    QString why;
    const QString path = kyOwnFile::appendTarget(m_filePath, &why);
    if (path.isEmpty()) {
        sayUnwritable(why);
        return false;
    }
    // Opened without following a link (one put in its place since the
    // check above) and without waiting for a reader of a named pipe; only
    // a regular file takes the entry. In append mode every write lands at
    // the end of the file as it is then, so the entries of other programs
    // writing the same log at once (two runs started in the same second
    // share its name) are never overwritten.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            sayUnwritable(QStringLiteral("Cannot write the file %1: a link was put in its place").arg(path));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        sayUnwritable(QStringLiteral("Cannot write the file %1: it is not a regular file").arg(path));
        return false;
    }
    QByteArray bytes = kyToLocal8Bit(text);
    bytes.append("\r\n", 2);
    // One write for the whole entry: the append puts it in one piece.
    ssize_t written;
    do
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    bool whole = written == ssize_t(bytes.size());
    if (!whole && written > 0) {
        // A partial entry (full disk) is cut off again, so the log keeps
        // whole entries; only while it is still the last thing in the file,
        // never another writer's entry that followed it.
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        if (end >= written && ::fstat(fd, &st) == 0 && st.st_size == end)
            static_cast<void>(::ftruncate(fd, end - written));
    }
    ::close(fd);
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

void kySessionLog::sayUnwritable(const QString& why)
{
    if (m_unwritableSaidFor == m_filePath)
        return;
    m_unwritableSaidFor = m_filePath;
    const QString text = QStringLiteral("The session log is not written: ") + why;
    if (m_warningsToStandardError) {
        const QByteArray bytes = ("kyln: warning: " + text + "\n").toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    } else if (m_unwritableNotice) {
        m_unwritableNotice(text);
    }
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
