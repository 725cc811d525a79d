#pragma once
// The lock of a folder: one exclusive lock (flock) on the folder itself,
// held by every run that changes the folder's tables or their record: a
// save (kySaveTransaction, on the folder of its journal and of each of its
// files, from before its journal is made until its last file is in place),
// and the recovery of what an interrupted write left (kyPendingSweep,
// kySaveRecovery), whether an open of a project, a save or a whole-file
// write runs it. So no two of them ever interleave, in this process or in
// another one: a save that finds a recovery of its folder under way waits
// for it and then finds the folder as the recovery left it, and the other
// way round.
//
// Locks are taken in one order (device, inode), so that two runs never wait
// for each other in a ring. A run whose thread holds no lock yet waits for
// each folder in turn, up to wait() (in the window with a Stop,
// setWaitShown). A recovery whose thread already holds locks (one inside a
// save) never waits for another folder: a folder held elsewhere is named
// (End::Busy), and the run that holds the locks lets go of all of them and
// takes them together with the named folders. A save inside a save of the
// same thread takes the locks of the folders both write in once (the
// thread holds them already).

#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

class kyFolderLocks
{
public:
    // Who waits, for the texts of the wait.
    enum class Who {
        Save,     // a save of files into the folder
        Recovery, // the recovery of what interrupted writes left there
    };
    // How taking the locks ended.
    enum class End {
        Taken,
        TimedOut, // another run held one past the wait
        Stopped,  // the user stopped the wait
        Busy,     // another run holds one, and this thread may not wait
    };

    kyFolderLocks() = default;
    ~kyFolderLocks();
    kyFolderLocks(const kyFolderLocks&) = delete;
    kyFolderLocks& operator=(const kyFolderLocks&) = delete;

    // Takes the locks of the folders named (each opened as the save writes
    // in it: links above it followed); a folder that cannot be opened is
    // passed over (the write there fails and says why). Anything but Taken
    // leaves none of them held, with the folder that stayed busy in *busy.
    End take(const QStringList& folders, Who who, QString* busy = nullptr);
    // The same for folders the caller opened (without following links):
    // each descriptor is duplicated, shown[i] names fds[i].
    End take(const QVector<int>& fds, const QStringList& shown, Who who, QString* busy = nullptr);
    // Lets go of the locks this object took.
    void release();
    bool holds() const { return !m_held.empty(); }

    // True when this thread holds the lock of a folder (any, or the one
    // the descriptor stands for).
    static bool heldHere();
    static bool heldHere(int fd);

    // How long a run waits for a folder that another run holds before it
    // gives up, naming the folder; 120 s unless set.
    static void setWait(int milliseconds);
    static int wait();
    // Runs on the thread that turns this on (the main window's) show their
    // waits in the services' run window (kyLongRun): the window keeps
    // repainting, says which folder the run waits for, and its Stop gives
    // the wait up. Off (batch runs) and on other threads a run just waits.
    static void setWaitShown(bool on);

private:
    struct Held {
        unsigned long long dev, ino; // the folder
        int fd;                      // -1 when an outer run of this thread holds its lock
    };
    std::vector<Held> m_held;
    struct Opened;
    End takeOpened(std::vector<Opened>& opened, Who who, QString* busy);
};
