#pragma once
// The scene's fixture prototypes (owned): named rivets, fasteners and drills
// that installs copy into holes, with the text file "fixlib.dat" and the
// compiled-in built-in copy.

#include <QString>
#include <QStringList>
#include <QVector>

class kyThroughConnectionTerm;

class kyFixtureLibrary
{
public:
    kyFixtureLibrary() = default;
    ~kyFixtureLibrary();
    kyFixtureLibrary(const kyFixtureLibrary&) = delete;
    kyFixtureLibrary& operator=(const kyFixtureLibrary&) = delete;

    // The built-in library's resource path.
    static QString builtInPath() { return QStringLiteral(":/fixlib.dat"); }

    // Replaces the content with the first "numFixtures" blocks of the file.
    // False (the library unchanged) when the file cannot be read whole, does
    // not start with "numFixtures" and a number, announces more blocks than
    // it holds, or holds among them a block that is not a valid rivet,
    // fastener or drill; error (when given) then says why, naming the file
    // and the line. What follows those blocks is not read: further whole
    // blocks, and any other text but blanks, are each named in unread (when
    // given) with the file and the line, and the read stands.
    bool read(const QString& path, QString* error = nullptr, QStringList* unread = nullptr);
    // Writes the file whole; an empty path writes nothing and gives true.
    bool write(const QString& path);
    // The file's bytes.
    QByteArray toBytes() const;
    // Deletes every prototype, empties both lists, clears firstOfKind and
    // the modified flag.
    void clear();

    kyThroughConnectionTerm* termAt(int index) const { return prototypes.at(index); }
    int indexOfName(const QString& name) const;
    kyThroughConnectionTerm* findByName(const QString& name) const;
    // A new prototype of kind 0, 1 or 4 with its defaults, appended to both
    // lists; null for any other kind.
    kyThroughConnectionTerm* addNew(int kind);
    void removeAt(int index);
    void replaceDisplayedAt(int index, kyThroughConnectionTerm* term) { setBackupAt(index, term); }

    // Backups of the library dialog: the entry at a prototype's position is
    // the prototype itself (nothing to take back) or a copy of it made before
    // its first change since the last apply, which the library owns.
    bool hasBackupCopyAt(int index) const;
    // Stores the copy (owned from now on) as the backup at index, deleting a
    // copy stored there before.
    void setBackupAt(int index, kyThroughConnectionTerm* copy);
    // Every backup becomes its prototype again (the copies are deleted).
    void renewBackups();
    // The prototypes at a and b exchange their positions, and so do their
    // backups. Both must be valid.
    void swapAt(int a, int b);

    QVector<kyThroughConnectionTerm*> prototypes;  // owned
    // One backup per prototype (see above); copies owned, the rest borrowed.
    QVector<kyThroughConnectionTerm*> displayList;
    kyThroughConnectionTerm* firstOfKind[7] = {};
    bool modified = false;
    bool parametersChanged = false;
};
