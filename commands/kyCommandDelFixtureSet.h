#pragma once
// Removes a set of terms of the current stage; undo puts them back at their
// positions.

#include "kyUndoCommand.h"

#include <QVector>

class kyThroughConnectionTerm;

class kyCommandDelFixtureSet : public kyUndoCommand
{
public:
    // Stage positions; kept sorted ascending, repeats included.
    explicit kyCommandDelFixtureSet(const QVector<int>& stageIndices);
    ~kyCommandDelFixtureSet() override;

    void undo() override;
    void redo() override;

private:
    QString arguments() const;
    void clearCopies();

    QVector<int> m_indices;
    QVector<int> m_removed;                     // the positions removed, ascending
    QVector<kyThroughConnectionTerm*> m_copies; // owned, parallel to m_removed
};
