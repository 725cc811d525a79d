#pragma once
// Removes one term of the current stage or one empty hole (the Remove result
// of an edit dialog); the holes left stand on the nets as a reopen places
// them. Undo puts a copy back where it was, and the holes as they were.

#include "kyUndoCommand.h"

#include "assembly/kyHolePlacementChange.h"

#include <memory>

class kyThroughConnectionTerm;

class kyCommandDelFixture : public kyUndoCommand
{
public:
    // A term of the current stage or a hole of the scene's hole list. The
    // command keeps a copy and the term's position, never the term itself:
    // each redo finds the term again by its position and its values.
    explicit kyCommandDelFixture(const kyThroughConnectionTerm* term);
    ~kyCommandDelFixture() override;

    void undo() override;
    void redo() override;

    // Whether the last redo removed the term.
    bool removed() const { return m_removed; }

private:
    std::unique_ptr<kyThroughConnectionTerm> m_copy;
    int m_position = -1; // stage position, or hole index for a hole
    bool m_removed = false;
    // What placing the holes again changed after a hole was deleted.
    kyHolePlacementChange m_placement;
};
