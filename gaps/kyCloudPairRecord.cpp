/*
 * Writes, reads and judges the small JSON record that ties a cloud folder to one pair of parts,
 * and words the refusals for folders, records and member files. judge() is the full check: it
 * looks for the folder, lets folderRefusal() examine it, then has read() fetch the record and
 * compares the names. The refusal methods return a reason, or an empty string for no objection,
 * and take their wording for links from describeLink(). Reasons start with a verb, so that a path
 * can be put in front. No state is kept between calls.
 */
#include "gaps/kyCloudPairRecord.h"

#include "common/kyMainServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// bytes() writes this text and read() demands it letter for letter, so changing it would make
// judge() refuse the folders that carry the present one.
const char* const kKind = "random gap cloud";

// Two part names: a few hundred bytes; far more is no record of ours.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Compares text only, so both paths must be clean and absolute with their links resolved. The
// character after the prefix must be a slash: /data/proj2 starts with /data/proj but does not lie
// under it.
bool isUnder(const QString& path, const QString& folder)
{
    // Without this an empty folder would hold every absolute path, whose character at index 0 is a
    // slash. memberRefusal() relies on it when the cloud has no canonical path.
    if (folder.isEmpty())
        return false;
    if (folder == QLatin1String("/"))
        return true;
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// The root as it really is (its links resolved), or as given when it does
// not exist.
QString realRoot(const QString& root)
{
    // The paths compared with the root are canonical, so the root must be too: if /proj is a link
    // to /data/proj, the file /data/proj/x would otherwise seem to lie outside.
    const QString canonical = QFileInfo(root).canonicalFilePath();
    return canonical.isEmpty() ? cleanAbsolute(root) : canonical;
}

QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("is a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("is a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("is a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder");
    return QStringLiteral("is no regular file");
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString kyCloudPairRecord::fileName()
{
    return QStringLiteral("cloudPair.json");
}

QByteArray kyCloudPairRecord::bytes(const QString& upperPart, const QString& lowerPart)
{
    QJsonObject o;
    o.insert(QStringLiteral("kind"), QLatin1String(kKind));
    o.insert(QStringLiteral("upperPart"), upperPart);
    o.insert(QStringLiteral("lowerPart"), lowerPart);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Follows the chain link by link, since canonicalFilePath() gives an empty string for a loop as
// well as for a missing target. The text shows the first target, while the words about the project
// rest on the final end.
QString kyCloudPairRecord::describeLink(const QString& path, const QString& root)
{
    QFileInfo info(path);
    const QString first = info.symLinkTarget();
    // In a loop such as a to b to a, info is still a link after forty steps, which is how the loop
    // is told below. A chain of more than forty links gets the same wording.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth) {
        const QString next = QFile::symLinkTarget(info.absoluteFilePath());
        if (next.isEmpty())
            break;
        info.setFile(next);
    }
    const QString shownFirst = QDir::toNativeSeparators(first.isEmpty() ? info.filePath() : first);
    if (info.isSymLink())
        return QStringLiteral("a link in a loop");
    const QString end = info.canonicalFilePath();
    if (end.isEmpty())
        return QStringLiteral("a link to %1, which does not exist").arg(shownFirst);
    if (!root.isEmpty() && !isUnder(end, realRoot(root)))
        return QStringLiteral("a link to %1, outside the project").arg(shownFirst);
    return QStringLiteral("a link to %1").arg(shownFirst);
}

// Checks first by path, which gives an exact reason, then on the open descriptor, which shows what
// is really being read. The names are written only on Pair and why only on Unreadable; otherwise
// the caller's strings stay as they were. A folder that is itself a link is followed here, so
// judge() calls folderRefusal() first.
kyCloudPairRecord::State kyCloudPairRecord::read(const QString& folder, QString* upperPart, QString* lowerPart,
                                                 QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return Unreadable;
    };
    const QString path = folder + QLatin1Char('/') + fileName();
    struct stat st;
    if (::lstat(encoded(path).constData(), &st) != 0) {
        const int error = errno;
        // A missing folder gives ENOENT too, so None does not prove that the folder exists.
        if (error == ENOENT)
            return None;
        return refuse(QStringLiteral("cannot be examined: %1").arg(errnoText(error)));
    }
    // The generator writes its record as a file of its own: a link in its
    // place is none of its records, wherever it leads.
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("is ") + describeLink(path, mainServices().dataPath()));
    if (!S_ISREG(st.st_mode))
        return refuse(kindOf(st.st_mode));
    if (qint64(st.st_size) > kMaxRecordBytes)
        return refuse(QStringLiteral("is %1 bytes long, more than a record holds (%2)")
                          .arg(qint64(st.st_size))
                          .arg(kMaxRecordBytes));
    // Opened without following a link and without waiting for a writer:
    // what was examined above may have been replaced since.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(QStringLiteral("cannot be read: %1").arg(errnoText(errno)));
    struct stat opened;
    // fstat() asks about the open file, not its name, so a later swap of the name changes nothing.
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and this test then turns
    // the pipe away.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || qint64(opened.st_size) > kMaxRecordBytes) {
        ::close(fd);
        return refuse(QStringLiteral("changed while it was read"));
    }
    // One byte more than the limit: 65536 bytes are accepted, and a 65537th shows that the file
    // has grown too long. The loop therefore always has room for at least one byte, and a result
    // of 0 can only mean the end of the file.
    QByteArray data(int(kMaxRecordBytes) + 1, '\0');
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return refuse(QStringLiteral("cannot be read: %1").arg(errnoText(error)));
        }
        if (n == 0)
            break;
        got += n;
        if (got > kMaxRecordBytes) {
            ::close(fd);
            return refuse(QStringLiteral("is longer than a record holds (%1 bytes)").arg(kMaxRecordBytes));
        }
    }
    ::close(fd);
    data.truncate(int(got));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("is no valid record: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return refuse(QStringLiteral("is no valid record: no JSON object"));
    const QJsonObject o = doc.object();
    const QJsonValue upper = o.value(QStringLiteral("upperPart"));
    const QJsonValue lower = o.value(QStringLiteral("lowerPart"));
    if (o.value(QStringLiteral("kind")).toString() != QLatin1String(kKind) || !upper.isString() || !lower.isString())
        return refuse(QStringLiteral("is no valid record: it names no pair of parts"));
    for (const QJsonValue& v : {upper, lower})
        if (v.toString().contains(QChar(0)))
            return refuse(QStringLiteral("is no valid record: a part name in it holds a NUL character"));
    if (upperPart)
        *upperPart = upper.toString();
    if (lowerPart)
        *lowerPart = lower.toString();
    return Pair;
}

bool kyCloudPairRecord::names(const QString& folder, const QString& upperPart, const QString& lowerPart)
{
    QString upper, lower;
    return read(folder, &upper, &lower) == Pair && upper == upperPart && lower == lowerPart;
}

// A folder that is absent or cannot be examined brings no objection, so a caller that needs it to
// exist must test that itself, as judge() does. With an empty root the place of the folder is not
// tested.
QString kyCloudPairRecord::folderRefusal(const QString& folder, const QString& root)
{
    struct stat st;
    if (::lstat(encoded(folder).constData(), &st) != 0)
        return QString();
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is ") + describeLink(folder, root)
               + QStringLiteral("; a cloud is read only from a folder of its own, as it is written");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is no folder");
    // A folder above it (gaps_TEST) that is a link leading outside.
    if (!root.isEmpty()) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty() && !isUnder(real, realRoot(root)))
            return QStringLiteral("lies outside the project (at %1) through a link above it")
                .arg(QDir::toNativeSeparators(real));
    }
    return QString();
}

// A link passes when its end lies in the project; with an empty root there is no project to lie
// in, so every link is refused. Anything but a link is left to folderRefusal().
QString kyCloudPairRecord::outsideRefusal(const QString& folder, const QString& root)
{
    struct stat st;
    if (::lstat(encoded(folder).constData(), &st) != 0)
        return QString();
    if (S_ISLNK(st.st_mode)) {
        const QString link = describeLink(folder, root);
        const QString end = QFileInfo(folder).canonicalFilePath();
        if (end.isEmpty() || root.isEmpty() || !isUnder(end, realRoot(root)))
            return QStringLiteral("is ") + link;
        return QString();
    }
    return folderRefusal(folder, root);
}

QString kyCloudPairRecord::memberRefusal(const QString& member, const QString& cloud, const QString& root)
{
    struct stat st;
    if (::lstat(encoded(member).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return QString();
    const QString end = QFileInfo(member).canonicalFilePath();
    // The cloud's own folder is a second permitted place, so a cloud outside the project may hold
    // links among its own files.
    const QString folder = QFileInfo(cloud).canonicalFilePath();
    if (!end.isEmpty() && ((!root.isEmpty() && isUnder(end, realRoot(root))) || isUnder(end, folder)))
        return QString();
    return QStringLiteral("is ") + describeLink(member, root);
}

// Goes from coarse to fine: existence, folder, record, names. why is set only for Refused; what to
// do with Missing or NoRecord is left to the caller.
kyCloudPairRecord::Use kyCloudPairRecord::judge(const QString& folder, const QString& root, const QString& upperPart,
                                                const QString& lowerPart, QString* why)
{
    auto refuse = [why](const QString& text) {
        if (why)
            *why = text;
        return Refused;
    };
    struct stat st;
    if (::lstat(encoded(folder).constData(), &st) != 0)
        return Missing;
    const QString shownFolder = shownPath(folder + QLatin1Char('/'));
    const QString folderWhy = folderRefusal(folder, root);
    if (!folderWhy.isEmpty())
        return refuse(shownFolder + QLatin1Char(' ') + folderWhy);
    const QString record = shownPath(folder + QLatin1Char('/') + fileName());
    QString upper, lower, reason;
    switch (read(folder, &upper, &lower, &reason)) {
    case None:
        return NoRecord;
    case Unreadable:
        return refuse(record + QLatin1Char(' ') + reason);
    case Pair:
        break;
    }
    if (upper == upperPart && lower == lowerPart)
        return Own;
    // The order of the pair counts: a record of (B, A) is refused for (A, B). One arg() call fills
    // in all the names, so a "%2" inside a part name is not taken for a place marker.
    if (upper == lowerPart && lower == upperPart)
        return refuse(QStringLiteral("%1 names the swapped pair (%2, %3), not (%4, %5)")
                          .arg(record, upper, lower, upperPart, lowerPart));
    // A part's own name may hold a slash, so a name is reported for it only when it is neither of
    // the two asked for. The result is Refused either way; only the reason is more exact.
    for (const QString& name : {upper, lower})
        if ((name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) && name != upperPart
            && name != lowerPart)
            return refuse(QStringLiteral("%1 names a part with a path in its name (%2), no part of (%3, %4)")
                              .arg(record, name, upperPart, lowerPart));
    return refuse(QStringLiteral("%1 names another pair of parts (%2, %3), not (%4, %5)")
                      .arg(record, upper, lower, upperPart, lowerPart));
}
