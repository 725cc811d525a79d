#pragma once
// Whole-file writes that either replace a file completely or leave the
// previous file as it was. The bytes go to a temporary file beside the target;
// every write is checked for its full size and the buffered tail is flushed
// and checked before the temporary file is renamed over the target, so a full
// disk or a file size limit is reported instead of leaving a short file.
// QSaveFile alone is not enough: its commit reports success when the flush of
// its last buffered bytes fails.

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

class kySafeFileWriter
{
public:
    explicit kySafeFileWriter(const QString& fileName);
    // Discards the temporary file of a write that was not committed.
    ~kySafeFileWriter();
    kySafeFileWriter(const kySafeFileWriter&) = delete;
    kySafeFileWriter& operator=(const kySafeFileWriter&) = delete;

    // Opens the temporary file. False (with errorText set) when it cannot.
    bool open();
    // Appends the bytes; false once any write has failed or came up short.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Pushes the buffered bytes to the temporary file and checks them; false
    // once anything has failed. commit() flushes too; a caller that replaces
    // several files together flushes them all before committing any.
    bool flush();
    // Flushes and renames the temporary file over the target. On any failure
    // the temporary file is removed, the target keeps its previous content
    // and false is returned.
    bool commit();
    // Drops the temporary file; the target is left as it was.
    void cancel();

    bool failed() const { return !m_error.isEmpty(); }
    // Why the write failed, naming the file; empty while nothing failed.
    const QString& errorText() const { return m_error; }
    const QString& fileName() const { return m_fileName; }

    // The whole file in one call: open, write, commit. On failure the
    // message naming the file goes to *error when given.
    static bool writeFile(const QString& fileName, const char* data, qint64 size,
                          QString* error = nullptr);
    static bool writeFile(const QString& fileName, const QByteArray& bytes, QString* error = nullptr)
    {
        return writeFile(fileName, bytes.constData(), bytes.size(), error);
    }

private:
    void fail(const QString& reason);

    QString m_fileName;
    QString m_error;
    std::unique_ptr<QSaveFile> m_file;
    bool m_open = false;
};
