#pragma once
// Whole-file writes that either replace a file completely or leave the
// previous file as it was. The bytes go to a temporary file beside the target
// (the target's name, ".kysave-" and a token of twelve hex digits); every
// write is checked for its full size and the buffered tail is flushed, checked
// and synced before the temporary file is renamed over the target, so a full
// disk or a file size limit is reported instead of leaving a short file.
// A target that is a symbolic link is written through the link (the link
// stays) when the link leads to a file inside the target's root folder, and
// is replaced by the file when it leads outside (the session log says so);
// a target whose folder is a link leading outside, a target that is no
// regular file (a folder, a device, a named pipe, a socket) or a link that
// leads to one, and another user's file in a folder with the sticky bit are
// refused with a message that names the file, and nothing is written
// (kyOwnFile). An
// existing target keeps its mode and, where the user may give it, its owner
// and group; an existing target that is not writable is refused. The kind of
// the target is asked again right before the rename.
// A write with a token of its own first finishes or undoes what killed
// writes recorded in its root, then records its temporary among the pending
// writes of its root (kyPendingWrites) before it makes it, so that the next
// open of the project (or the next write there) removes what a killed write
// left; the record, locked, goes when the write ends. A name longer than a
// file name may be is refused before anything is written.
// Saves of several files together go through kySaveTransaction, which uses
// this writer for each temporary and renames them only when all are complete.

#include "common/kyPendingWrites.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QImage;

class kySafeFileWriter
{
public:
    // The temporary file gets a token of its own.
    explicit kySafeFileWriter(const QString& fileName);
    // The temporary file is the target's name with the given token.
    kySafeFileWriter(const QString& fileName, const QString& token);
    // Discards the temporary file of a write that was not committed.
    ~kySafeFileWriter();
    kySafeFileWriter(const kySafeFileWriter&) = delete;
    kySafeFileWriter& operator=(const kySafeFileWriter&) = delete;

    // Creates the temporary file. False (with errorText set) when it cannot.
    bool open();
    // Appends the bytes; false once any write has failed or came up short.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Appends the whole content of another file (read in pieces).
    bool writeFileContent(const QString& source);
    // Pushes the buffered bytes to the temporary file and checks them; false
    // once anything has failed. commit() flushes too; a caller that replaces
    // several files together flushes them all before committing any.
    bool flush();
    // Flushes, syncs and closes the temporary file, which stays beside the
    // target under temporaryName(): the caller renames it and then calls
    // release(). On failure the temporary file is removed.
    bool finish() { return finish(true); }
    // The same; without sync the file is closed unsynced, for a caller that
    // makes many files durable at once (kySaveTransaction::setDurableOnce).
    bool finish(bool sync);
    // The temporary file belongs to the caller from now on.
    void release();
    // Flushes, syncs and renames the temporary file over the target. On any
    // failure the temporary file is removed, the target keeps its previous
    // content and false is returned.
    bool commit();
    // Drops the temporary file; the target is left as it was.
    void cancel();

    bool failed() const { return !m_error.isEmpty(); }
    // Why the write failed, naming the file; empty while nothing failed.
    const QString& errorText() const { return m_error; }
    const QString& fileName() const { return m_fileName; }
    // The file written in the end: the target, or what its links lead to.
    const QString& targetName() const { return m_target; }
    const QString& temporaryName() const { return m_temporary; }

    // The whole file in one call: open, write, commit. On failure the
    // message naming the file goes to *error when given.
    static bool writeFile(const QString& fileName, const char* data, qint64 size,
                          QString* error = nullptr);
    static bool writeFile(const QString& fileName, const QByteArray& bytes, QString* error = nullptr)
    {
        return writeFile(fileName, bytes.constData(), bytes.size(), error);
    }

    // The image in the given format (from the file name's suffix when
    // null), written whole as writeFile does; quality as QImage::save.
    static bool writeImage(const QString& fileName, const QImage& image, const char* format = nullptr,
                           int quality = -1, QString* error = nullptr);

    // Temporary names: target + ".kysave-" + token, the token twelve
    // lowercase hex digits. A name too long to take that suffix and a
    // journal's or a kept previous file's after it within a file name's
    // limit (maxNameBytes) is shortened first: its first bytes, "~" and
    // eight hex digits of a hash of the whole name (the same in every run).
    static QString newToken();
    static bool isToken(const QString& text);
    static QString temporaryName(const QString& target, const QString& token);
    // The most bytes a file name may have (NAME_MAX).
    static constexpr int maxNameBytes = 255;
    // Why no file can be written at file (shown as path): its name is
    // longer than maxNameBytes. Empty when it is not.
    static QString nameRefusal(const QString& file, const QString& path);
    // The file that a write of fileName replaces: fileName itself, or the
    // end of the chain of symbolic links it starts when that lies inside
    // the root folder (kyOwnFile::target; fileName when that refuses it).
    static QString resolvedTarget(const QString& fileName);

private:
    void fail(const QString& reason);
    void removeTemporary();

    QString m_fileName;
    QString m_target;
    QString m_temporary;
    QString m_error;
    QString m_linkNote; // said once the file replaced the link at the target
    std::unique_ptr<QFile> m_file;
    QString m_root; // where the write records itself
    kyPendingWrites::Record m_record;
    bool m_open = false;     // the temporary file is open
    bool m_holding = false;  // the temporary file exists and is ours to remove
};
