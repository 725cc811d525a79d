#include "common/kySafeFileWriter.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

// Larger transfers are split so that no single call approaches the int-sized
// limits of some I/O paths.
constexpr qint64 writeChunk = qint64(1) << 28;

} // namespace

kySafeFileWriter::kySafeFileWriter(const QString& fileName)
    : m_fileName(fileName), m_file(new QSaveFile(fileName))
{
}

kySafeFileWriter::~kySafeFileWriter()
{
    cancel();
}

void kySafeFileWriter::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("Cannot write the file %1: %2").arg(m_fileName, reason);
}

bool kySafeFileWriter::open()
{
    if (m_open)
        return !failed();
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail(m_file->errorString());
        return false;
    }
    m_open = true;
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

bool kySafeFileWriter::commit()
{
    if (!flush()) {
        cancel();
        return false;
    }
    // Some filesystems report a full disk only when the data reaches it; the
    // commit syncs too, but does not look at the result.
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        cancel();
        return false;
    }
    m_open = false;
    if (!m_file->commit()) {
        fail(m_file->errorString());
        return false;
    }
    return true;
}

void kySafeFileWriter::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    // Cancelling makes the commit that closes the device drop the temporary
    // file without touching the target.
    m_file->cancelWriting();
    m_file->commit();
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
