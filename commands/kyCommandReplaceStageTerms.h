#pragma once
// A change of the current stage's terms as a whole, made before the command
// is pushed (a fastening file read, fastener command files run): the command
// keeps copies of the terms before and after the change. Undo puts the terms
// before back, redo the terms after, each with every value and in its
// order; both log the statements that replay exactly that (the stage
// emptied, then the terms put back).

#include "kyUndoCommand.h"

#include "calculation/kyFrictionRecord.h"

#include <QList>
#include <QVector>

class kyThroughConnectionTerm;

class kyCommandReplaceStageTerms : public kyUndoCommand
{
public:
    // Keeps the current stage's terms as they are before the change.
    explicit kyCommandReplaceStageTerms(const QString& text);
    ~kyCommandReplaceStageTerms() override;

    // Keeps the terms as the change left them; false when they are the
    // terms before (nothing to push).
    bool takeChange();

    void undo() override;
    void redo() override;

private:
    struct Terms
    {
        QList<kyThroughConnectionTerm*> list; // owned copies
        QVector<kyFrictionRecord> friction;
        QString statement; // the statement that restores them
    };
    // Copies of the current stage's terms (none without a stage).
    static void keep(Terms& into);
    // The stage's terms replaced by copies of the kept ones.
    void put(const Terms& terms);

    Terms m_before;
    Terms m_after;
    bool m_firstRedo = true;
};
