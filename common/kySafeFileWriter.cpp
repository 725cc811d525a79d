#include "common/kySafeFileWriter.h"

#include "common/kyCounted.h"
#include "common/kyInputFile.h"
#include "common/kyMainServices.h"
#include "common/kyOwnFile.h"
#include "common/kySessionLog.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace {

// Larger transfers are split so that no single call approaches the int-sized
// limits of some I/O paths.
constexpr qint64 writeChunk = qint64(1) << 28;
constexpr qint64 copyChunk = qint64(1) << 20;

const QLatin1String temporaryMarker(".kysave-");

// The longest name the save's files add to a name: ".kysave-", the token
// and ".journal" (a save journal; a kept previous file adds ".old").
constexpr int longestSuffix = 8 + 12 + 8;
// What a shortened name keeps of the name it stands for: its first bytes,
// "~" and eight hex digits of a hash of the whole name.
constexpr int hashPart = 1 + 8;

// FNV-1a over the name's bytes: the same in every run and version, so that
// the completion of a save finds the names the save made.
QString hashOf(const QByteArray& bytes)
{
    quint32 h = 2166136261u;
    for (const char c : bytes) {
        h ^= quint32(quint8(c));
        h *= 16777619u;
    }
    return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a rename in the folder last through a crash; folders that cannot be
// synced are left as they are.
void syncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

kySafeFileWriter::kySafeFileWriter(const QString& fileName)
    : kySafeFileWriter(fileName, QString())
{
}

kySafeFileWriter::kySafeFileWriter(const QString& fileName, const QString& token)
    : m_fileName(fileName)
{
    QString refusal;
    m_target = kyOwnFile::target(fileName, &refusal);
    if (m_target.isEmpty()) {
        m_target = fileName;
        m_error = refusal;
    }
    if (!token.isEmpty())
        m_temporary = temporaryName(m_target, token);
    else
        m_root = kyPendingWrites::rootFor(m_target);
}

kySafeFileWriter::~kySafeFileWriter()
{
    cancel();
}

QString kySafeFileWriter::newToken()
{
    const quint64 value = QRandomGenerator::system()->generate64();
    return QStringLiteral("%1").arg(value & 0xffffffffffffull, 12, 16, QLatin1Char('0'));
}

bool kySafeFileWriter::isToken(const QString& text)
{
    if (text.size() != 12)
        return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

QString kySafeFileWriter::temporaryName(const QString& target, const QString& token)
{
    const int slash = target.lastIndexOf(QLatin1Char('/'));
    const QString name = target.mid(slash + 1);
    const QByteArray bytes = QFile::encodeName(name);
    if (bytes.size() + longestSuffix <= maxNameBytes)
        return target + temporaryMarker + token;
    // Too long a name for the suffixes: its first bytes (never a part of a
    // character) and a hash of the whole name, which keeps the names of two
    // long targets of one folder apart.
    int keep = maxNameBytes - longestSuffix - hashPart;
    while (keep > 0 && (quint8(bytes.at(keep)) & 0xc0) == 0x80)
        --keep;
    return target.left(slash + 1) + QFile::decodeName(bytes.left(keep)) + QLatin1Char('~') + hashOf(bytes)
           + temporaryMarker + token;
}

QString kySafeFileWriter::nameRefusal(const QString& file, const QString& path)
{
    const QByteArray name = QFile::encodeName(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1));
    if (name.size() <= maxNameBytes)
        return QString();
    return QStringLiteral("Cannot write the file %1: its name is %2 long, and a file name may have at most %3")
        .arg(shownPath(path), counted(int(name.size()), QStringLiteral("byte")),
             counted(maxNameBytes, QStringLiteral("byte")));
}

QString kySafeFileWriter::resolvedTarget(const QString& fileName)
{
    const QString target = kyOwnFile::target(fileName);
    return target.isEmpty() ? fileName : target;
}

void kySafeFileWriter::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("Cannot write the file %1: %2").arg(shownPath(m_fileName), reason);
}

void kySafeFileWriter::removeTemporary()
{
    if (m_holding)
        QFile::remove(m_temporary);
    m_holding = false;
    m_record.end();
}

bool kySafeFileWriter::open()
{
    if (m_open || m_holding)
        return !failed();
    if (failed())
        return false;
    // Only a regular file is replaced: a folder, a device, a named pipe or
    // a socket is refused by name before anything is written, and so is a
    // link that leads to one of them. A link left in its place leads
    // outside to a regular file or to nothing: the rename replaces it, what
    // it leads to stays as it is, and the session log says so.
    QString refusal = kyOwnFile::notReplaceable(m_target, m_fileName);
    // Nor is another user's file in a folder with the sticky bit, which the
    // rename could not replace.
    if (refusal.isEmpty())
        refusal = kyOwnFile::renameRefusal(m_target, m_fileName);
    // Nor a name longer than a file name may be.
    if (refusal.isEmpty())
        refusal = nameRefusal(m_target, m_fileName);
    if (!refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    m_linkNote = kyOwnFile::linkReplaced(m_target, m_fileName);
    const bool replacesLink = !m_linkNote.isEmpty();
    struct stat existing;
    const bool exists = !replacesLink && ::stat(QFile::encodeName(m_target).constData(), &existing) == 0
                        && S_ISREG(existing.st_mode);
    if (exists && ::access(QFile::encodeName(m_target).constData(), W_OK) != 0) {
        fail(QStringLiteral("the file is read-only"));
        return false;
    }
    const bool ownToken = m_temporary.isEmpty();
    // A write of its own finishes or undoes first what an interrupted one
    // left in its root (a save of several files does that for its files).
    if (ownToken)
        kyPendingWrites::cleanBeforeWrite(m_root);
    // A name taken by something else is never opened: with a token of our
    // own another one is drawn, a given one fails.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (ownToken) {
            const QString token = newToken();
            m_temporary = temporaryName(m_target, token);
            // Recorded, and the record locked, before the file exists.
            m_record.begin(m_root, QStringLiteral("write"), {{kyPendingWrites::Kind::Temporary, m_temporary}},
                           false, token);
        }
        m_file.reset(new QFile(m_temporary));
        if (m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        m_record.end();
        if (!ownToken || !QFileInfo::exists(m_temporary)) {
            fail(m_file->errorString());
            return false;
        }
    }
    if (!m_file->isOpen()) {
        fail(m_file->errorString());
        return false;
    }
    m_open = true;
    m_holding = true;
    // The file replaced keeps its mode, and its owner and group where this
    // user may give them.
    if (exists) {
        const int fd = m_file->handle();
        if (::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            ::fchown(fd, uid_t(-1), existing.st_gid);
        ::fchmod(fd, existing.st_mode & 07777);
    }
    return true;
}

bool kySafeFileWriter::write(const char* data, qint64 size)
{
    if (!m_open && !failed())
        fail(QStringLiteral("it is not open"));
    if (failed())
        return false;
    while (size > 0) {
        const qint64 part = size < writeChunk ? size : writeChunk;
        const qint64 written = m_file->write(data, part);
        if (written != part) {
            fail(m_file->errorString());
            return false;
        }
        data += part;
        size -= part;
    }
    return true;
}

bool kySafeFileWriter::writeFileContent(const QString& source)
{
    if (failed())
        return false;
    // Only a regular file is copied: a named pipe or a device in its place
    // would block the copy or never end it.
    QFile in;
    QString why;
    if (kyInputFile::open(in, source, std::numeric_limits<qint64>::max(), &why) != kyInputFile::Ok) {
        fail(why);
        return false;
    }
    QByteArray piece(int(copyChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(piece.data(), copyChunk);
        if (got < 0) {
            fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
            return false;
        }
        if (got == 0)
            return true;
        if (!write(piece.constData(), got))
            return false;
    }
}

bool kySafeFileWriter::flush()
{
    if (!m_open && !failed())
        fail(QStringLiteral("it is not open"));
    if (failed())
        return false;
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError) {
        fail(m_file->errorString());
        return false;
    }
    return true;
}

bool kySafeFileWriter::finish(bool sync)
{
    if (!flush()) {
        cancel();
        return false;
    }
    // Some filesystems report a full disk only when the data reaches it.
    if (sync && ::fsync(m_file->handle()) != 0 && errno != EINVAL) {
        fail(systemError(errno));
        cancel();
        return false;
    }
    m_file->close();
    m_open = false;
    if (m_file->error() != QFileDevice::NoError) {
        fail(m_file->errorString());
        cancel();
        return false;
    }
    return true;
}

void kySafeFileWriter::release()
{
    m_holding = false;
}

bool kySafeFileWriter::commit()
{
    if (!finish())
        return false;
    // Asked again just before the rename: something other than a regular
    // file put in the target's place meanwhile stays.
    const QString refusal = kyOwnFile::notReplaceable(m_target, m_fileName);
    if (!refusal.isEmpty()) {
        m_error = refusal;
        cancel();
        return false;
    }
    if (std::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_target).constData()) != 0) {
        fail(systemError(errno));
        cancel();
        return false;
    }
    m_holding = false;
    syncFolderOf(m_target);
    m_record.end();
    if (!m_linkNote.isEmpty())
        sessionLog.writeWarning(m_linkNote);
    return true;
}

void kySafeFileWriter::cancel()
{
    if (m_open) {
        m_file->close();
        m_open = false;
    }
    removeTemporary();
}

bool kySafeFileWriter::writeFile(const QString& fileName, const char* data, qint64 size,
                                 QString* error)
{
    kySafeFileWriter writer(fileName);
    const bool ok = writer.open() && writer.write(data, size) && writer.commit();
    if (!ok && error)
        *error = writer.errorText();
    return ok;
}

bool kySafeFileWriter::writeImage(const QString& fileName, const QImage& image, const char* format, int quality,
                                  QString* error)
{
    const QByteArray suffix = QFileInfo(fileName).suffix().toLatin1();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, format ? format : suffix.constData(), quality)) {
        if (error)
            *error = QStringLiteral("Cannot write the file %1: the picture cannot be encoded").arg(shownPath(fileName));
        return false;
    }
    return writeFile(fileName, bytes, error);
}
