#pragma once
// Deletes a set of holes; a hole that a fixture still uses is kept. The
// holes left stand on the nets as a reopen places them. Undo puts the
// deleted holes back at their indices, and every hole as it was placed.

#include "kyUndoCommand.h"

#include "assembly/kyHolePlacementChange.h"

#include <QVector>

class kyThroughConnectionTerm;

class kyCommandDelHolesSet : public kyUndoCommand
{
public:
    // Hole indices; kept sorted ascending, repeats included.
    explicit kyCommandDelHolesSet(const QVector<int>& holeIndices);
    ~kyCommandDelHolesSet() override;

    void undo() override;
    void redo() override;

    // The hole indices the last redo deleted, ascending.
    const QVector<int>& deletedHoles() const { return m_removed; }

private:
    QString arguments() const;
    void clearCopies();

    QVector<int> m_indices;
    QVector<int> m_removed;
    QVector<kyThroughConnectionTerm*> m_copies; // owned, parallel to m_removed
    kyHolePlacementChange m_placement;          // of the last redo
};
