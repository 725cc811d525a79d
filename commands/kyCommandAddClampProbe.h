#pragma once
// A clamp or probe placed at a contact node of a calculation net (the clamp
// and probe tools of the 3-D view).

#include "kyUndoCommand.h"

#include "common/kyV3d.h"

#include <memory>

class kyThroughConnectionTerm;

class kyCommandAddClampProbe : public kyUndoCommand
{
public:
    // kind 2 (clamp) or 3 (probe); the net's index and the contact node's.
    kyCommandAddClampProbe(int kind, int netIndex, int nodeIndex, const kyV3d& normal);
    ~kyCommandAddClampProbe() override;

    void undo() override;
    void redo() override;

    // The stage position of the term the last redo added, -1 when none.
    int stageIndex() const { return m_stageIndex; }

private:
    std::unique_ptr<kyThroughConnectionTerm> m_term;
    int m_net;
    int m_node;
    int m_stageIndex = -1;
};
