#pragma once
// One term of the current stage takes the settings of an edited copy (the
// OK result of the edit dialog of one term); a rivet, fastener or drill may
// become one of the other two kinds.

#include "kyUndoCommand.h"

#include <memory>

class kyThroughConnectionTerm;

class kyCommandModFixture : public kyUndoCommand
{
public:
    kyCommandModFixture(int stageIndex, const kyThroughConnectionTerm& newTerm);
    ~kyCommandModFixture() override;

    void undo() override;
    void redo() override;

private:
    int m_index;
    std::unique_ptr<kyThroughConnectionTerm> m_new;
    std::unique_ptr<kyThroughConnectionTerm> m_old; // as it was before the last redo
};
