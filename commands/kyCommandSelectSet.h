#pragma once
// Selects or unselects a group of items: holes in selection mode 1, terms
// of the current stage in the other modes (the selection tools, select all
// and unselect all).

#include "kyUndoCommand.h"

#include <QVector>

class kyCommandSelectSet : public kyUndoCommand
{
public:
    // Positions of the items (kept as given, repeats included), the
    // selection mode 0 to 4 and whether to select or unselect.
    kyCommandSelectSet(const QVector<int>& indices, int mode, bool select);

    void undo() override;
    void redo() override;

private:
    QString statementArguments(const QString& indexTag) const;

    QVector<int> m_indices;
    int m_mode;
    bool m_select;
    QVector<bool> m_oldStates; // one per item changed, in item order
};
