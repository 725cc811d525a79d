#pragma once
// The scene's fixture prototypes (owned). Reading and writing "fixlib.dat" and
// the look-ups come with the library's own code.

#include <QVector>

class kyThroughConnectionTerm;

class kyFixtureLibrary
{
public:
    kyFixtureLibrary() = default;
    ~kyFixtureLibrary();
    kyFixtureLibrary(const kyFixtureLibrary&) = delete;
    kyFixtureLibrary& operator=(const kyFixtureLibrary&) = delete;

    // Deletes every prototype and empties the lists.
    void clear();

    QVector<kyThroughConnectionTerm*> prototypes;  // owned
    QVector<kyThroughConnectionTerm*> displayList; // borrowed
    kyThroughConnectionTerm* firstOfKind[7] = {};
    bool modified = false;
    bool parametersChanged = false;
};
