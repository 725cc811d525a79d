#include "common/kySaveRecovery.h"

#include "common/kyCounted.h"
#include "common/kyFileIdentity.h"
#include "common/kyPendingFiles.h"
#include "common/kySafeFileWriter.h"

#include <QFileInfo>
#include <QVector>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 maxJournalBytes = qint64(1) << 24;

using Look = kyFileIdentity::Look;
using F = kyPendingFiles;

QString subjectOf(const QString& what, const QString& owner)
{
    if (what == QLatin1String("export"))
        return QStringLiteral("export of the model into %1").arg(QFileInfo(owner).absolutePath());
    if (what == QLatin1String("translation"))
        return QStringLiteral("gap translation into %1").arg(QFileInfo(owner).absolutePath());
    return QStringLiteral("save of %1").arg(owner);
}

} // namespace

// How a checked move ended.
enum class kySaveRecovery::Move {
    Done,
    Failed,        // the rename failed (why set); nothing moved
    NotItBefore,   // what stands at from is not the file to move (why set): nothing moved
    TargetChanged, // the target is no longer what the recovery saw: nothing moved
    NotItAfter,    // what moved was another file, which went back to from; what stood at to is gone
};

struct kySaveRecovery::File {
    QString name;  // below the journal's folder
    QString shown; // absolute, for the messages
    kyFileIdentity was;  // what stood at the target before the save
    kyFileIdentity made; // the temporary the save made
    int at = -1;   // the target's folder, opened without following links
    QString leaf, temporary, backup;
    bool hasTemporary = false, hasTarget = false, hasBackup = false;
    Look temporaryLook, targetLook, backupLook;

    QString place() const { return QFileInfo(shown).absolutePath() + QLatin1Char('/'); }
    QString folderPath() const { return QFileInfo(shown).absolutePath(); }

    void look()
    {
        hasTemporary = kyFileIdentity::lookAt(at, temporary, temporaryLook);
        hasTarget = kyFileIdentity::lookAt(at, leaf, targetLook);
        hasBackup = kyFileIdentity::lookAt(at, backup, backupLook);
    }
    // Whom the save gave its temporary: the owner of the file it replaces,
    // else this user.
    uid_t owner() const
    {
        return hasTarget && !S_ISLNK(targetLook.st.st_mode) ? targetLook.st.st_uid : ::geteuid();
    }
    bool targetRegular() const { return hasTarget && S_ISREG(targetLook.st.st_mode); }
    // The target is what stood there before the save (nothing, where
    // nothing did); taken to be where the journal did not record it.
    bool targetAsBefore() const
    {
        if (!was.known())
            return true;
        return was.none() ? !hasTarget : hasTarget && was.is(targetLook);
    }
    // The target is the file the save made; where the journal did not
    // record that, taken to be once the temporary is gone.
    bool targetMade() const
    {
        if (!made.known())
            return !hasTemporary;
        return hasTarget && made.is(targetLook);
    }
    // The rename over the target never happened: the kept previous file is
    // a second name of the target.
    bool backupIsTarget() const
    {
        return hasBackup && hasTarget && kyFileIdentity::sameFile(backupLook, targetLook);
    }
    // The temporary is a second name of the target.
    bool temporaryIsTarget() const
    {
        return hasTemporary && hasTarget && kyFileIdentity::sameFile(temporaryLook, targetLook);
    }
    // The save put its file in place and it changed afterwards: the target
    // is a regular file that is neither the save's file nor the previous
    // one, the temporary is gone (or a second name of the target), and the
    // save had kept the previous file aside (or nothing stood there
    // before). Only a journal that records its files tells this.
    bool changedInPlace() const
    {
        if (!made.known() || !was.known() || !targetRegular() || made.is(targetLook))
            return false;
        if (hasTemporary && !temporaryIsTarget())
            return false;
        if (was.none())
            return !hasBackup;
        // The save removes the kept previous files only once every file is
        // in place.
        return !was.is(targetLook) && (!hasBackup || (!backupIsTarget() && was.is(backupLook)));
    }

    // Why the save may not put a file at the target's name: a link there
    // is replaced only where it leads to a regular file or to nothing, as a
    // save replaces it; a link to a device, a named pipe or a folder stays,
    // refused as what it leads to. Empty when it may.
    QString targetRefusal() const
    {
        if (!hasTarget || S_ISREG(targetLook.st.st_mode))
            return QString();
        if (S_ISLNK(targetLook.st.st_mode)) {
            struct stat ledTo;
            if (::fstatat(at, F::encoded(leaf).constData(), &ledTo, 0) == 0 && !S_ISREG(ledTo.st_mode))
                return F::kindRefusal(ledTo).replace(QLatin1String("it is"), QLatin1String("it leads to"));
            return QString();
        }
        return F::kindRefusal(targetLook.st);
    }
    // Why the temporary is not the file the save made (kyFileIdentity).
    // Only looked at here, never opened: a device or a named pipe in its
    // place is not touched.
    QString temporaryRefusal() const { return made.notMade(temporaryLook, temporaryLook, owner()); }
    // Why the kept previous file is not what stood at the target before.
    QString backupRefusal() const { return was.notKept(backupLook, backupLook, owner()); }
};

kySaveRecovery::kySaveRecovery(int dir, const QString& folder, const QString& name, const QString& owner,
                               const QString& token, const QString& what)
    : m_dir(dir)
    , m_folder(folder)
    , m_name(name)
    , m_token(token)
    , m_what(what)
    , m_subject(subjectOf(what, owner))
    , m_journalPath(folder + QLatin1Char('/') + name)
{
}

kySaveRecovery::~kySaveRecovery()
{
    for (const File& f : m_files)
        if (f.at >= 0)
            ::close(f.at);
    if (m_fd >= 0)
        ::close(m_fd);
    // The folders' locks go last.
    m_locks.release();
}

kySaveRecovery::Outcome kySaveRecovery::run(int dir, const QString& folder, const QString& name, const QString& owner,
                                            const QString& token, const QString& what)
{
    kySaveRecovery r(dir, folder, name, owner, token, what);
    r.recover();
    return r.m_out;
}

void kySaveRecovery::leave(const QString& why)
{
    F::sayLeft(m_out.lines,
               QStringLiteral("The journal %1 of an interrupted %2 was left: %3").arg(m_journalPath, m_subject, why));
}

bool kySaveRecovery::openJournal()
{
    // Looked at before it is opened: what is no regular file of this user
    // is left unopened.
    struct stat seen;
    if (!F::statAt(m_dir, m_name, seen)) {
        if (errno != ENOENT)
            leave(F::reasonOf(errno));
        return false;
    }
    if (S_ISLNK(seen.st_mode)) {
        leave(QStringLiteral("it is a link"));
        return false;
    }
    if (!S_ISREG(seen.st_mode)) {
        leave(F::kindRefusal(seen));
        return false;
    }
    if (seen.st_uid != ::geteuid()) {
        leave(F::otherUser(seen.st_uid));
        return false;
    }
    // Opened for writing where it may be: the decision to undo a committed
    // save is written into it before anything is undone.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    m_fd = ::openat(m_dir, F::encoded(m_name).constData(), O_RDWR | flags);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        m_fd = ::openat(m_dir, F::encoded(m_name).constData(), O_RDONLY | flags);
    if (m_fd < 0) {
        if (errno != ENOENT)
            leave(errno == ELOOP ? QStringLiteral("it is a link") : F::reasonOf(errno));
        return false;
    }
    struct stat opened;
    if (::fstat(m_fd, &opened) != 0 || opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) {
        leave(QStringLiteral("it was replaced while it was read"));
        return false;
    }
    if (!F::readBounded(m_fd, maxJournalBytes, m_content)) {
        F::addLine(m_out.lines, QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal of a save")
                                    .arg(m_journalPath, m_subject));
        return false;
    }
    return true;
}

void kySaveRecovery::parseJournal()
{
    // "target NAME" and "was IDENTITY" per file, "end N", then with the
    // commit mark "made IDENTITY" per file and "commit"; after them, where a
    // recovery decided to undo the save, "keep N new|changed" per file kept
    // aside and "undo".
    const QList<QByteArray> lines = m_content.split('\n');
    bool ended = false;
    int madeIndex = 0;
    bool lastListed = false; // the last target named was listed
    QSet<int> keepNew, keepChanged;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (!ended && line.startsWith("target ")) {
            QString target = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(7)));
            if (target.startsWith(m_folder + QLatin1Char('/')))
                target = target.mid(m_folder.size() + 1);
            lastListed = !F::partsOf(target).isEmpty();
            if (!lastListed) {
                m_refused.append(QStringLiteral("%1 (it lies outside %2)").arg(target, m_folder));
                continue;
            }
            File f;
            f.name = target;
            f.shown = m_folder + QLatin1Char('/') + target;
            m_files.push_back(f);
        } else if (!ended && line.startsWith("was ")) {
            if (lastListed && !m_files.empty())
                m_files.back().was = kyFileIdentity::parse(line.mid(4));
        } else if (!ended && line.startsWith("end ")) {
            ended = true;
        } else if (ended && !m_committed && line.startsWith("made ")) {
            if (madeIndex < int(m_files.size()))
                m_files[size_t(madeIndex)].made = kyFileIdentity::parse(line.mid(5));
            ++madeIndex;
        } else if (ended && line + '\n' == F::commitLine) {
            m_committed = true;
        } else if (ended && line.startsWith("keep ")) {
            const QList<QByteArray> f = line.split(' ');
            bool ok = false;
            const int index = f.size() == 3 ? f.at(1).toInt(&ok) : -1;
            if (ok && index >= 0 && index < int(m_files.size()))
                (f.at(2) == "new" ? keepNew : keepChanged).insert(index);
        } else if (ended && line + '\n' == F::undoLine) {
            // The decision is whole once its last line is there.
            m_undoMarked = true;
            m_keepNew = keepNew;
            m_keepChanged = keepChanged;
        }
    }
    // The journal of an owner with a long name has a shortened name: the
    // owner is the target of the folder whose journal name it is.
    for (const File& f : m_files)
        if (!f.name.contains(QLatin1Char('/'))
            && kySafeFileWriter::temporaryName(f.name, m_token) + QStringLiteral(".journal") == m_name) {
            m_subject = subjectOf(m_what, f.shown);
            break;
        }
    for (File& f : m_files) {
        const QStringList parts = F::partsOf(f.name);
        f.at = F::openFolderOf(m_dir, parts);
        if (f.at < 0) {
            // A folder that is gone holds nothing of the save.
            if (errno != ENOENT)
                m_refused.append(QStringLiteral("%1 (a folder on its path is a link or no folder)").arg(f.shown));
            continue;
        }
        f.leaf = parts.last();
        f.temporary = kySafeFileWriter::temporaryName(f.leaf, m_token);
        f.backup = f.temporary + QStringLiteral(".old");
    }
}

bool kySaveRecovery::lockFolders()
{
    // The folders the save wrote in, as the save locked them.
    QVector<int> fds{m_dir};
    QStringList shown{m_folder};
    for (const File& f : m_files)
        if (f.at >= 0) {
            fds.append(f.at);
            shown.append(f.folderPath());
        }
    QString busy;
    const kyFolderLocks::End end = m_locks.take(fds, shown, kyFolderLocks::Who::Recovery, &busy);
    if (end == kyFolderLocks::End::Taken)
        return true;
    m_out.keep = true;
    if (end == kyFolderLocks::End::Busy) {
        shown.removeDuplicates();
        m_out.busy = shown;
    } else {
        leave(end == kyFolderLocks::End::Stopped
                  ? QStringLiteral("the wait for a save of files in %1 was stopped").arg(busy)
                  : QStringLiteral("a save of files in %1 did not end within %2")
                        .arg(busy, counted((kyFolderLocks::wait() + 999) / 1000, QStringLiteral("second"))));
    }
    return false;
}

void kySaveRecovery::recover()
{
    F::hook("act", m_journalPath);
    if (!openJournal())
        return;
    // Killed while the journal was written: no other file was written yet.
    const bool headerOnly = F::journalHeader.startsWith(m_content);
    if (!headerOnly) {
        if (m_content.left(F::journalHeader.size()) != F::journalHeader) {
            F::addLine(m_out.lines, QStringLiteral("The journal %1 of an interrupted %2 was left: it is no journal "
                                                   "of a save")
                                        .arg(m_journalPath, m_subject));
            return;
        }
        parseJournal();
    }
    if (!lockFolders())
        return;
    if (headerOnly) {
        F::unlinkAt(m_dir, m_name, m_journalPath);
        F::addLine(m_out.lines,
                   QStringLiteral("The journal of an interrupted %1 was removed (no file written)").arg(m_subject));
        return;
    }
    if (m_committed && !m_undoMarked) {
        decide();
        if (m_refused.isEmpty() && complete())
            m_completed = true;
        else
            writeDecision();
    }
    if (!m_completed)
        undo();
    if (m_out.keep) {
        const QStringList all = m_refused + m_undoRefused;
        F::addLine(m_out.lines,
                   QStringLiteral("An interrupted %1 could not be finished: %2 refused: %3; its journal %4 stays")
                       .arg(m_subject, counted(all.size(), QStringLiteral("file")), all.join(QLatin1String("; ")),
                            m_journalPath));
        return;
    }
    removeLeftovers();
    sayOutcome();
    // Said before the journal goes: a recovery killed from here on leaves a
    // journal whose next recovery says it again, never one unsaid.
    F::unlinkAt(m_dir, m_name, m_journalPath);
    F::sync(m_dir, m_folder);
}

void kySaveRecovery::decide()
{
    m_decided = true;
    // A committed save is completed when every one of its files is in place
    // or can be put there; any that cannot undoes the whole save.
    for (int i = 0; i < int(m_files.size()); ++i) {
        File& f = m_files[size_t(i)];
        if (f.at < 0)
            continue;
        F::hook("act", f.shown);
        f.look();
        QString why;
        if (f.hasTemporary && !f.temporaryIsTarget()) {
            why = f.temporaryRefusal();
            if (!why.isEmpty()) {
                m_named.insert(f.place() + f.temporary);
            } else if (!f.targetAsBefore()) {
                why = QStringLiteral("it changed after its save began");
                m_keepNew.insert(i);
            } else {
                why = f.targetRefusal();
            }
        } else if (f.targetMade()) {
            // In place.
        } else if (f.changedInPlace()) {
            // In place, and changed since: the change stays, and counts as
            // the save's.
            m_keepChanged.insert(i);
        } else {
            why = f.hasTarget ? QStringLiteral("it changed after its save put it in place")
                              : QStringLiteral("its new content is gone");
        }
        if (!why.isEmpty())
            m_refused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
    }
}

bool kySaveRecovery::complete()
{
    for (int i = 0; i < int(m_files.size()); ++i) {
        File& f = m_files[size_t(i)];
        if (f.at < 0 || !f.hasTemporary || f.temporaryIsTarget())
            continue;
        // The previous file keeps a second name until the save is done, so
        // that a move over it can be undone.
        if (f.hasTarget && !f.hasBackup) {
            if (F::linkAt(f.at, f.leaf, f.backup, f.place() + f.backup) != 0) {
                m_refused.append(QStringLiteral("%1 (its previous content cannot be kept aside: %2)")
                                     .arg(f.shown, F::reasonOf(errno)));
                return false;
            }
            f.hasBackup = kyFileIdentity::lookAt(f.at, f.backup, f.backupLook);
            if (!f.hasBackup || !kyFileIdentity::asLooked(f.backupLook, f.targetLook)) {
                // Another file came in the target's place before the link.
                F::unlinkAt(f.at, f.backup, f.place() + f.backup);
                m_refused.append(QStringLiteral("%1 (it changed after its save began)").arg(f.shown));
                m_keepNew.insert(i);
                return false;
            }
        } else if (f.hasTarget && !f.backupIsTarget()) {
            m_refused.append(QStringLiteral("%1 (its kept previous file is not the file its save kept)").arg(f.shown));
            m_named.insert(f.place() + f.backup);
            return false;
        }
        QString why;
        const Move m = moveChecked(f, f.temporary, f.leaf, !f.hasTarget, f.place() + f.temporary, true, why);
        if (m == Move::Done) {
            m_replaced.append(f.shown);
            continue;
        }
        if (m == Move::NotItAfter && f.hasTarget)
            putBack(f, f.backup, f.targetLook);
        if (m == Move::TargetChanged) {
            why = QStringLiteral("it changed after its save began");
            m_keepNew.insert(i);
        } else if (m == Move::NotItBefore) {
            m_named.insert(f.place() + f.temporary);
        }
        m_refused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
        return false;
    }
    return true;
}

bool kySaveRecovery::writeDecision()
{
    // What the undo keeps aside, and the undo itself, in the journal before
    // anything is undone: a recovery killed from here on ends the same way.
    QByteArray text;
    for (int i = 0; i < int(m_files.size()); ++i) {
        if (m_keepNew.contains(i))
            text += "keep " + QByteArray::number(i) + " new\n";
        else if (m_keepChanged.contains(i))
            text += "keep " + QByteArray::number(i) + " changed\n";
    }
    text += F::undoLine;
    if (!m_content.endsWith('\n'))
        text.prepend('\n');
    if (::lseek(m_fd, 0, SEEK_END) < 0 || !F::writeAll(m_fd, text, m_journalPath))
        return false;
    if (F::sync(m_fd, m_journalPath) != 0 && errno != EINVAL)
        return false;
    m_undoMarked = true;
    return true;
}

kySaveRecovery::Move kySaveRecovery::moveChecked(File& f, const QString& from, const QString& to, bool toAbsent,
                                                 const QString& fromShown, bool temporary, QString& why)
{
    // The file moved, held by a descriptor opened without following a link
    // and without opening what it is, and checked on that descriptor: the
    // save's own, as the recovery looked at it before.
    const Look& decided = from == f.temporary ? f.temporaryLook : from == f.backup ? f.backupLook : f.targetLook;
    const int fd = ::openat(f.at, F::encoded(from).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    Look held;
    if (fd < 0 || !kyFileIdentity::lookAt(fd, held)) {
        why = QStringLiteral("its %1 was replaced while the recovery ran")
                  .arg(temporary ? QStringLiteral("temporary") : QStringLiteral("kept previous file"));
        if (fd >= 0)
            ::close(fd);
        return Move::NotItBefore;
    }
    if (from == f.leaf) {
        // The target itself moves aside: the file the save made, or its
        // change kept.
        if (!S_ISREG(held.st.st_mode) || !kyFileIdentity::unchanged(held, decided))
            why = QStringLiteral("it changed while the recovery ran");
    } else if (temporary) {
        why = f.made.notMade(held, decided, f.owner());
    } else {
        why = f.was.notKept(held, decided, f.owner());
    }
    if (!why.isEmpty()) {
        ::close(fd);
        return Move::NotItBefore;
    }
    F::hook("move", f.shown);
    // The target once more, right before the move: still what the recovery
    // saw there.
    Look now;
    const bool present = kyFileIdentity::lookAt(f.at, to, now);
    const Look& expected = to == f.leaf ? f.targetLook : to == f.temporary ? f.temporaryLook : f.backupLook;
    if (toAbsent ? present : !present || !kyFileIdentity::asLooked(now, expected)) {
        ::close(fd);
        why = QStringLiteral("it changed while the recovery ran");
        return Move::TargetChanged;
    }
    if (F::renameAt(f.at, from, to, fromShown, toAbsent) != 0) {
        const int error = errno;
        ::close(fd);
        if (toAbsent && error == EEXIST) {
            why = QStringLiteral("it changed while the recovery ran");
            return Move::TargetChanged;
        }
        why = F::reasonOf(error);
        return Move::Failed;
    }
    Look moved;
    const bool same = kyFileIdentity::lookAt(f.at, to, moved) && kyFileIdentity::asLooked(moved, held);
    ::close(fd);
    if (same)
        return Move::Done;
    F::renameAt(f.at, to, from, fromShown);
    why = QStringLiteral("its %1 was replaced while the recovery ran")
              .arg(temporary ? QStringLiteral("temporary") : QStringLiteral("kept previous file"));
    return Move::NotItAfter;
}

bool kySaveRecovery::putBack(File& f, const QString& from, const Look& expected)
{
    // What a move found to be another file's replaced goes back to the
    // target: the file that stood there, under the second name the recovery
    // gave it, and only while the target's name is free.
    Look now, there;
    if (!kyFileIdentity::lookAt(f.at, from, now) || !kyFileIdentity::asLooked(now, expected)
        || kyFileIdentity::lookAt(f.at, f.leaf, there))
        return false;
    return F::renameAt(f.at, from, f.leaf, f.shown) == 0;
}

bool kySaveRecovery::secondName(File& f)
{
    // The save's file (or its change) keeps a second name while the previous
    // one goes back, so that a move found to be another file's can be
    // undone, and a change is kept (a recovery killed here left that name
    // already).
    if (f.temporaryIsTarget())
        return true;
    if (f.hasTemporary || !f.targetRegular())
        return false;
    if (F::linkAt(f.at, f.leaf, f.temporary, f.place() + f.temporary) != 0)
        return false;
    f.hasTemporary = kyFileIdentity::lookAt(f.at, f.temporary, f.temporaryLook);
    if (f.hasTemporary && kyFileIdentity::asLooked(f.temporaryLook, f.targetLook))
        return true;
    F::unlinkAt(f.at, f.temporary, f.place() + f.temporary);
    f.hasTemporary = false;
    return false;
}

void kySaveRecovery::undo()
{
    // Looked at first, and where the journal holds no decision yet, what is
    // kept aside decided and written into it before anything is undone.
    for (File& f : m_files) {
        if (f.at < 0)
            continue;
        if (!m_decided)
            F::hook("act", f.shown);
        f.look();
    }
    if (!m_undoMarked) {
        for (int i = 0; i < int(m_files.size()); ++i) {
            const File& f = m_files[size_t(i)];
            if (f.at >= 0 && !m_keepNew.contains(i) && f.changedInPlace())
                m_keepChanged.insert(i);
        }
        // A committed save is marked undone whatever it keeps; an uncommitted
        // one (killed before its commit mark, or while it undid itself) only
        // where it keeps something.
        // Nothing is undone unless the decision is in the journal: a kill
        // during the undo must find it there.
        if ((m_committed || !m_keepChanged.isEmpty()) && !writeDecision()) {
            m_out.keep = true;
            m_undoRefused.append(QStringLiteral("%1 (the decision to undo the save cannot be written into it: %2)")
                                     .arg(m_journalPath, F::reasonOf(errno)));
            return;
        }
    } else {
        // A decision taken before: nothing kept new is undone.
        for (int i : m_keepNew)
            m_keepChanged.remove(i);
    }
    for (int i = 0; i < int(m_files.size()); ++i)
        undoFile(i);
}

void kySaveRecovery::undoFile(int i)
{
    File& f = m_files[size_t(i)];
    if (f.at < 0)
        return;
    if (m_keepNew.contains(i)) {
        // The target keeps what it holds, the save's version stays aside.
        if (f.backupIsTarget())
            F::unlinkAt(f.at, f.backup, f.place() + f.backup);
        return;
    }
    QString why;
    if (!f.hasBackup) {
        // A file the save put in place over another one cannot be undone
        // once its kept previous file is gone.
        if (f.was.known() && !f.was.none() && f.hasTarget && !f.was.is(f.targetLook)
            && (!f.hasTemporary || f.temporaryIsTarget())) {
            m_undoRefused.append(QStringLiteral("%1 (its previous content is gone)").arg(f.shown));
            return;
        }
        // A file the save made where none stood before goes; a change made
        // to it afterwards is kept aside.
        if (!f.was.none() || !f.hasTarget || f.temporaryIsTarget())
            return;
        const bool changed = m_keepChanged.contains(i);
        if (!changed && !f.made.is(f.targetLook))
            return;
        if (f.hasTemporary) {
            m_undoRefused.append(QStringLiteral("%1 (its temporary's name is taken)").arg(f.shown));
            return;
        }
        const Move m = moveChecked(f, f.leaf, f.temporary, true, f.shown, false, why);
        if (m == Move::Done) {
            if (!changed)
                m_madeCopy.insert(i);
            m_removedNew.append(f.shown);
        } else {
            m_undoRefused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
        }
        return;
    }
    if (f.backupIsTarget()) {
        F::unlinkAt(f.at, f.backup, f.place() + f.backup);
        return;
    }
    why = f.backupRefusal();
    if (!why.isEmpty()) {
        m_named.insert(f.place() + f.backup);
        m_undoRefused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
        return;
    }
    const bool changed = m_keepChanged.contains(i);
    if (f.hasTarget) {
        why = f.targetRefusal();
        if (why.isEmpty() && !changed && f.made.known() && !f.made.is(f.targetLook) && !f.temporaryIsTarget())
            why = QStringLiteral("it changed after its save put it in place");
        if (why.isEmpty() && changed && !f.targetRegular())
            why = QStringLiteral("it changed while the recovery ran");
        if (!why.isEmpty()) {
            m_undoRefused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
            return;
        }
        if (secondName(f)) {
            if (!changed)
                m_madeCopy.insert(i);
        } else if (changed) {
            m_undoRefused.append(QStringLiteral("%1 (its change cannot be kept aside)").arg(f.shown));
            return;
        }
    }
    const Move m = moveChecked(f, f.backup, f.leaf, !f.hasTarget, f.place() + f.backup, false, why);
    if (m == Move::Done) {
        m_putBack.append(f.shown);
        return;
    }
    if (m == Move::NotItAfter && f.temporaryIsTarget() && putBack(f, f.temporary, f.targetLook))
        m_madeCopy.remove(i);
    if (m == Move::Failed)
        m_out.keep = true;
    if (m == Move::NotItBefore)
        m_named.insert(f.place() + f.backup);
    m_undoRefused.append(QStringLiteral("%1 (%2)").arg(f.shown, why));
}

void kySaveRecovery::removeLeftovers()
{
    // Nothing refers to the save's files once its journal goes: what is left
    // of them (the temporaries of an undone save, a temporary refused, the
    // kept previous files of a completed one) goes first, but for a file
    // kept aside, which stays under its name: the previous content of what
    // could not be put back, the save's version of what changed meanwhile,
    // the change made to a file the save had put in place.
    QStringList keptAside, keptNew, keptChanged, left;
    int removed = 0;
    const uid_t me = ::geteuid();
    for (int i = 0; i < int(m_files.size()); ++i) {
        const File& f = m_files[size_t(i)];
        if (f.at < 0)
            continue;
        const QString place = f.place();
        for (const QString& leftover : {f.temporary, f.backup}) {
            Look l;
            if (!kyFileIdentity::lookAt(f.at, leftover, l))
                continue;
            const struct stat& st = l.st;
            const bool isBackup = leftover == f.backup;
            Look target;
            const bool hasTarget = kyFileIdentity::lookAt(f.at, f.leaf, target);
            if (!isBackup && S_ISREG(st.st_mode) && hasTarget && kyFileIdentity::sameFile(l, target)) {
                // A second name of what stands at the target.
                F::unlinkAt(f.at, leftover, place + leftover);
                continue;
            }
            if (!isBackup && m_madeCopy.contains(i) && S_ISREG(st.st_mode)) {
                F::unlinkAt(f.at, leftover, place + leftover);
                continue;
            }
            if (!m_completed && !isBackup && m_keepChanged.contains(i) && S_ISREG(st.st_mode)) {
                keptChanged.append(QStringLiteral("%1 as %2").arg(f.shown, place + leftover));
                continue;
            }
            if (!m_completed && !isBackup && m_keepNew.contains(i) && S_ISREG(st.st_mode) && st.st_nlink == 1
                && (f.made.known() ? f.made.is(l) : st.st_uid == me)) {
                keptNew.append(QStringLiteral("%1 as %2").arg(f.shown, place + leftover));
                continue;
            }
            if (!m_completed && isBackup && S_ISREG(st.st_mode)
                && (f.was.known() ? f.was.is(l) : st.st_nlink == 1 && st.st_uid == me)) {
                keptAside.append(QStringLiteral("%1 as %2").arg(f.shown, place + leftover));
                continue;
            }
            // A completed save's kept previous files go, as the save itself
            // removes them. Else a file or a link of this user (or of the
            // target's owner, which the save gave its temporary) goes by its
            // name (never what a link leads to, nor another name of the
            // file); anything else is no file of the save's and stays.
            QString why;
            const bool owners = st.st_uid == me || (hasTarget && !S_ISLNK(target.st.st_mode)
                                                    && st.st_uid == target.st.st_uid);
            if (m_completed && isBackup) {
                if (S_ISDIR(st.st_mode))
                    why = F::kindRefusal(st);
                else if (F::unlinkAt(f.at, leftover, place + leftover) != 0)
                    why = F::reasonOf(errno);
            } else if (!owners) {
                why = F::otherUser(st.st_uid);
            } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
                why = F::kindRefusal(st);
            } else if (F::unlinkAt(f.at, leftover, place + leftover) != 0) {
                why = F::reasonOf(errno);
            }
            if (why.isEmpty()) {
                // A completed save's kept previous files are no temporaries.
                if (!(m_completed && isBackup))
                    ++removed;
            } else if (!m_named.contains(place + leftover)) {
                left.append(QStringLiteral("%1 (%2)").arg(place + leftover, why));
            }
        }
        F::sync(f.at, f.folderPath());
    }
    m_tail.clear();
    if (!keptNew.isEmpty())
        m_tail += QStringLiteral("; the save's version of what changed after it began is kept: %1")
                      .arg(keptNew.join(QLatin1String(", ")));
    if (!keptChanged.isEmpty())
        m_tail += QStringLiteral("; what changed after its save put it in place is kept: %1")
                      .arg(keptChanged.join(QLatin1String(", ")));
    if (!keptAside.isEmpty())
        m_tail += QStringLiteral("; the previous content of what could not be put back is kept: %1")
                      .arg(keptAside.join(QLatin1String(", ")));
    if (!left.isEmpty())
        m_tail += QStringLiteral("; not removed: %1").arg(left.join(QLatin1String("; ")));
    m_removed = removed;
}

void kySaveRecovery::sayOutcome()
{
    auto refusedText = [](const QStringList& list) {
        return QStringLiteral("%1 refused: %2")
            .arg(counted(list.size(), QStringLiteral("file")), list.join(QLatin1String("; ")));
    };
    const QString removedText = m_removed > 0
                                    ? QStringLiteral("; %1 removed").arg(counted(m_removed, QStringLiteral("temporary file")))
                                    : QString();
    QString undone;
    if (!m_putBack.isEmpty())
        undone += QStringLiteral("; the previous files were put back: %1").arg(m_putBack.join(QLatin1String(", ")));
    if (!m_removedNew.isEmpty())
        undone += QStringLiteral("; the files it made were removed: %1").arg(m_removedNew.join(QLatin1String(", ")));
    if (m_completed) {
        QStringList changed;
        for (int i : m_keepChanged)
            changed.append(m_files[size_t(i)].shown);
        changed.sort();
        const QString kept =
            changed.isEmpty()
                ? QString()
                : QStringLiteral("; what changed after it put it in place keeps that change: %1")
                      .arg(changed.join(QLatin1String(", ")));
        F::addLine(m_out.lines,
                   QStringLiteral("An interrupted %1 was completed (%2)%3%4")
                       .arg(m_subject,
                            m_replaced.isEmpty()
                                ? QStringLiteral("its files were all in place")
                                : QStringLiteral("replaced: %1").arg(m_replaced.join(QLatin1String(", "))),
                            kept, m_tail));
    } else if (m_committed) {
        // Not completed, so undone as a whole: every file as before the save.
        QString text = QStringLiteral("An interrupted %1 was not completed: ").arg(m_subject);
        text += m_refused.isEmpty() ? QStringLiteral("an earlier recovery of it, itself interrupted, had begun to "
                                                     "undo it; ")
                                    : refusedText(m_refused) + QStringLiteral("; ");
        text += m_undoRefused.isEmpty()
                    ? QStringLiteral("it was undone")
                    : QStringLiteral("it could not be undone whole: %1").arg(refusedText(m_undoRefused));
        F::addLine(m_out.lines, text + undone + removedText + m_tail);
    } else {
        const QStringList refused = m_refused + m_undoRefused;
        const QString text =
            refused.isEmpty()
                ? QStringLiteral("The temporary files of an interrupted %1 were removed (%2)")
                      .arg(m_subject, counted(m_removed, QStringLiteral("file")))
                : QStringLiteral("An interrupted %1 was not undone: %2%3")
                      .arg(m_subject, refusedText(refused), removedText);
        F::addLine(m_out.lines, text + undone + m_tail);
    }
}
