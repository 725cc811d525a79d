#pragma once
// The scene's fixture prototypes (owned): named rivets, fasteners and drills
// that installs copy into holes, with the text file "fixlib.dat" and the
// compiled-in built-in copy.

#include <QString>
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

    // Replaces the content with the file's prototypes. False (the library
    // unchanged) when the file cannot be read whole, does not start with
    // "numFixtures", announces more blocks than it holds, or holds a block
    // that is not a valid rivet, fastener or drill; error (when given) then
    // says why, naming the file.
    bool read(const QString& path, QString* error = nullptr);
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
    void replaceDisplayedAt(int index, kyThroughConnectionTerm* term) { displayList[index] = term; }

    QVector<kyThroughConnectionTerm*> prototypes;  // owned
    QVector<kyThroughConnectionTerm*> displayList; // borrowed
    kyThroughConnectionTerm* firstOfKind[7] = {};
    bool modified = false;
    bool parametersChanged = false;
};
