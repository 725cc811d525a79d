#pragma once
// The record of the writes that are running, kept by the program so that
// what a killed write left is found again without searching anybody's
// folders.
//
// Before a write makes its first file it records, in the record folder
// ".kyln-pending" of its root (rootFor: the folder of what it makes, the
// same whichever project is open), what it is about to make: its temporary
// file, its save journal, its temporary folder or the cloud folder it
// fills. The record is made under a passing name, locked and only then
// given its name, so that it is never seen unlocked while the write runs;
// it goes when the write ends (with the record folder when that is left
// empty).
// A write first leaves a note of its root ("elsewhere ROOT"), under the
// same name and locked too, in the record folder of every other folder
// that must find it: the open project's folder (setHome), so that the next
// open of the project finishes or undoes it, and each other folder a save
// writes files into, so that the next write there does. Its record names
// each of them ("home ROOT"), and the notes go after the record. The next
// write into a folder (cleanBeforeWrite) and the next open of the project
// clean the folder's own records and follow its notes one level, removing
// each note whose record is gone. So two writers of one folder, whatever
// project each has open, look for each other's records in one place.
//
// The next write into a folder and the next open of a project sweep the
// folder's record (kyPendingSweep), holding the folder's lock
// (kyFolderLocks) as a save does, and finish or remove what the records of
// writes that no longer run list: a save is completed or undone whole
// (kySaveRecovery), a temporary or a temporary folder removed, an empty
// cloud folder removed, a note followed one level to a real folder of this
// user. A note names its folder without links, and a record names the
// folders that hold its notes the same way.
// A write whose record cannot be made (the record folder is a link, no
// folder, or takes no file; its record cannot be locked) goes on
// unrecorded and the session log says so once per root and reason, also on
// standard error in a batch run.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class kyPendingWrites
{
public:
    enum class Kind {
        Temporary,       // a file "NAME.kysave-TOKEN" of a whole-file write
        Journal,         // a save journal (kySaveTransaction)
        TemporaryFolder, // a folder ".kyln-part-…" of an export
        CloudFolder,     // a cloud folder "randGap_…" made by a generation
    };
    struct Item {
        Kind kind;
        QString path; // absolute, inside the root
    };

    // One running write's record: made by begin(), removed by end() or the
    // destructor.
    class Record
    {
    public:
        Record() = default;
        ~Record() { end(); }
        Record(const Record&) = delete;
        Record& operator=(const Record&) = delete;

        // Records the items in the root's record folder. what names the
        // kind of write for the messages of a later recovery ("save",
        // "export", "translation", "generation", "write"). With durable the
        // record is synced before begin() returns (a save journal must be
        // found after a power cut). token: the write's token (twelve hex
        // digits), which the names of its temporaries and journal carry and
        // the record's name too; one of its own when empty. notedIn: the
        // other folders the write makes files in, each noted (as is the
        // open project's folder). False when no record could be made (a
        // folder that takes no file, a record of that token already
        // there): the write goes on unrecorded.
        bool begin(const QString& root, const QString& what, const QVector<Item>& items, bool durable = false,
                   const QString& token = QString(), const QStringList& notedIn = QStringList());
        // The write ended: the record goes.
        void end();
        // Leaves the record as a killed process would (tests).
        void abandon();
        bool active() const { return m_fd >= 0; }

    private:
        QString m_root;
        QString m_name;
        QString m_token;
        int m_fd = -1;
        struct Note {
            QString root; // a folder that holds a note of this record
            int fd;       // the note, locked while the write runs
        };
        QVector<Note> m_notes;
        void dropNotes();
    };

    // The root a write of the file records itself in: the file's own
    // folder (absolute, "." and ".." removed).
    static QString rootFor(const QString& file);

    // How the file stands now, as a save's journal records it
    // (kyFileIdentity): "none" when nothing stands at its name, else the
    // device, inode, size, modification time, kind and birth time of what
    // stands there (a link itself, not followed); empty when it cannot be
    // looked at.
    static QByteArray identityOf(const QString& path);
    // The record folder's name.
    static QString folderName();

    // Finishes or removes what the records of ended writes in the root list
    // (kyPendingSweep), holding the root's lock (waiting for a save of files
    // there to end); the lines say what was done (empty when nothing was
    // pending). With say, each line is also given to it as soon as it is
    // final, before the journal or record it tells of goes: a clean killed
    // after it did something has said it, or leaves that to the next clean.
    static QStringList clean(const QString& root,
                             const std::function<void(const QString&)>& say = std::function<void(const QString&)>());
    // The same before a write into the root: the lines go to the session log
    // as warnings (and standard error in a batch run) as they come. With
    // busy given (a save that holds the locks of the folders it writes
    // in), the folders that another run holds and that the recovery needs
    // are added to it, what needs them left: the save takes them together
    // with its own and cleans again.
    static void cleanBeforeWrite(const QString& root, QStringList* busy = nullptr);

    // True while a record of that token is being made or held by a write of
    // this process: its write runs.
    static bool runningHere(const QString& token);

    // The root of the open project's records (the root its open cleans);
    // none when empty. A write whose root is another one first notes that
    // root in the project's record folder.
    static void setHome(const QString& root);
    static QString home();

    // Removes the folder and everything below it, relative to the folder
    // descriptor parent (never through a link, never onto another file
    // system); false when something stayed.
    static bool removeTree(int parent, const QString& name);
    // The same for an absolute path: its parent is opened as it is, the
    // folder itself without following a link.
    static bool removeTree(const QString& folder);

    // Called by clean() with the absolute path of each item after the
    // descriptor of the item's folder is taken and before it acts on the
    // item ("act"), by a save's recovery with the file about to be moved
    // between the check of what moves and the move ("move"), by
    // removeTree() before it enters a sub-folder ("enter"), by
    // Record::begin() with the record's passing name before it locks it
    // ("lock"), and before every call of a recovery that changes something
    // (a rename, a link, a removal, a write, a sync: "call", with the path
    // it acts on): tests change the folders, start other runs or end the
    // process there.
    static void setTestHook(std::function<void(const QString& stage, const QString& path)> hook);

    // Called by clean() with each line that says something was left or
    // refused (also among the lines it returns), on the cleaning thread: the
    // main window shows it in its status bar. None when null.
    static void setLeftNotice(std::function<void(const QString& line)> notice);
};
