/*
 * Turns a change already made to the stage's terms into an undoable step by holding snapshots from
 * both sides of it. Construction must come before the change and takeChange after it. Undo and
 * redo then put one snapshot back, refresh the trees and the view, and log the statement kept with
 * that snapshot.
 */
#include "kyCommandReplaceStageTerms.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyScriptEdits.h"

kyCommandReplaceStageTerms::kyCommandReplaceStageTerms(const QString& text)
    : kyUndoCommand(text)
{
    keep(m_before);
}

kyCommandReplaceStageTerms::~kyCommandReplaceStageTerms()
{
    qDeleteAll(m_before.list);
    qDeleteAll(m_after.list);
}

void kyCommandReplaceStageTerms::keep(Terms& into)
{
    qDeleteAll(into.list);
    into.list.clear();
    const kyNetScene* s = scene();
    const kyStage* stage = s ? s->currentStagePtr() : nullptr;
    if (!stage)
        return;
    into.list = kyScriptEdits::keptStageTerms(*s);
    into.friction = stage->frictionStates;
    into.statement = restoreAllFixturesStatement(into.list);
}

bool kyCommandReplaceStageTerms::takeChange()
{
    keep(m_after);
    // The copies are different objects each time, so the snapshots are compared by the statements
    // that would restore them.
    return m_after.statement != m_before.statement;
}

void kyCommandReplaceStageTerms::put(const Terms& terms)
{
    kyNetScene* s = scene();
    kyStage* stage = s ? s->currentStagePtr() : nullptr;
    if (!stage)
        return;
    // The kept list stays with the command, so undo and redo can be repeated; the destructor frees
    // it.
    kyScriptEdits::replaceStageTerms(*s, terms.list);
    stage->frictionStates = terms.friction;
}

void kyCommandReplaceStageTerms::redo()
{
    // The first redo finds the change made.
    if (!m_firstRedo)
        put(m_after);
    // QUndoStack calls redo on push, so only the second and later calls have to put m_after into
    // the stage.
    m_firstRedo = false;
    markOutdated(scene());
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    updateView();
    log(QStringLiteral("DeleteAllFixtures();"));
    log(m_after.statement);
}

void kyCommandReplaceStageTerms::undo()
{
    put(m_before);
    markOutdated(scene());
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    updateView();
    log(QStringLiteral("DeleteAllFixtures();"));
    log(m_before.statement);
}
