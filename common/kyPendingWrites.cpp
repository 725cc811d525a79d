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

// A line that says something was left or refused: among the lines, and to
// the notice.
void sayLeft(QStringList& lines, const QString& line)
{
    lines.append(line);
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

// Why a file the recovery would put in place is not one its save made;
// empty when it is (a regular file of this user with no other link). Only
// looked at, never opened: a device or a named pipe in its place is not
// touched.
QString notOurs(int dir, const QString& name, const char* what, struct stat& st)
{
    if (!statAt(dir, name, st))
        return QStringLiteral("its %1 cannot be read (%2)").arg(QLatin1String(what), reasonOf(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("its %1 is a link").arg(QLatin1String(what));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("its %1 is not a regular file").arg(QLatin1String(what));
    if (st.st_nlink != 1)
        return QStringLiteral("its %1 has other links").arg(QLatin1String(what));
    return QString();
}

QString subjectOf(const QString& what, const QString& owner)
{
    if (what == QLatin1String("export"))
        return QStringLiteral("export of the model into %1").arg(QFileInfo(owner).absolutePath());
    if (what == QLatin1String("translation"))
        return QStringLiteral("gap translation into %1").arg(QFileInfo(owner).absolutePath());
    return QStringLiteral("save of %1").arg(owner);
}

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
    const int fd = ::openat(dir, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            return leave(errno == ELOOP ? QStringLiteral("it is a link") : reasonOf(errno));
        return out;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        ::close(fd);
        return leave(QStringLiteral("it was replaced while it was read"));
    }
    QByteArray content;
    const bool read = readBounded(fd, maxJournalBytes, content);
    ::close(fd);
    if (!read) {
        out.lines.append(QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal of a save")
                             .arg(journalPath, subject));
        return out;
    }
    // Killed while the journal was written: no other file was written yet.
    if (journalHeader.startsWith(content)) {
        ::unlinkat(dir, encoded(name).constData(), 0);
        out.lines.append(
            QStringLiteral("The journal of an interrupted %1 was removed (no file written)").arg(subject));
        return out;
    }
    const QList<QByteArray> lines = content.split('\n');
    if (lines.first() + '\n' != journalHeader) {
        out.lines.append(QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal of a save")
                             .arg(journalPath, subject));
        return out;
    }
    QStringList targets;
    bool ended = false, committed = false;
    QStringList refused; // "name (why)"
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (!ended && line.startsWith("target ")) {
            QString target = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(7)));
            if (target.startsWith(folder + QLatin1Char('/')))
                target = target.mid(folder.size() + 1);
            if (partsOf(target).isEmpty())
                refused.append(QStringLiteral("%1 (it lies outside %2)").arg(target, folder));
            else
                targets.append(target);
        } else if (!ended && line.startsWith("end ")) {
            ended = true;
        } else if (ended && line + '\n' == commitLine) {
            committed = true;
        }
    }
    // The journal of an owner with a long name has a shortened name: the
    // owner is the target of the folder whose journal name it is.
    for (const QString& target : targets)
        if (!target.contains(QLatin1Char('/'))
            && kySafeFileWriter::temporaryName(target, token) + QStringLiteral(".journal") == name) {
            subject = subjectOf(what, folder + QLatin1Char('/') + target);
            break;
        }
    const uid_t me = ::geteuid();
    QStringList replaced, putBack;
    int removed = 0;
    QSet<QString> named; // files of the save a refusal named as another user's
    for (const QString& target : targets) {
        const QStringList parts = partsOf(target);
        const QString shown = folder + QLatin1Char('/') + target;
        const int at = openFolderOf(dir, parts);
        if (at < 0) {
            if (errno != ENOENT)
                refused.append(QStringLiteral("%1 (a folder on its path is a link or no folder)").arg(shown));
            continue;
        }
        const QString leaf = parts.last();
        const QString temporary = kySafeFileWriter::temporaryName(leaf, token);
        const QString backup = temporary + QStringLiteral(".old");
        callHook("act", shown);
        struct stat targetStat;
        const bool targetExists = statAt(at, leaf, targetStat);
        // A link at the name is replaced only where it leads to a regular
        // file or to nothing, as a save replaces it; a link to a device, a
        // named pipe or a folder stays, refused as what it leads to.
        struct stat ledTo;
        const bool linkLeadsToOther = targetExists && S_ISLNK(targetStat.st_mode)
                                      && ::fstatat(at, encoded(leaf).constData(), &ledTo, 0) == 0
                                      && !S_ISREG(ledTo.st_mode);
        const bool targetReplaceable = !targetExists || S_ISREG(targetStat.st_mode)
                                       || (S_ISLNK(targetStat.st_mode) && !linkLeadsToOther);
        const QString targetRefusal
            = linkLeadsToOther ? kindRefusal(ledTo).replace(QLatin1String("it is"), QLatin1String("it leads to"))
                               : kindRefusal(targetStat);
        struct stat st;
        if (committed) {
            if (statAt(at, temporary, st)) {
                QString why = notOurs(at, temporary, "temporary", st);
                if (why.isEmpty() && st.st_uid != me)
                    why = QStringLiteral("its temporary belongs to another user");
                if (!why.isEmpty())
                    named.insert(QFileInfo(shown).absolutePath() + QLatin1Char('/') + temporary);
                if (why.isEmpty() && !targetReplaceable)
                    why = targetRefusal;
                if (!why.isEmpty()) {
                    refused.append(QStringLiteral("%1 (%2)").arg(shown, why));
                } else if (::renameat(at, encoded(temporary).constData(), at, encoded(leaf).constData()) == 0) {
                    replaced.append(shown);
                } else {
                    refused.append(QStringLiteral("%1 (%2)").arg(shown, reasonOf(errno)));
                    out.keep = true;
                }
            }
            if (statAt(at, backup, st) && !S_ISDIR(st.st_mode))
                ::unlinkat(at, encoded(backup).constData(), 0);
        } else {
            if (statAt(at, backup, st)) {
                const bool same = targetExists && st.st_dev == targetStat.st_dev && st.st_ino == targetStat.st_ino
                                  && S_ISREG(st.st_mode);
                QString why;
                if (same) {
                    // The rename never happened: the target is the previous
                    // file, the backup a second name of it.
                    ::unlinkat(at, encoded(backup).constData(), 0);
                } else if (!(why = notOurs(at, backup, "kept previous file", st)).isEmpty()
                           || (st.st_uid != me && !(targetExists && st.st_uid == targetStat.st_uid)
                               && (why = QStringLiteral("its kept previous file belongs to another user"), true))) {
                    named.insert(QFileInfo(shown).absolutePath() + QLatin1Char('/') + backup);
                    refused.append(QStringLiteral("%1 (%2)").arg(shown, why));
                } else if (!targetReplaceable) {
                    refused.append(QStringLiteral("%1 (%2)").arg(shown, targetRefusal));
                } else if (::renameat(at, encoded(backup).constData(), at, encoded(leaf).constData()) == 0) {
                    putBack.append(shown);
                } else {
                    refused.append(QStringLiteral("%1 (%2)").arg(shown, reasonOf(errno)));
                    out.keep = true;
                }
            }
        }
        ::fsync(at);
        ::close(at);
    }
    if (out.keep) {
        out.lines.append(QStringLiteral("An interrupted %1 could not be finished: %2 refused: %3; its journal %4 stays")
                             .arg(subject, counted(refused.size(), QStringLiteral("file")), refused.join(QLatin1String("; ")),
                                  journalPath));
        return out;
    }
    // Nothing refers to the save's files once its journal goes: what is left
    // of them (the temporaries of an undone save, a temporary refused) goes
    // first, but for the previous content of a file that could not be put
    // back, which stays under its name.
    QStringList keptAside, left;
    for (const QString& target : targets) {
        const QStringList parts = partsOf(target);
        const int at = openFolderOf(dir, parts);
        if (at < 0)
            continue;
        const QString shown = folder + QLatin1Char('/') + target;
        const QString place = QFileInfo(shown).absolutePath() + QLatin1Char('/');
        const QString temporary = kySafeFileWriter::temporaryName(parts.last(), token);
        for (const QString& leftover : {temporary, temporary + QStringLiteral(".old")}) {
            struct stat st;
            if (!statAt(at, leftover, st))
                continue;
            if (!committed && leftover != temporary && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == me) {
                keptAside.append(QStringLiteral("%1 as %2").arg(shown, place + leftover));
                continue;
            }
            // A file or a link of this user goes by its name (never what a
            // link leads to, nor another name of the file); anything else is
            // no file of the save's and stays.
            QString why;
            if (st.st_uid != me)
                why = otherUser(st.st_uid);
            else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
                why = kindRefusal(st);
            else if (::unlinkat(at, encoded(leftover).constData(), 0) != 0)
                why = reasonOf(errno);
            if (why.isEmpty())
                ++removed;
            else if (!named.contains(place + leftover))
                left.append(QStringLiteral("%1 (%2)").arg(place + leftover, why));
        }
        ::fsync(at);
        ::close(at);
    }
    QString tail;
    if (!keptAside.isEmpty())
        tail += QStringLiteral("; the previous content of what could not be put back is kept: %1")
                    .arg(keptAside.join(QLatin1String(", ")));
    if (!left.isEmpty())
        tail += QStringLiteral("; not removed: %1").arg(left.join(QLatin1String("; ")));
    ::unlinkat(dir, encoded(name).constData(), 0);
    ::fsync(dir);
    const QString replacedText = QStringLiteral("replaced: %1").arg(replaced.join(QLatin1String(", ")));
    const QString refusedText = QStringLiteral("%1 refused: %2")
                                    .arg(counted(refused.size(), QStringLiteral("file")),
                                         refused.join(QLatin1String("; ")));
    if (committed) {
        if (refused.isEmpty())
            out.lines.append(QStringLiteral("An interrupted %1 was completed (%2)%3")
                                 .arg(subject,
                                      replaced.isEmpty() ? QStringLiteral("its files were all in place") : replacedText,
                                      tail));
        else
            out.lines.append(QStringLiteral("An interrupted %1 was not completed: %2%3%4%5")
                                 .arg(subject, refusedText,
                                      replaced.isEmpty() ? QString() : QStringLiteral("; ") + replacedText,
                                      removed > 0 ? QStringLiteral("; %1 removed")
                                                        .arg(counted(removed, QStringLiteral("temporary file")))
                                                  : QString(),
                                      tail));
    } else {
        QString text;
        if (refused.isEmpty()) {
            text = QStringLiteral("The temporary files of an interrupted %1 were removed (%2)")
                       .arg(subject, counted(removed, QStringLiteral("file")));
        } else {
            text = QStringLiteral("An interrupted %1 was not undone: %2").arg(subject, refusedText);
            if (removed > 0)
                text += QStringLiteral("; %1 removed").arg(counted(removed, QStringLiteral("temporary file")));
        }
        if (!putBack.isEmpty())
            text += QStringLiteral("; the previous files were put back: %1").arg(putBack.join(QLatin1String(", ")));
        out.lines.append(text + tail);
    }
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
            out.lines.append(QStringLiteral("What an interrupted write left at %1 was left: a folder on its path is "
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
            out.lines.append(QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(path));
        else
            sayLeft(out.lines, QStringLiteral("The temporary file %1 of an interrupted write was left: %2").arg(path, why));
    } else if (word == QLatin1String("folder")) {
        if (S_ISDIR(st.st_mode)) {
            const QString kind = what == QLatin1String("translation") ? QStringLiteral("gap translation")
                                                                       : QStringLiteral("export");
            if (removeTreeAt(dir, leaf, path, st.st_dev, 0))
                out.lines.append(
                    QStringLiteral("The temporary folder %1 of an interrupted %2 was removed").arg(path, kind));
            else
                out.lines.append(QStringLiteral("The temporary folder %1 of an interrupted %2 could not be removed "
                                                "whole: what is left in it is no file or folder of its own")
                                     .arg(path, kind));
        }
    } else if (S_ISDIR(st.st_mode) && ::unlinkat(dir, encoded(leaf).constData(), AT_REMOVEDIR) == 0) {
        out.lines.append(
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
        QString home;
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
                home = path;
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
        } else if (!keep && !home.isEmpty()) {
            // Its note in the project's record folder has nothing left to
            // point to.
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
    return kyOwnFile::rootOf(file);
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
                                    bool durable, const QString& givenToken)
{
    end();
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString token = kySafeFileWriter::isToken(givenToken) ? givenToken : kySafeFileWriter::newToken();
    const QByteArray header = recordHeader + "what " + what.toLatin1() + '\n';
    // A write outside the open project's root notes that root in the
    // project's record folder first: the next open of the project finishes
    // or undoes it too. Where the project's folder takes no record, the
    // next write into this root still does.
    const QString home = homeRoot();
    if (!home.isEmpty() && home != rootPath) {
        m_homeFd = placeRecord(home, header + "elsewhere " + encoded(rootPath).toPercentEncoding("/") + "\nend\n",
                               durable, token, true);
        if (m_homeFd >= 0)
            m_home = home;
    }
    QByteArray text = header;
    if (m_homeFd >= 0)
        text += "home " + encoded(home).toPercentEncoding("/") + '\n';
    for (const Item& item : items) {
        const QString relative = relativeTo(rootPath, item.path);
        if (!relative.isEmpty())
            text += QByteArray(wordOf(item.kind)) + ' ' + encoded(relative).toPercentEncoding("/") + '\n';
    }
    text += "end\n";
    m_fd = placeRecord(rootPath, text, durable, token, false);
    m_name = QStringLiteral("w-") + token;
    if (m_fd < 0) {
        dropRecord(m_home, m_name, m_homeFd);
        m_home.clear();
        return false;
    }
    m_root = rootPath;
    return true;
}

void kyPendingWrites::Record::end()
{
    if (m_fd >= 0)
        dropRecord(m_root, m_name, m_fd);
    // The note in the project's record folder goes after the record it
    // points to.
    if (m_homeFd >= 0)
        dropRecord(m_home, m_name, m_homeFd);
    m_home.clear();
}

void kyPendingWrites::Record::abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_homeFd >= 0)
        ::close(m_homeFd);
    m_homeFd = -1;
    m_home.clear();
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

QStringList kyPendingWrites::clean(const QString& root)
{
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
    for (const QString& line : clean(root))
        sessionLog.writeWarning(line);
}
