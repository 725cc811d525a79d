#include "common/kySaveTransaction.h"

#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kyPendingFiles.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QString backupName(const QString& target, const QString& token)
{
    return kySafeFileWriter::temporaryName(target, token) + QStringLiteral(".old");
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(kyPendingFiles::encoded(path).constData(), &st) == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(kyPendingFiles::encoded(from).constData(), kyPendingFiles::encoded(to).constData()) == 0;
}

void removeFile(const QString& path)
{
    ::unlink(kyPendingFiles::encoded(path).constData());
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(kyPendingFiles::encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Syncs a complete file; false when its bytes may not be on the disk.
bool syncFile(const QString& path)
{
    const int fd = ::open(kyPendingFiles::encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Writes every byte at the descriptor's offset and syncs; false when not
// every byte reached the disk.
bool writeSynced(int fd, const QByteArray& bytes)
{
    return kyPendingFiles::writeEvery(fd, bytes) && (::fsync(fd) == 0 || errno == EINVAL);
}

} // namespace

void kySaveTransaction::setLockWait(int milliseconds)
{
    kyFolderLocks::setWait(milliseconds);
}

int kySaveTransaction::lockWait()
{
    return kyFolderLocks::wait();
}

void kySaveTransaction::setWaitShown(bool on)
{
    kyFolderLocks::setWaitShown(on);
}

kySaveTransaction::kySaveTransaction(const QString& owner)
    : m_owner(owner)
{
}

kySaveTransaction::~kySaveTransaction()
{
    removeTemporaries();
    if (m_journalWritten)
        removeFile(m_journal);
    releaseJournalLock();
}

void kySaveTransaction::releaseJournalLock()
{
    if (m_journalFd >= 0)
        ::close(m_journalFd);
    m_journalFd = -1;
    m_record.end();
    // The folders' locks last: the next save of them finds no record or
    // journal of this one.
    m_locks.reset();
}

QString kySaveTransaction::journalName(const QString& owner, const QString& token)
{
    return kySafeFileWriter::temporaryName(owner, token) + QStringLiteral(".journal");
}

kySaveTransaction::Entry& kySaveTransaction::entryFor(const QString& target)
{
    const QString resolved = absolute(kySafeFileWriter::resolvedTarget(target));
    for (Entry& e : m_entries)
        if (e.target == resolved)
            return e;
    Entry e;
    e.target = resolved;
    e.named = absolute(target);
    m_entries.append(e);
    return m_entries.last();
}

void kySaveTransaction::addFile(const QString& target, const QByteArray& bytes)
{
    Entry& e = entryFor(target);
    e.source.clear();
    e.moved.clear();
    e.keepExisting = false;
    e.bytes = bytes;
    e.make = nullptr;
}

void kySaveTransaction::addFile(const QString& target, std::function<QByteArray()> make)
{
    Entry& e = entryFor(target);
    e.source.clear();
    e.moved.clear();
    e.keepExisting = false;
    e.bytes.clear();
    e.make = std::move(make);
}

void kySaveTransaction::addCopy(const QString& source, const QString& target)
{
    Entry& e = entryFor(target);
    e.source = source;
    e.moved.clear();
    e.keepExisting = false;
    e.bytes.clear();
    e.make = nullptr;
}

void kySaveTransaction::addMove(const QString& written, const QString& target)
{
    Entry& e = entryFor(target);
    e.source.clear();
    e.moved = absolute(written);
    e.keepExisting = false;
    e.bytes.clear();
    e.make = nullptr;
}

void kySaveTransaction::addAppend(const QString& target, const QByteArray& bytes)
{
    const bool known = contains(target);
    Entry& e = entryFor(target);
    if (!known)
        e.keepExisting = true;
    e.bytes += bytes;
}

bool kySaveTransaction::contains(const QString& target) const
{
    const QString resolved = absolute(kySafeFileWriter::resolvedTarget(target));
    for (const Entry& e : m_entries)
        if (e.target == resolved)
            return true;
    return false;
}

QStringList kySaveTransaction::targets() const
{
    QStringList out;
    for (const Entry& e : m_entries)
        out.append(e.target);
    return out;
}

bool kySaveTransaction::failAt(const QString& file, const QString& text)
{
    if (m_error.isEmpty()) {
        m_failedFile = file;
        m_error = text;
    }
    return false;
}

bool kySaveTransaction::writeJournal()
{
    // Targets in the journal's folder or below it are listed relative to it.
    const QString folder = QFileInfo(m_journal).absolutePath() + QLatin1Char('/');
    // Each target with what stands there now: a recovery replaces only the
    // file it saw.
    QByteArray text = kyPendingFiles::journalHeader;
    QStringList folders;
    for (const Entry& e : m_entries) {
        const QString name = e.target.startsWith(folder) ? e.target.mid(folder.size()) : e.target;
        text += "target " + kyPendingFiles::encoded(name).toPercentEncoding("/") + '\n';
        const QByteArray was = kyPendingWrites::identityOf(e.target);
        if (!was.isEmpty())
            text += "was " + was + '\n';
        folders.append(QFileInfo(e.target).absolutePath());
    }
    text += "end " + QByteArray::number(m_entries.size()) + '\n';
    // The save's record, locked, is in place before the journal is made:
    // the recovery of another process leaves a save that is running alone.
    // The other folders it writes in note it, so that the next write into
    // any of them finishes or undoes it.
    folders.removeDuplicates();
    m_record.begin(m_recordRoot.isEmpty() ? kyPendingWrites::rootFor(m_owner) : m_recordRoot, m_what,
                   {{kyPendingWrites::Kind::Journal, m_journal}}, true, m_token, folders);
    m_journalFd = ::open(kyPendingFiles::encoded(m_journal).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                         0666);
    if (m_journalFd < 0 || !writeSynced(m_journalFd, text)) {
        const int error = errno;
        // Only a journal made here goes.
        if (m_journalFd >= 0)
            removeFile(m_journal);
        releaseJournalLock();
        // The journal is the first file written: the file the user knows it
        // by is the owner, whose folder takes no file.
        return failAt(m_owner, QStringLiteral("Cannot write the file %1: %2 (no file could be written in %3)")
                                   .arg(shownPath(m_owner), QString::fromLocal8Bit(std::strerror(error)),
                                        shownPath(QFileInfo(m_journal).absolutePath())));
    }
    m_journalWritten = true;
    return true;
}

bool kySaveTransaction::markJournalCommitted()
{
    // Written through the descriptor it was made with: what stands at the
    // journal's name now is never written. With the mark, the temporaries
    // made: a recovery puts in place only these.
    QByteArray text;
    for (const Entry& e : m_entries)
        text += "made " + kyPendingWrites::identityOf(kySafeFileWriter::temporaryName(e.target, m_token)) + '\n';
    if (::lseek(m_journalFd, 0, SEEK_END) >= 0 && writeSynced(m_journalFd, text + kyPendingFiles::commitLine))
        return true;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return failAt(m_owner, QStringLiteral("Cannot write the file %1: %2 (the save's journal %3 cannot be "
                                          "completed)")
                               .arg(shownPath(m_owner), reason, shownPath(m_journal)));
}

void kySaveTransaction::removeTemporaries()
{
    for (int i = 0; i < m_written.size(); ++i)
        if (m_written.at(i))
            removeFile(kySafeFileWriter::temporaryName(m_entries.at(i).target, m_token));
    m_written.clear();
}

bool kySaveTransaction::writeTemporaries()
{
    const int n = m_entries.size();
    m_written.fill(false, n);
    bool* written = m_written.data();
    QVector<QString> errors(n);
    QString* error = errors.data();
    const Entry* entries = m_entries.constData();
    const QString token = m_token;
    // Durable once: the folders are opened before the first write, so that
    // their file systems' sync reports every write error from here on.
    QVector<int> folders;
    QVector<QString> folderTargets;
    if (m_durableOnce) {
        QSet<QString> seen;
        for (int i = 0; i < n; ++i) {
            const QString folder = QFileInfo(entries[i].target).absolutePath();
            if (seen.contains(folder))
                continue;
            seen.insert(folder);
            const int fd = ::open(kyPendingFiles::encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                // Without the folder no sync could make its files durable.
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                for (int k : folders)
                    ::close(k);
                return failAt(entries[i].target,
                              QStringLiteral("Cannot write the file %1: %2").arg(shownPath(entries[i].target), reason));
            }
            folders.append(fd);
            folderTargets.append(entries[i].target);
        }
    }
    // The writers are made here, on the calling thread: resolving a target
    // asks the main services for the project's folders.
    std::vector<std::unique_ptr<kySafeFileWriter>> writers;
    writers.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        writers.emplace_back(new kySafeFileWriter(entries[i].target, token));
    auto writeOne = [&](int i) {
        const Entry& e = entries[i];
        if (!e.moved.isEmpty()) {
            const QString temporary = kySafeFileWriter::temporaryName(e.target, token);
            const bool synced = m_durableOnce || syncFile(e.moved);
            if (!synced || !renameFile(e.moved, temporary)) {
                const QString reason = QString::fromLocal8Bit(std::strerror(errno));
                error[i] = QStringLiteral("Cannot write the file %1: %2").arg(shownPath(e.target), reason);
                return false;
            }
            written[i] = true;
            return true;
        }
        kySafeFileWriter& w = *writers[size_t(i)];
        bool ok = w.open();
        // A link left as the target leads outside: the file replaces it and
        // keeps nothing of what it leads to.
        if (ok && e.keepExisting && !kyOwnFile::isLink(e.target) && QFileInfo(e.target).isFile())
            ok = w.writeFileContent(e.target);
        if (ok && !e.source.isEmpty())
            ok = w.writeFileContent(e.source);
        ok = ok && w.write(e.bytes);
        if (ok && e.make)
            ok = w.write(e.make());
        ok = ok && w.finish(!m_durableOnce);
        if (!ok) {
            error[i] = w.errorText();
            return false;
        }
        w.release();
        written[i] = true;
        return true;
    };
    bool ok = true;
    if (m_durableOnce) {
        int failed = 0;
#pragma omp parallel for schedule(dynamic, 1)
        for (int i = 0; i < n; ++i) {
            int stop;
#pragma omp atomic read
            stop = failed;
            if (stop)
                continue;
            if (!writeOne(i)) {
#pragma omp atomic write
                failed = 1;
            }
        }
        ok = !failed;
    } else {
        for (int i = 0; i < n && ok; ++i)
            ok = writeOne(i);
    }
    if (!ok) {
        for (int i = 0; i < n; ++i)
            if (!error[i].isEmpty()) {
                failAt(entries[i].target, error[i]);
                break;
            }
    }
    for (int k = 0; k < folders.size(); ++k) {
        // Some file systems report a full disk only when the data reaches it.
        if (ok && ::syncfs(folders.at(k)) != 0 && errno != EINVAL) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            failAt(folderTargets.at(k), QStringLiteral("Cannot write the file %1: %2")
                                            .arg(shownPath(folderTargets.at(k)), reason));
            ok = false;
        }
        ::close(folders.at(k));
    }
    return ok;
}

bool kySaveTransaction::commit()
{
    m_error.clear();
    m_failedFile.clear();
    if (m_entries.isEmpty())
        return true;
    m_token = kySafeFileWriter::newToken();
    m_journal = journalName(absolute(m_owner), m_token);
    // Nothing is written, not even the journal, when a file of the save would
    // land in a folder that leads outside its root or replace anything but a
    // regular file or a link that leads outside (a folder, a device, a named
    // pipe, a socket).
    // The journal lies beside the owner: a folder of its that leads outside
    // is told by the owner's name, the file the user knows.
    {
        QString refusal;
        if (kyOwnFile::target(m_owner, &refusal).isEmpty())
            return failAt(m_owner, refusal);
    }
    {
        QString refusal;
        if (kyOwnFile::target(m_journal, &refusal).isEmpty())
            return failAt(m_owner, refusal);
        refusal = kyOwnFile::notReplaceable(m_journal, m_journal);
        if (!refusal.isEmpty())
            return failAt(m_owner, refusal);
    }
    for (const Entry& e : m_entries) {
        QString refusal;
        if (kyOwnFile::target(e.named, &refusal).isEmpty())
            return failAt(e.target, refusal);
        refusal = kyOwnFile::notReplaceable(e.target, e.named);
        // Another user's file in a folder with the sticky bit: the rename
        // over it would be refused after the temporaries were made. So would
        // a name longer than a file name may be.
        if (refusal.isEmpty())
            refusal = kyOwnFile::renameRefusal(e.target, e.named);
        if (refusal.isEmpty())
            refusal = kySafeFileWriter::nameRefusal(e.target, e.named);
        if (!refusal.isEmpty())
            return failAt(e.target, refusal);
    }
    // Saves that write in the same folders run one after the other, and
    // never beside a recovery of what an interrupted write left there: an
    // append reads what its target holds only once no other save of it
    // runs, and the files of two saves are never mixed. What an interrupted
    // save or write left where this one writes is finished or undone first,
    // under the same locks, and said: an append then reads a whole table,
    // and a save that was killed outside the project's folder is not left
    // for good. Where that recovery needs a folder another run holds (a
    // killed save of files in a subfolder too, a note of a folder
    // elsewhere), this save lets go of its locks and takes them all
    // together with that folder.
    {
        QStringList folders(QFileInfo(m_journal).absolutePath());
        for (const Entry& e : m_entries)
            folders.append(QFileInfo(e.target).absolutePath());
        QStringList roots(QDir::cleanPath(
            absolute(m_recordRoot.isEmpty() ? kyPendingWrites::rootFor(absolute(m_owner)) : m_recordRoot)));
        for (const Entry& e : m_entries) {
            const QString root = kyPendingWrites::rootFor(e.target);
            if (!roots.contains(root))
                roots.append(root);
        }
        constexpr int maxRounds = 8;
        for (int round = 0;; ++round) {
            m_locks.reset(new kyFolderLocks);
            QString busy;
            const kyFolderLocks::End end = m_locks->take(folders, kyFolderLocks::Who::Save, &busy);
            if (end != kyFolderLocks::End::Taken) {
                m_locks.reset();
                QString file = m_owner;
                for (const Entry& e : m_entries)
                    if (QFileInfo(e.target).absolutePath() == busy) {
                        file = e.target;
                        break;
                    }
                if (end == kyFolderLocks::End::Stopped)
                    return failAt(file, QStringLiteral("Cannot write the file %1: the wait for another save of files "
                                                       "in %2 was stopped; no file was written")
                                            .arg(shownPath(file), shownPath(busy)));
                const int seconds = (kyFolderLocks::wait() + 999) / 1000;
                return failAt(file, QStringLiteral("Cannot write the file %1: another save of files in %2 (by this "
                                                   "program or another one) did not end within %3; no file was "
                                                   "written")
                                        .arg(shownPath(file), shownPath(busy),
                                             counted(seconds, QStringLiteral("second"))));
            }
            QStringList needed;
            for (const QString& root : roots)
                kyPendingWrites::cleanBeforeWrite(root, round + 1 < maxRounds ? &needed : nullptr);
            if (needed.isEmpty())
                break;
            m_locks.reset();
            for (const QString& folder : needed)
                if (!folders.contains(folder))
                    folders.append(folder);
        }
    }
    auto abandon = [this]() {
        removeTemporaries();
        if (m_journalWritten)
            removeFile(m_journal);
        m_journalWritten = false;
        releaseJournalLock();
        return false;
    };
    if (!writeJournal())
        return abandon();

    // Every file whole beside its target before any target changes.
    if (!writeTemporaries())
        return abandon();
    if (!markJournalCommitted())
        return abandon();

    // The renames. Each previous file stays reachable under its backup name
    // until every rename is done, so that a failed rename can put them back.
    const int n = m_entries.size();
    QVector<bool> backedUp(n, false);
    // A link left as a target leads outside: the file replaces it, and the
    // session log says so once the save is done.
    QStringList linkNotes;
    for (const Entry& e : m_entries) {
        const QString note = kyOwnFile::linkReplaced(e.target, e.named);
        if (!note.isEmpty())
            linkNotes.append(note);
    }
    for (int i = 0; i < n; ++i) {
        const QString& target = m_entries.at(i).target;
        const QString temporary = kySafeFileWriter::temporaryName(target, m_token);
        const QString backup = backupName(target, m_token);
        // Asked again just before the rename: something other than a
        // regular file put in the target's place meanwhile stays. So does
        // another user's file in a folder with the sticky bit: the hard
        // link that keeps the previous file would be that user's file too,
        // which this save could not remove again.
        QString refusal = kyOwnFile::notReplaceable(target, m_entries.at(i).named);
        if (refusal.isEmpty())
            refusal = kyOwnFile::renameRefusal(target, m_entries.at(i).named);
        // A hard link keeps the previous file at no cost; where the file
        // system has none, a copy does.
        bool kept = refusal.isEmpty() && !exists(target);
        if (refusal.isEmpty() && !kept) {
            backedUp[i] = ::link(kyPendingFiles::encoded(target).constData(), kyPendingFiles::encoded(backup).constData()) == 0
                          || QFile::copy(target, backup);
            kept = backedUp[i];
        }
        const int error = errno;
        if (kept && renameFile(temporary, target)) {
            m_written[i] = false;
            continue;
        }
        const QString reason = kept ? QString::fromLocal8Bit(std::strerror(errno))
                                    : QStringLiteral("its previous content cannot be kept aside (%1)")
                                          .arg(QString::fromLocal8Bit(std::strerror(error)));
        // Back to the previous set: the journal first loses its commit mark,
        // so that a recovery after a crash from here on restores too.
        struct stat journalStat;
        if (::fstat(m_journalFd, &journalStat) == 0 && journalStat.st_size >= kyPendingFiles::commitLine.size()
            && ::ftruncate(m_journalFd, journalStat.st_size - kyPendingFiles::commitLine.size()) == 0)
            ::fsync(m_journalFd);
        if (backedUp[i])
            removeFile(backup);
        for (int j = i - 1; j >= 0; --j) {
            const QString& done = m_entries.at(j).target;
            if (backedUp[j])
                renameFile(backupName(done, m_token), done);
            else
                removeFile(done);
        }
        failAt(target, refusal.isEmpty()
                           ? QStringLiteral("Cannot write the file %1: %2").arg(shownPath(target), reason)
                           : refusal);
        return abandon();
    }
    QSet<QString> folders;
    for (int i = 0; i < n; ++i) {
        if (backedUp[i])
            removeFile(backupName(m_entries.at(i).target, m_token));
        folders.insert(QFileInfo(m_entries.at(i).target).absolutePath());
    }
    for (const QString& folder : folders)
        syncFolder(folder);
    removeFile(m_journal);
    m_journalWritten = false;
    releaseJournalLock();
    m_written.clear();
    m_entries.clear();
    for (const QString& note : linkNotes)
        sessionLog.writeWarning(note);
    return true;
}

QStringList kySaveTransaction::recover(const QString& owner, const std::function<void(const QString&)>& say)
{
    return kyPendingWrites::clean(kyPendingWrites::rootFor(QFileInfo(owner).absoluteFilePath()), say);
}

QStringList kySaveTransaction::removeAbandonedTemporaries(const QString& folder)
{
    return kyPendingWrites::clean(kyPendingWrites::rootFor(QDir(folder).absoluteFilePath(QStringLiteral("x"))));
}
