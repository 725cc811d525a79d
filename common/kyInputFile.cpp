/*
 * Opens files for reading under a size limit and reports each failure as a result code with an
 * optional message. The open step sends resource paths straight to QFile and other paths through a
 * check that they name a regular file, then applies the limit to both. Reading a whole file builds
 * on that step and delivers either every byte or an empty buffer. Nothing is kept between calls.
 */
#include "common/kyInputFile.h"

#include "common/kyMainServices.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Lets a caller set the message and return the code in one statement; a null error pointer just
// drops the text.
kyInputFile::Result failed(kyInputFile::Result result, QString* error, const QString& text)
{
    if (error)
        *error = text;
    return result;
}

// Opens a file of the file system: only a regular file, and a named pipe
// without waiting for a writer.
kyInputFile::Result openRegular(QFile& file, const QString& path, QString* error, QIODevice::OpenMode mode)
{
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK the open of a named pipe waits for a writer.
    // A terminal in its place never becomes the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is copied at once because building the message makes further calls that may change
        // it.
        const int e = errno;
        return failed(e == ENOENT ? kyInputFile::Missing : kyInputFile::CannotOpen, error,
                      QStringLiteral("Cannot open the file %1: %2").arg(shownPath(path), QString::fromLocal8Bit(std::strerror(e))));
    }
    // The check is made on the open descriptor, not on the path, so it describes the very file
    // that will be read even if the name is meanwhile given to another one.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(kyInputFile::NotRegular, error, QStringLiteral("The file %1 is not a regular file").arg(shownPath(path)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Only a successful open hands the descriptor to the QFile, which then closes it; until that
    // point each failing path has to close it here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(kyInputFile::CannotOpen, error,
                      QStringLiteral("Cannot open the file %1: %2").arg(shownPath(path), file.errorString()));
    }
#else
    const QFileInfo info(path);
    if (!info.exists())
        return failed(kyInputFile::Missing, error, QStringLiteral("Cannot open the file %1: it does not exist").arg(shownPath(path)));
    if (!info.isFile())
        return failed(kyInputFile::NotRegular, error, QStringLiteral("The file %1 is not a regular file").arg(shownPath(path)));
    file.setFileName(path);
    if (!file.open(mode))
        return failed(kyInputFile::CannotOpen, error,
                      QStringLiteral("Cannot open the file %1: %2").arg(shownPath(path), file.errorString()));
#endif
    return kyInputFile::Ok;
}

} // namespace

kyInputFile::Result kyInputFile::open(QFile& file, const QString& path, qint64 maxBytes, QString* error,
                                      QIODevice::OpenMode mode)
{
    // A QFile that is still open cannot be opened again, so one reused by the caller is closed
    // first.
    if (file.isOpen())
        file.close();
    if (path.isEmpty())
        return failed(Missing, error, QStringLiteral("No file name given"));
    // The leading colon alone decides, so a relative disk path that begins with one is also looked
    // up as a resource.
    if (path.startsWith(QLatin1Char(':'))) {
        // A compiled-in resource (":/..."): no file of the file system.
        file.setFileName(path);
        if (!file.open(mode))
            return failed(Missing, error, QStringLiteral("Cannot open the resource %1").arg(path));
    } else {
        const Result opened = openRegular(file, path, error, mode | QIODevice::ReadOnly);
        if (opened != Ok)
            return opened;
    }
    // The limit is inclusive: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // closed again and refused.
    const qint64 size = file.size();
    if (size > maxBytes) {
        file.close();
        return failed(TooLarge, error,
                      QStringLiteral("The file %1 is too large to read: %2 bytes, more than the %3 that its kind "
                                     "of file can hold")
                          .arg(shownPath(path))
                          .arg(size)
                          .arg(maxBytes));
    }
    return Ok;
}

kyInputFile::Result kyInputFile::readAll(const QString& path, qint64 maxBytes, QByteArray& bytes, QString* error)
{
    // Cleared before anything can fail, so old contents never survive a failed call.
    bytes.clear();
    QFile file;
    const Result opened = open(file, path, maxBytes, error);
    if (opened != Ok)
        return opened;
    const qint64 size = file.size();
    // A QByteArray holds a little less than 2 GiB.
    if (size > qint64(INT_MAX) - 64)
        return failed(TooLarge, error,
                      QStringLiteral("The file %1 is too large to read: %2 bytes").arg(shownPath(path)).arg(size));
    try {
        bytes.resize(int(size));
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return failed(NoMemory, error,
                      QStringLiteral("Cannot read the file %1: no memory for its %2 bytes").arg(shownPath(path)).arg(size));
    }
    // One read may return fewer bytes than asked for, so the loop continues at the offset reached:
    // for 10 bytes, a read of 6 is followed by a request for 4. Zero or a negative result ends it
    // early. A length of 0 skips the loop and gives Ok with an empty buffer.
    qint64 got = 0;
    while (got < size) {
        const qint64 r = file.read(bytes.data() + got, size - got);
        if (r <= 0)
            break;
        got += r;
    }
    if (got != size) {
        // A file that shrank while being read sets no device error, so that case gets its own
        // wording.
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                  : QStringLiteral("it ended before its %1 bytes").arg(size);
        bytes.clear();
        return failed(ReadError, error, QStringLiteral("Cannot read the file %1: %2").arg(shownPath(path), why));
    }
    return Ok;
}
