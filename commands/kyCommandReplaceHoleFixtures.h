#pragma once
// The result of an arrangement that moves installed fixtures: the fixtures
// of one set of holes removed and the default fastener installed in each
// hole of another, as one step. Undo puts every term of the current stage
// back as it was, whatever kinds and fastener types stood in the holes, and
// logs the statements that put them back so (the stage emptied, then every
// term restored).

#include "kyUndoCommand.h"

#include "calculation/kyFrictionRecord.h"

#include <QList>
#include <QVector>

class kyThroughConnectionTerm;

class kyCommandReplaceHoleFixtures : public kyUndoCommand
{
public:
    kyCommandReplaceHoleFixtures(const QVector<int>& emptied, const QVector<int>& installed);
    ~kyCommandReplaceHoleFixtures() override;

    void undo() override;
    void redo() override;

private:
    void clearCopies();

    QVector<int> m_emptied;
    QVector<int> m_installed;
    QList<kyThroughConnectionTerm*> m_before; // owned copies of the stage's terms before redo
    QVector<kyFrictionRecord> m_friction;
};
