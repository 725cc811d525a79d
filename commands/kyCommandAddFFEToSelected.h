#pragma once
// A fixture tool applied to the selected holes: every selected empty hole
// gets the fixture, or, for the fastener tool, the library fastener its
// diameter group names. The fastener tool logs one statement per run of
// holes (in hole order) that take the same library fastener.

#include "kyUndoCommand.h"

#include <QVector>

#include <memory>

class kyThroughConnectionTerm;

class kyCommandAddFFEToSelected : public kyUndoCommand
{
public:
    // A rivet, fastener or drill; null stands for the fastener tool (a new
    // fastener, each hole taking its default fastener from the library).
    explicit kyCommandAddFFEToSelected(const kyThroughConnectionTerm* fixture);
    ~kyCommandAddFFEToSelected() override;

    void undo() override;
    void redo() override;

    // The holes the last redo filled.
    const QVector<int>& filledHoles() const { return m_holes; }

private:
    std::unique_ptr<kyThroughConnectionTerm> m_fixture;
    QVector<int> m_holes;
};
