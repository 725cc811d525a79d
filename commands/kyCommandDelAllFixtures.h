#pragma once
// Removes every term of the current stage (Remove fastenings); undo puts
// them all back in their order, with their names.

#include "kyUndoCommand.h"

#include <QList>

class kyThroughConnectionTerm;

class kyCommandDelAllFixtures : public kyUndoCommand
{
public:
    kyCommandDelAllFixtures();
    ~kyCommandDelAllFixtures() override;

    void undo() override;
    void redo() override;

private:
    void clearCopies();

    QList<kyThroughConnectionTerm*> m_copies; // owned, in stage order
};
