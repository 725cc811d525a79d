#include "common/kyCounted.h"
#include "common/kySaveTransaction.h"

#include "common/kyMainServices.h"

#include "common/kyInputFile.h"
#include "common/kyOwnFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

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

const QByteArray journalHeader = "kyln save journal 1\n";
const QByteArray commitLine = "commit\n";

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString backupName(const QString& target, const QString& token)
{
    return kySafeFileWriter::temporaryName(target, token) + QStringLiteral(".old");
}

bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

void removeFile(const QString& path)
{
    ::unlink(encoded(path).constData());
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Syncs a complete file; false when its bytes may not be on the disk.
bool syncFile(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

// Appends and syncs; false when not every byte reached the disk.
bool appendSynced(const QString& path, const QByteArray& bytes, int flags)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CLOEXEC | flags, 0666);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && synced;
}

} // namespace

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
    QByteArray text = journalHeader;
    for (const Entry& e : m_entries) {
        const QString name = e.target.startsWith(folder) ? e.target.mid(folder.size()) : e.target;
        text += "target " + encoded(name).toPercentEncoding("/") + '\n';
    }
    text += "end " + QByteArray::number(m_entries.size()) + '\n';
    // The save's record, locked, is in place before the journal is made:
    // the recovery of another process leaves a save that is running alone.
    m_record.begin(m_recordRoot.isEmpty() ? kyPendingWrites::rootFor(m_owner) : m_recordRoot, m_what,
                   {{kyPendingWrites::Kind::Journal, m_journal}}, true, m_token);
    m_journalFd = ::open(encoded(m_journal).constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_journalFd < 0 || !appendSynced(m_journal, text, O_NOFOLLOW)) {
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
    if (appendSynced(m_journal, commitLine, O_APPEND))
        return true;
    return failAt(m_owner, QStringLiteral("Cannot write the file %1: %2 (the save's journal %3 cannot be "
                                          "completed)")
                               .arg(shownPath(m_owner), QString::fromLocal8Bit(std::strerror(errno)),
                                    shownPath(m_journal)));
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
            const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
                error[i] = QStringLiteral("Cannot write the file %1: %2")
                               .arg(shownPath(e.target), QString::fromLocal8Bit(std::strerror(errno)));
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
            failAt(folderTargets.at(k), QStringLiteral("Cannot write the file %1: %2")
                                            .arg(shownPath(folderTargets.at(k)),
                                                 QString::fromLocal8Bit(std::strerror(errno))));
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
    for (const QString& file : QStringList(m_journal) + targets()) {
        QString refusal;
        if (kyOwnFile::target(file, &refusal).isEmpty())
            return failAt(file == m_journal ? m_owner : file, refusal);
        refusal = kyOwnFile::notReplaceable(file, file);
        if (!refusal.isEmpty())
            return failAt(file == m_journal ? m_owner : file, refusal);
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
        const QString note = kyOwnFile::linkReplaced(e.target, e.target);
        if (!note.isEmpty())
            linkNotes.append(note);
    }
    for (int i = 0; i < n; ++i) {
        const QString& target = m_entries.at(i).target;
        const QString temporary = kySafeFileWriter::temporaryName(target, m_token);
        const QString backup = backupName(target, m_token);
        // Asked again just before the rename: something other than a
        // regular file put in the target's place meanwhile stays.
        const QString refusal = kyOwnFile::notReplaceable(target, target);
        // A hard link keeps the previous file at no cost; where the file
        // system has none, a copy does.
        bool kept = refusal.isEmpty() && !exists(target);
        if (refusal.isEmpty() && !kept) {
            backedUp[i] = ::link(encoded(target).constData(), encoded(backup).constData()) == 0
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
        QFile journal(m_journal);
        journal.resize(journal.size() - commitLine.size());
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

QStringList kySaveTransaction::recover(const QString& owner)
{
    return kyPendingWrites::clean(kyPendingWrites::rootFor(QFileInfo(owner).absoluteFilePath()));
}

QStringList kySaveTransaction::removeAbandonedTemporaries(const QString& folder)
{
    return kyPendingWrites::clean(kyPendingWrites::rootFor(QDir(folder).absoluteFilePath(QStringLiteral("x"))));
}
