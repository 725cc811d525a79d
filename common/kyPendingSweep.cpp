#include "common/kyPendingSweep.h"

#include "common/kyCounted.h"
#include "common/kyFolderLocks.h"
#include "common/kyPendingFiles.h"
#include "common/kyPendingWrites.h"
#include "common/kySaveRecovery.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using F = kyPendingFiles;

constexpr qint64 maxRecordBytes = qint64(1) << 20;
// How often a sweep takes its locks anew with the folders its recoveries
// found held by another run.
constexpr int maxRounds = 16;

QString recordFolderName()
{
    return kyPendingWrites::folderName();
}

bool hasRecordFolder(int rootFd)
{
    struct stat st;
    return F::statAt(rootFd, recordFolderName(), st);
}

} // namespace

// What one item of a record gave.
struct kyPendingSweep::Item {
    QStringList lines;
    bool keep = false; // the record stays for a later run
    QString refused;   // an item that names no file of its write
};

kyPendingSweep::kyPendingSweep(int rootFd, const QString& rootPath)
    : m_rootFd(rootFd)
    , m_rootPath(rootPath)
    , m_realRoot(F::realPathOf(rootPath))
{
}

kyPendingSweep::~kyPendingSweep() = default;

QStringList kyPendingSweep::clean(const QString& root, QStringList* busy)
{
    const QString rootPath = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    QStringList lines;
    QStringList folders{rootPath};
    // Inside a run that holds locks: one pass, taking only what is free.
    const bool nested = kyFolderLocks::heldHere();
    for (int round = 0; round < maxRounds; ++round) {
        const int rootFd = ::open(F::encoded(rootPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd < 0)
            return lines;
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{rootFd};
        // Nothing recorded there: nothing to wait for.
        if (!hasRecordFolder(rootFd))
            return lines;
        kyFolderLocks locks;
        if (!nested) {
            QString held;
            const kyFolderLocks::End end = locks.take(folders, kyFolderLocks::Who::Recovery, &held);
            if (end == kyFolderLocks::End::TimedOut || end == kyFolderLocks::End::Stopped) {
                const QString why =
                    end == kyFolderLocks::End::Stopped
                        ? QStringLiteral("the wait for a save of files in %1 was stopped").arg(held)
                        : QStringLiteral("a save of files in %1 did not end within %2")
                              .arg(held, counted((kyFolderLocks::wait() + 999) / 1000, QStringLiteral("second")));
                F::sayLeft(lines, QStringLiteral("What interrupted writes left in %1 was not looked at: %2; the next "
                                                 "open or save there looks again")
                                      .arg(rootPath, why));
                return lines;
            }
        }
        kyPendingSweep s(rootFd, rootPath);
        s.sweep();
        lines += s.m_lines;
        if (s.m_busy.isEmpty())
            return lines;
        if (nested || busy) {
            if (busy)
                for (const QString& f : s.m_busy)
                    if (!busy->contains(f))
                        busy->append(f);
            if (!busy)
                sessionLog.writeLine(QStringLiteral("What interrupted writes left in %1 is left for later: a save of "
                                                    "files in %2 runs")
                                         .arg(rootPath, s.m_busy.join(QLatin1String(", "))));
            return lines;
        }
        // What the sweep recovers needs folders another run holds: its locks
        // go, and it takes them all together.
        for (const QString& f : s.m_busy)
            if (!folders.contains(f))
                folders.append(f);
    }
    sessionLog.writeLine(QStringLiteral("What interrupted writes left in %1 is left for later: the saves of files in "
                                        "%2 did not let it through")
                             .arg(rootPath, folders.join(QLatin1String(", "))));
    return lines;
}

void kyPendingSweep::sweep()
{
    const int dir = F::openFolderAt(m_rootFd, recordFolderName());
    if (dir < 0)
        return;
    // The folder's lock for the whole pass: held by the caller, or taken
    // here where it is free.
    kyFolderLocks lock;
    if (!kyFolderLocks::heldHere(m_rootFd)
        && lock.take(QVector<int>{m_rootFd}, QStringList{m_rootPath}, kyFolderLocks::Who::Recovery)
               != kyFolderLocks::End::Taken) {
        m_busy.append(m_rootPath);
        ::close(dir);
        return;
    }
    const QString folderPath = m_rootPath + QLatin1Char('/') + recordFolderName();
    for (const QString& name : F::namesIn(dir))
        record(dir, name, folderPath);
    ::close(dir);
    F::unlinkAt(m_rootFd, recordFolderName(), folderPath, AT_REMOVEDIR);
}

void kyPendingSweep::record(int dir, const QString& name, const QString& folderPath)
{
    static const QRegularExpression recordName(QStringLiteral("^(w|new)-([0-9a-f]{12})$"));
    const QRegularExpressionMatch m = recordName.match(name);
    if (!m.hasMatch())
        return;
    const QString token = m.captured(2);
    // A note followed acts on the record of its own write only.
    if (!m_onlyToken.isEmpty() && token != m_onlyToken)
        return;
    // Being made or held by this process: its write runs.
    if (kyPendingWrites::runningHere(token))
        return;
    const QString recordPath = folderPath + QLatin1Char('/') + name;
    // Looked at before it is opened: a named pipe or a device in a
    // record's place is never opened, a record of another user never
    // acted on. What is left is said once in this process.
    struct stat seen;
    if (!F::statAt(dir, name, seen))
        return;
    auto leave = [&](const struct stat& st, const QString& why) {
        if (F::firstTime("left:" + F::keyOf(st)))
            F::sayLeft(m_lines, QStringLiteral("The record %1 of a write was left: %2").arg(recordPath, why));
    };
    if (S_ISLNK(seen.st_mode))
        return leave(seen, QStringLiteral("it is a link"));
    if (!S_ISREG(seen.st_mode))
        return leave(seen, F::kindRefusal(seen));
    if (seen.st_uid != ::geteuid())
        return leave(seen, F::otherUser(seen.st_uid));
    // Worked through already, but it could not be removed.
    if (F::alreadySaid("done:" + F::keyOf(seen)))
        return;
    const int fd = ::openat(dir, F::encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            leave(seen, QStringLiteral("it cannot be read (%1)").arg(F::reasonOf(errno)));
        return;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat opened;
    // Put in place between the look and the open: the next sweep looks
    // again.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino)
        return;
    // A write that runs holds its record's lock; it is left alone. A file
    // system without locks has no running write to tell.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (F::firstTime("running:" + F::keyOf(opened)))
            sessionLog.writeLine(QStringLiteral("The record %1 of a write that runs in another process was left "
                                                "alone")
                                     .arg(recordPath));
        return;
    }
    QByteArray content;
    const bool read = F::readBounded(fd, maxRecordBytes, content);
    QStringList homes; // the folders that hold a note of the record
    const QList<QByteArray> lines = content.split('\n');
    if (read && content.startsWith(F::recordHeader))
        for (const QByteArray& line : lines)
            if (line.startsWith("home "))
                homes.append(QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5))));
    // A note followed acts only on a write of the note's own project.
    if (!m_onlyHome.isEmpty() && !(content.isEmpty() && name.startsWith(QLatin1String("new-")))
        && !homes.contains(m_onlyHome)) {
        if (F::firstTime("foreign:" + F::keyOf(opened)))
            F::sayLeft(m_lines, QStringLiteral("The record %1 is no write of the project in %2; left alone")
                                    .arg(recordPath, m_onlyHome));
        return;
    }
    if (name.startsWith(QLatin1String("new-")) && read) {
        // Killed before its record was complete: nothing of it was written
        // yet. Its notes go with it where the record got as far as naming
        // them, after the record folder where it is left empty.
        F::unlinkAt(dir, name, recordPath);
        F::unlinkAt(m_rootFd, recordFolderName(), m_rootPath + QLatin1Char('/') + recordFolderName(), AT_REMOVEDIR);
        for (const QString& home : homes)
            dropNote(home, token);
        return;
    }
    if (!read || !content.startsWith(F::recordHeader)) {
        // What is no record is not read, nor removed.
        return leave(opened, !read ? (opened.st_size > maxRecordBytes
                                          ? QStringLiteral("it is larger than %1, no record of a write")
                                                .arg(counted(int(maxRecordBytes >> 20), QStringLiteral("MiB")))
                                          : QStringLiteral("it cannot be read (%1)").arg(F::reasonOf(errno)))
                                   : QStringLiteral("it is no record of a write"));
    }
    QString what = QStringLiteral("write");
    bool keep = false;
    QStringList refused;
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
        if (word == QLatin1String("home"))
            continue;
        if (word == QLatin1String("elsewhere") && !m_followNotes) {
            // Left for a sweep of that folder's own.
            keep = true;
            continue;
        }
        const Item o = word == QLatin1String("elsewhere") ? elsewhere(path, token, recordPath)
                                                          : item(word, path, token, what);
        m_lines += o.lines;
        keep = keep || o.keep;
        if (!o.refused.isEmpty())
            refused.append(o.refused);
    }
    if (!refused.isEmpty())
        F::sayLeft(m_lines, QStringLiteral("The record %1 of an interrupted %2 named what no write of the program "
                                           "makes; left alone: %3")
                                .arg(recordPath, what, refused.join(QLatin1String("; "))));
    if (keep)
        return;
    if (F::unlinkAt(dir, name, recordPath) != 0 && errno != ENOENT) {
        const int error = errno;
        // Not worked through again in this process; a later one finds
        // done what was done.
        F::firstTime("done:" + F::keyOf(opened));
        F::sayLeft(m_lines, QStringLiteral("The record %1 of a write could not be removed (%2)")
                                .arg(recordPath, F::reasonOf(error)));
        return;
    }
    // The record folder goes where it is left empty before the notes that
    // lead to it: a run killed in between leaves a note, and the next open
    // of the project comes here again.
    F::unlinkAt(m_rootFd, recordFolderName(), m_rootPath + QLatin1Char('/') + recordFolderName(), AT_REMOVEDIR);
    // Its notes in the other folders have nothing left to point to.
    for (const QString& home : homes)
        dropNote(home, token);
}

kyPendingSweep::Item kyPendingSweep::item(const QString& word, const QString& relative, const QString& token,
                                          const QString& what)
{
    Item out;
    const QStringList parts = F::partsOf(relative);
    if (parts.isEmpty()) {
        out.refused = QStringLiteral("%1 \"%2\" (not a path below %3)").arg(word, relative, m_rootPath);
        return out;
    }
    const QString leaf = parts.last();
    const QString path = QDir::cleanPath(m_rootPath + QLatin1Char('/') + relative);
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
    const int dir = F::openFolderOf(m_rootFd, parts);
    if (dir < 0) {
        if (errno != ENOENT)
            F::addLine(out.lines, QStringLiteral("What an interrupted write left at %1 was left: a folder on its path "
                                                 "is a link or no folder")
                                      .arg(path));
        return out;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{dir};
    const QString folder = QFileInfo(path).absolutePath();
    if (word == QLatin1String("journal")) {
        const QString owner = folder + QLatin1Char('/') + leaf.left(leaf.size() - marker.size() - 8);
        const kySaveRecovery::Outcome o = kySaveRecovery::run(dir, folder, leaf, owner, token, what);
        out.lines = o.lines;
        out.keep = o.keep;
        for (const QString& f : o.busy)
            if (!m_busy.contains(f))
                m_busy.append(f);
        return out;
    }
    F::hook("act", path);
    struct stat st;
    if (!F::statAt(dir, leaf, st))
        return out;
    if (word == QLatin1String("temporary")) {
        // Whatever stands at the name the write took for its temporary
        // goes (a link by its own name, never what it leads to), but for a
        // folder and another user's file; what stays is said.
        QString why;
        if (S_ISDIR(st.st_mode))
            why = QStringLiteral("it is a folder");
        else if (st.st_uid != ::geteuid())
            why = F::otherUser(st.st_uid);
        else if (F::unlinkAt(dir, leaf, path) != 0)
            why = F::reasonOf(errno);
        if (why.isEmpty())
            F::addLine(out.lines, QStringLiteral("The temporary file %1 of an interrupted write was removed").arg(path));
        else
            F::sayLeft(out.lines,
                       QStringLiteral("The temporary file %1 of an interrupted write was left: %2").arg(path, why));
    } else if (word == QLatin1String("folder")) {
        if (S_ISDIR(st.st_mode)) {
            const QString kind =
                what == QLatin1String("translation") ? QStringLiteral("gap translation") : QStringLiteral("export");
            if (F::removeTreeAt(dir, leaf, path, st.st_dev))
                F::addLine(out.lines,
                           QStringLiteral("The temporary folder %1 of an interrupted %2 was removed").arg(path, kind));
            else
                F::addLine(out.lines, QStringLiteral("The temporary folder %1 of an interrupted %2 could not be "
                                                     "removed whole: what is left in it is no file or folder of its "
                                                     "own")
                                          .arg(path, kind));
        }
    } else if (S_ISDIR(st.st_mode) && F::unlinkAt(dir, leaf, path, AT_REMOVEDIR) == 0) {
        F::addLine(out.lines, QStringLiteral("The empty cloud folder %1 of an interrupted generation was removed").arg(path));
    }
    return out;
}

kyPendingSweep::Item kyPendingSweep::elsewhere(const QString& root, const QString& token, const QString& notePath)
{
    // A note that a write went into another folder: that write's record
    // there is worked through, under that folder's lock; the note stays
    // while the write's record is still there (something failed that may
    // work later, or the folder cannot be looked at now).
    Item out;
    if (!QDir::isAbsolutePath(root) || QDir::cleanPath(root) != root || root.contains(QChar(0))) {
        out.refused = QStringLiteral("elsewhere \"%1\" (not a folder)").arg(root);
        return out;
    }
    auto refuse = [&](const QString& why) {
        out.keep = true;
        if (F::firstTime("elsewhere:" + F::encoded(notePath) + '\n' + F::encoded(root) + '\n' + why.toUtf8()))
            F::sayLeft(out.lines, QStringLiteral("The note %1 of a write into %2 was not followed: %3")
                                      .arg(notePath, root, why));
        return out;
    };
    // A real folder of this user: no link on the way.
    const int fd = F::openRealFolder(root);
    if (fd < 0) {
        const int error = errno;
        // A folder that is gone holds nothing of the write.
        if (error == ENOENT)
            return out;
        if (error == ELOOP)
            return refuse(QStringLiteral("a link is on its way"));
        if (error == ENOTDIR)
            return refuse(QStringLiteral("it is no folder"));
        const QString why = F::reasonOf(error);
        out.keep = true;
        if (F::firstTime("elsewhere:" + F::encoded(root) + '\n' + why.toUtf8()))
            F::sayLeft(out.lines, QStringLiteral("What an interrupted write left in %1 cannot be looked at (%2); the "
                                                 "next open of the project looks again")
                                      .arg(root, why));
        return out;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return refuse(F::reasonOf(errno));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("it is another user's folder (%1)").arg(F::otherUser(st.st_uid)));
    // That folder's lock, where it is free: held elsewhere, the run that
    // holds the locks takes it with them.
    kyFolderLocks lock;
    if (!kyFolderLocks::heldHere(fd)
        && lock.take(QVector<int>{fd}, QStringList{root}, kyFolderLocks::Who::Recovery) != kyFolderLocks::End::Taken) {
        if (!m_busy.contains(root))
            m_busy.append(root);
        out.keep = true;
        return out;
    }
    kyPendingSweep there(fd, root);
    there.m_followNotes = false;
    there.m_onlyToken = token;
    there.m_onlyHome = m_realRoot;
    there.sweep();
    out.lines = there.m_lines;
    for (const QString& f : there.m_busy)
        if (!m_busy.contains(f))
            m_busy.append(f);
    const int dir = F::openFolderAt(fd, recordFolderName());
    if (dir >= 0) {
        struct stat left;
        out.keep = F::statAt(dir, QStringLiteral("w-") + token, left) || F::statAt(dir, QStringLiteral("new-") + token, left);
        ::close(dir);
    }
    return out;
}

void kyPendingSweep::dropNote(const QString& home, const QString& token)
{
    // Removes the note "w-TOKEN" in home's record folder that points to this
    // root, once the record it points to is gone: only a note of this user,
    // in a real folder of this user, that no running write holds and that
    // names this root and nothing else.
    const int homeFd = F::openRealFolder(home);
    if (homeFd < 0)
        return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{homeFd};
    struct stat homeStat;
    if (::fstat(homeFd, &homeStat) != 0 || homeStat.st_uid != ::geteuid())
        return;
    const int dir = F::openFolderAt(homeFd, recordFolderName());
    if (dir < 0)
        return;
    const QString name = QStringLiteral("w-") + token;
    const QString notePath = home + QLatin1Char('/') + recordFolderName() + QLatin1Char('/') + name;
    struct stat seen;
    if (F::statAt(dir, name, seen) && S_ISREG(seen.st_mode) && seen.st_uid == ::geteuid()) {
        const int fd = ::openat(dir, F::encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened;
        QByteArray content;
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && F::readBounded(fd, maxRecordBytes, content)) {
            const QList<QByteArray> lines = content.split('\n');
            const bool note = content.startsWith(F::recordHeader) && lines.size() == 5 && lines.at(1).startsWith("what ")
                              && (lines.at(2) == "elsewhere " + F::encoded(m_realRoot).toPercentEncoding("/")
                                  || lines.at(2) == "elsewhere " + F::encoded(m_rootPath).toPercentEncoding("/"))
                              && lines.at(3) == "end" && lines.at(4).isEmpty();
            if (note)
                F::unlinkAt(dir, name, notePath);
        }
        if (fd >= 0)
            ::close(fd);
    }
    ::close(dir);
    F::unlinkAt(homeFd, recordFolderName(), home + QLatin1Char('/') + recordFolderName(), AT_REMOVEDIR);
}
