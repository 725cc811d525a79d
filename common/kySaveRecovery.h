#pragma once
// The recovery of one save that was interrupted (kySaveTransaction), from
// its journal: the save is completed or undone as a whole, so that the
// files it writes together (the three tables of a "-save") keep one count.
//
// The recovery holds the locks of the folders the save wrote in (the
// journal's and its files', kyFolderLocks) from before it reads the
// journal's files until it has removed the journal: no save and no other
// recovery of those folders runs meanwhile. Where its thread holds locks
// already (a save that recovers first) and another run holds one of those
// folders, it does nothing and names the folders it needs (Outcome::busy),
// so that the run holding the locks takes them all together and comes back.
//
// A committed save is completed when every one of its files is in place or
// can be put there: a file the save put in place is in place, also when it
// changed afterwards (it keeps that change); a temporary is put in place
// when it is the one the save made and the target is still the file the
// journal saw. Otherwise the save is undone as a whole: every file it had
// put in place gets its previous content back (a change made to it
// afterwards kept aside, named), a file it made new goes, and a target that
// changed after the save began keeps its content with the save's version of
// it kept aside and named. What it keeps aside is decided, and written into
// the journal after its commit mark ("keep N new|changed", then "undo"),
// before the first file is changed: a recovery killed anywhere is ended the
// same way by the next one, which names every file kept.
//
// Each move holds the file it moves by a descriptor opened without
// following a link, checks on that descriptor that it is the save's own
// (kyFileIdentity), looks at the target once more right before the rename
// (still what the journal saw, or what the recovery left there), and checks
// afterwards that what stands at the target is what it held: a file put in
// place meanwhile is moved back and named, and what the move replaced is
// put back. Its line is said before the journal goes.

#include "common/kyFileIdentity.h"
#include "common/kyFolderLocks.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class kySaveRecovery
{
public:
    struct Outcome {
        QStringList lines;   // what was done, each said as it became final
        bool keep = false;   // the record stays for a later run
        QStringList busy;    // the folders it needs, where another run holds one
    };

    // Finishes or undoes the save whose journal is name in the folder dir
    // (a descriptor opened without following links; folder is its path),
    // owner the file whose save it is (for the messages), token the save's
    // token, what its kind ("save", "export", "translation").
    static Outcome run(int dir, const QString& folder, const QString& name, const QString& owner,
                       const QString& token, const QString& what);

private:
    kySaveRecovery(int dir, const QString& folder, const QString& name, const QString& owner,
                   const QString& token, const QString& what);
    ~kySaveRecovery();
    kySaveRecovery(const kySaveRecovery&) = delete;
    kySaveRecovery& operator=(const kySaveRecovery&) = delete;

    struct File; // one file of the save, as the recovery finds it
    enum class Move;

    void recover();
    bool openJournal();
    void parseJournal();
    bool lockFolders();
    void decide();
    bool complete();
    // False (with errno) when the decision did not reach the journal whole.
    bool writeDecision();
    void undo();
    void undoFile(int i);
    Move moveChecked(File& f, const QString& from, const QString& to, bool toAbsent, const QString& fromShown,
                     bool temporary, QString& why);
    bool secondName(File& f);
    bool putBack(File& f, const QString& from, const kyFileIdentity::Look& expected);
    void removeLeftovers();
    void sayOutcome();
    void leave(const QString& why);

    int m_dir;
    QString m_folder, m_name, m_token, m_what, m_subject, m_journalPath;
    int m_fd = -1; // the journal
    QByteArray m_content;
    std::vector<File> m_files;
    kyFolderLocks m_locks;
    Outcome m_out;

    bool m_committed = false;
    bool m_undoMarked = false;  // the journal holds a recovery's decision to undo
    bool m_completed = false;
    bool m_decided = false;     // this run looked at the files to decide
    QStringList m_refused;      // "file (why)": why the save is not completed
    QStringList m_undoRefused;  // "file (why)": what could not be undone
    QStringList m_replaced, m_putBack, m_removedNew, m_changedKept;
    QSet<int> m_keepNew;        // the save's version kept aside: its target changed after it began
    QSet<int> m_keepChanged;    // put in place, changed afterwards: that change kept aside when undone
    QSet<int> m_madeCopy;       // the temporary's name holds a second name of the save's file
    QSet<QString> m_named;      // files a refusal named
    QString m_tail;             // what was kept aside or left, for the line
    int m_removed = 0;          // temporaries removed
};
