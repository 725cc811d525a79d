#include "kyMatrixFile.h"

#include "common/kyInputFile.h"
#include "common/kySafeFileWriter.h"
#include "common/kySessionLog.h"
#include "kyBackgroundTask.h"
#include "kySolveStop.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

// QIODevice transfers are limited by int-sized chunks on some paths; keep
// every call well below that.
const int64_t kChunk = int64_t(1) << 28;
// A solve that reads a large operator keeps its window current between
// pieces of this size (kySolveStop::pulse).
const int64_t kPulseChunk = int64_t(1) << 24;

// With stoppable, false after a piece once the thread has seen a Stop.
bool readAll(QIODevice& dev, char* p, int64_t size, bool stoppable = false)
{
    const int64_t chunk = std::min(kChunk, kPulseChunk);
    while (size > 0) {
        const int64_t part = size < chunk ? size : chunk;
        const qint64 r = dev.read(p, part);
        if (r <= 0)
            return false;
        p += r;
        size -= r;
        kySolveStop::pulse();
        if (stoppable && kySolveStop::seen())
            return false;
    }
    return true;
}

std::mutex& pendingMutex()
{
    static std::mutex m;
    return m;
}

std::condition_variable& pendingChanged()
{
    static std::condition_variable c;
    return c;
}

std::multiset<QString>& pendingNames()
{
    static std::multiset<QString> s;
    return s;
}

} // namespace

void kyMatrixFile::markPending(const QString& fileName)
{
    std::lock_guard<std::mutex> lock(pendingMutex());
    pendingNames().insert(fileName);
}

void kyMatrixFile::clearPending(const QString& fileName)
{
    {
        std::lock_guard<std::mutex> lock(pendingMutex());
        auto it = pendingNames().find(fileName);
        if (it != pendingNames().end())
            pendingNames().erase(it);
    }
    pendingChanged().notify_all();
}

void kyMatrixFile::waitUntilWritten(const QString& fileName)
{
    // A writer that yields to the solvers must not keep this reader waiting.
    const kyBackgroundTask::Hurry hurry;
    std::unique_lock<std::mutex> lock(pendingMutex());
    while (pendingNames().count(fileName) != 0) {
        pendingChanged().wait_for(lock, std::chrono::milliseconds(20));
        // A solve that waits keeps its window current meanwhile (without
        // the lock: the window's events may read files too).
        lock.unlock();
        kySolveStop::pulse();
        lock.lock();
    }
}

void kyMatrixFile::putHeader(char* dst, int32_t rows, int32_t cols)
{
    memcpy(dst, &rows, 4);
    memcpy(dst + 4, &cols, 4);
}

bool kyMatrixFile::write(const QString& fileName, int32_t rows, int32_t cols, const double* data,
                         int64_t count)
{
    static const std::atomic<bool> never{false};
    return write(fileName, rows, cols, data, count, never);
}

bool kyMatrixFile::write(const QString& fileName, int32_t rows, int32_t cols, const double* data,
                         int64_t count, const std::atomic<bool>& cancel)
{
    kySafeFileWriter file(fileName);
    char header[8];
    putHeader(header, rows, cols);
    bool ok = !cancel.load() && file.open() && file.write(header, 8);
    const char* bytes = reinterpret_cast<const char*>(data);
    for (int64_t at = 0; ok && at < 8 * count; at += kPulseChunk) {
        if (cancel.load()) {
            file.cancel();
            return false;
        }
        ok = file.write(bytes + at, std::min(kPulseChunk, 8 * count - at));
    }
    if (cancel.load()) {
        file.cancel();
        return false;
    }
    if (ok && file.commit())
        return true;
    sessionLog.writeLine(file.errorText());
    return false;
}

bool kyMatrixFile::readPieces(QIODevice& dev, char* data, int64_t size)
{
    return readAll(dev, data, size, true);
}

bool kyMatrixFile::writeBytes(const QString& fileName, const char* bytes, int64_t size)
{
    QString error;
    if (kySafeFileWriter::writeFile(fileName, bytes, size, &error))
        return true;
    sessionLog.writeLine(error);
    return false;
}

bool kyMatrixFile::readHeader(const QString& fileName, int32_t& rows, int32_t& cols,
                              int64_t& fileSize)
{
    waitUntilWritten(fileName);
    QFile file;
    if (kyInputFile::open(file, fileName, kyInputFile::matrixFileBytes) != kyInputFile::Ok)
        return false;
    fileSize = file.size();
    char header[8];
    if (file.read(header, 8) != 8)
        return false;
    memcpy(&rows, header, 4);
    memcpy(&cols, header + 4, 4);
    return true;
}

bool kyMatrixFile::readExact(const QString& fileName, int32_t rows, int32_t cols, double* data,
                             int64_t count, bool stoppable)
{
    waitUntilWritten(fileName);
    QFile file;
    if (kyInputFile::open(file, fileName, kyInputFile::matrixFileBytes) != kyInputFile::Ok)
        return false;
    if (file.size() != 8 + 8 * count)
        return false;
    char header[8];
    if (file.read(header, 8) != 8)
        return false;
    int32_t r = 0, c = 0;
    memcpy(&r, header, 4);
    memcpy(&c, header + 4, 4);
    if (r != rows || c != cols)
        return false;
    if (count == 0)
        return true;
    // The length is checked above, so only an I/O error (or, stoppable, a
    // Stop) can end the read early.
    return readAll(file, reinterpret_cast<char*>(data), count * 8, stoppable);
}
