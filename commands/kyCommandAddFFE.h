#pragma once
// A fixture installed in one empty hole (a fixture tool applied to a hole).

#include "kyUndoCommand.h"

#include <memory>

class kyThroughConnectionTerm;

class kyCommandAddFFE : public kyUndoCommand
{
public:
    // A copy of the fixture (a rivet, fastener or drill, as a rule the
    // library prototype at libraryIndex) is installed in the hole.
    kyCommandAddFFE(const kyThroughConnectionTerm& fixture, int holeIndex, int libraryIndex);
    ~kyCommandAddFFE() override;

    void undo() override;
    void redo() override;

    // The stage position of the fixture the last redo installed, -1 when the
    // hole did not take it.
    int stageIndex() const { return m_stageIndex; }

private:
    std::unique_ptr<kyThroughConnectionTerm> m_fixture;
    int m_hole;
    int m_library;
    int m_stageIndex = -1;
};
