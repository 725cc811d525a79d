#include "kyFixtureLibrary.h"

#include "kyThroughConnectionTerm.h"

kyFixtureLibrary::~kyFixtureLibrary()
{
    clear();
}

void kyFixtureLibrary::clear()
{
    qDeleteAll(prototypes);
    prototypes.clear();
    displayList.clear();
    for (kyThroughConnectionTerm*& p : firstOfKind)
        p = nullptr;
}
