#pragma once
// Each listed hole gets the library fastener its diameter group names (the
// arrangement tools).

#include "kyUndoCommand.h"

#include <QVector>

class QUndoStack;

class kyCommandAddFFEToSet : public kyUndoCommand
{
public:
    explicit kyCommandAddFFEToSet(const QVector<int>& holeIndices);

    void undo() override;
    void redo() override;

    // Makes the arrangement tools install a complete arrangement by pushing
    // one command of this kind with its holes on the stack (one undo step,
    // logged in the script log); null gives back their direct install. The
    // stack must outlive the registration.
    static void installArrangementsOn(QUndoStack* stack);

    // The holes the last redo filled (those that were empty).
    const QVector<int>& filledHoles() const { return m_filled; }

private:
    QVector<int> m_holes;
    QVector<int> m_filled;
};
