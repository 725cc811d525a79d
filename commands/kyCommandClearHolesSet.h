#pragma once
// Removes the fixtures installed in a set of holes; undo puts each back in
// its hole and at its former stage position.

#include "kyUndoCommand.h"

#include <QVector>

class kyThroughConnectionTerm;

class kyCommandClearHolesSet : public kyUndoCommand
{
public:
    // Hole indices; kept sorted ascending, repeats included.
    explicit kyCommandClearHolesSet(const QVector<int>& holeIndices);
    ~kyCommandClearHolesSet() override;

    void undo() override;
    void redo() override;

private:
    QString arguments(bool withPositions) const;
    void clearCopies();

    QVector<int> m_indices;
    QVector<int> m_listed;                      // the indices of the last redo that exist
    QVector<kyThroughConnectionTerm*> m_copies; // owned, ascending by hole index
    QVector<int> m_positions;                   // stage position of each copy before the redo
};
