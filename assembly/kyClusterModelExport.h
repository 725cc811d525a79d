#pragma once
// The contact problem of a scene's current net in binary form for a separate
// cluster solver: the model folder (constraint pairs, right-hand sides, the
// operator blocks and factors of the primal, dual and relative problems,
// hole and drill loads, hole lists and the constraints of every sub-area)
// and the gap translation file (one right-hand side per gap ".bin" file of
// a folder).
//
// Node indices in the load files are the unknowns of the primal problem,
// the numbering of its constraint pairs (-1 for a node of a fixed part), so
// the folder alone defines the problem.
//
// Both writes are whole or nothing: the files go into a temporary folder
// in their destination, made durable by one sync and moved into place only
// when every one is complete, the moves journalled as a save (a kill
// during them is finished or undone by the next export); a failure leaves
// the destination as it was and names the first file that failed. The free
// space is checked before anything is written.
//
// Messages go through the prompt service with the dialog parent of the main
// services.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class kyNetScene;

class kyClusterModelExport
{
public:
    explicit kyClusterModelExport(kyNetScene* scene);

    // Writes the model folder into folder. excludedPart: the part whose
    // sub-areas get no record in "/nodeConstraints.bin" (-1: none).
    // loadsFromInstalled: the hole loads come from the installed fasteners,
    // else from the fastening library's terms of the holes' default names.
    // True when every file is in place; otherwise errorText says why (the
    // message box has been shown).
    bool exportModel(const QString& folder, int excludedPart, bool loadsFromInstalled);

    // Loads every gap ".bin" file of folder as the initial gap in turn and
    // writes the primal right-hand side of each into
    // folder + "/translate/gaps_" N ".bin". progress is told (files done,
    // files) before each file; false stops the translation, which then
    // writes nothing, shows no box and leaves stopped() true. However it
    // ends, the scene's initial gaps, the primal right-hand side and the
    // calculation-outdated flag are afterwards bit for bit what they were
    // (nothing was solved in between). True when the file is complete.
    bool translateGaps(const QString& folder,
                       const std::function<bool(int done, int total)>& progress = std::function<bool(int, int)>());
    // The last translation was stopped through its progress callback.
    bool stopped() const { return m_stopped; }

    // Finishes or undoes what an export into folder that was killed while
    // it moved its files into place left (exportModel does it first); the
    // lines say what was done.
    static QStringList recoverInterrupted(const QString& folder);
    // Removes the temporary folders (".kyln-part-" + host + "-" + pid) that
    // exports or translations of this host whose process no longer runs
    // left in folder; the lines name each folder removed.
    static QStringList removeAbandonedTemporaryFolders(const QString& folder);
    // The start of those folders' names.
    static QString temporaryFolderPrefix();
    // The file of the model folder whose save journal the export keeps.
    static QString recoveryOwner(const QString& folder);

    // The gap ".bin" files of a folder in the order of the translation.
    static QStringList gapFiles(const QString& folder);
    // Name of the translation file of n gap files in folder.
    static QString translationFileName(const QString& folder, int n);
    // Bytes the model folder will take (matrix files included); -1 when the
    // problems are missing.
    int64_t expectedModelBytes() const;

    const QString& errorText() const { return m_error; }
    // The files written by the last successful export, in writing order.
    const QStringList& writtenFiles() const { return m_written; }

    // Extra bytes asked for beyond the expected size (tests lower it to
    // simulate a full disk through a huge value).
    int64_t spaceMargin = 16 * 1024 * 1024;

private:
    bool fail(const QString& title, const QString& text);
    kyNetScene* m_scene;
    QString m_error;
    QStringList m_written;
    bool m_stopped = false;
};
