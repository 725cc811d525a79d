#pragma once
// How a file stood when a save looked at it, as the save's journal records
// it, and the one check a recovery makes before it moves a file: that what
// it moves is its save's own.
//
// The journal records per file what stood at its name before the save and
// the temporary the save made: the device, inode, size and modification
// time, the kind (a regular file, a link, a folder, anything else) and,
// where the file system keeps it, the birth time ("none" where nothing
// stood). The save's own steps (a second name kept, a rename) change none
// of these; a file made anew in the place of another one differs in its
// birth time, and in its kind, size or times, even where the file system
// hands it the freed inode number. A journal of an earlier version of the
// program records no kind and no birth time (five fields), or nothing at
// all: what it records is compared.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class kyFileIdentity
{
public:
    // A file as it stands: what stat gives, and its birth time where the
    // file system keeps one.
    struct Look {
        struct stat st {};
        bool hasBirth = false;
        qint64 birthSec = 0, birthNsec = 0;
    };
    // Looks at the name in the folder dir without following a link; false
    // (errno set) when nothing can be looked at there.
    static bool lookAt(int dir, const QString& name, Look& look);
    // Looks at what the descriptor holds (opened with O_PATH or not).
    static bool lookAt(int fd, Look& look);

    // How the file at the absolute path stands now, as a journal records
    // it: "none" when nothing stands at its name, the fields of what stands
    // there (a link itself, not followed), empty when it cannot be looked at.
    static QByteArray textOf(const QString& path);
    static QByteArray textOf(const Look& look);

    // The identity a journal's line gives; known() false where the line
    // gives none that can be read.
    static kyFileIdentity parse(const QByteArray& text);

    bool known() const { return m_known; }
    bool none() const { return m_known && m_none; }
    // True when the file looked at is the one recorded (never for "none").
    bool is(const Look& look) const;

    // Why the temporary held by the descriptor (looked at as held) is not
    // the file its save made, as the journal recorded it in this identity:
    // a regular file with no other link, with the size and times recorded
    // (where the journal recorded none, one of this user or of owner, whom
    // the save gives its temporary), and still the file the recovery looked
    // at before (looked: the same inode, unchanged since). Empty when it is.
    QString notMade(const Look& held, const Look& looked, uid_t owner) const;
    // The same for a kept previous file, recorded in this identity as what
    // stood at the target before the save: that file, unchanged since the
    // look; where the journal recorded none, a regular file with no other
    // link of this user or of owner.
    QString notKept(const Look& held, const Look& looked, uid_t owner) const;

    // True when a and b are the same file, unchanged between the two looks
    // (device, inode, kind, size, both times).
    static bool unchanged(const Look& a, const Look& b);
    // True when now is the file looked at before, with the same size and
    // times (its change time aside: a second name made for it changes that).
    static bool asLooked(const Look& now, const Look& before);
    // True when a and b are names of one file.
    static bool sameFile(const Look& a, const Look& b);

private:
    bool m_known = false;
    bool m_none = false;
    bool m_hasKind = false;
    bool m_hasBirth = false;
    quint64 m_dev = 0, m_ino = 0;
    qint64 m_size = 0, m_sec = 0, m_nsec = 0;
    QByteArray m_kind;
    qint64 m_birthSec = 0, m_birthNsec = 0;
};
