#pragma once
// Each listed hole gets the library fastener its diameter group names (the
// arrangement tools).

#include "kyUndoCommand.h"

#include <QVector>

class kyCommandAddFFEToSet : public kyUndoCommand
{
public:
    explicit kyCommandAddFFEToSet(const QVector<int>& holeIndices);

    void undo() override;
    void redo() override;

    // The holes the last redo filled (those that were empty).
    const QVector<int>& filledHoles() const { return m_filled; }

private:
    QVector<int> m_holes;
    QVector<int> m_filled;
};
