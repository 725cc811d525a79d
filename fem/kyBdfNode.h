#pragma once
// A grid point of the finite-element model and the component strings that
// name the degrees of freedom of a node (digits 1 to 6).

#include <QString>

class kyBdfElementAbstract;

// True when every character is a digit 1 to 6; true for the empty text.
bool isComponentString(const QString& text);

class kyBdfNode
{
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Permanently constrained components: 0x1 for component 1 .. 0x20 for 6.
    int constraints = 0;
    int id = 0;

    // Sets the bit of a digit 1 to 6; false and no change for another character.
    bool addComponent(QChar digit);
    // Fills the node from its GRID card (position in the basic system only).
    bool initFromBdf(const kyBdfElementAbstract& card);
};
