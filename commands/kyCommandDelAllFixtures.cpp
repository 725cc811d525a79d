/*
 * Redo walks the stage from its end, keeps a copy of each term that is not a hole and removes it;
 * undo appends the copies again. The copies stay owned after an undo, until the next redo or the
 * destructor frees them.
 */
#include "kyCommandDelAllFixtures.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyScriptEdits.h"

kyCommandDelAllFixtures::kyCommandDelAllFixtures()
    : kyUndoCommand(QStringLiteral("Delete all fixtures"))
{
}

kyCommandDelAllFixtures::~kyCommandDelAllFixtures()
{
    clearCopies();
}

void kyCommandDelAllFixtures::clearCopies()
{
    qDeleteAll(m_copies);
    m_copies.clear();
}

void kyCommandDelAllFixtures::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    clearCopies();
    // Counting down keeps the positions still to visit valid after a removal. Prepending turns the
    // backward walk into stage order again: terms A, B, C are visited as C, B, A and stored as A,
    // B, C.
    for (int i = s->stageTermCount() - 1; i >= 0; --i) {
        const kyThroughConnectionTerm* t = s->stageTermAt(i);
        if (t->type == kyTERM_HOLE)
            continue;
        m_copies.prepend(kyScriptEdits::keptCopy(*t));
        s->removeStageTermAt(i);
    }
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    repaint();
    updateView();
    log(QStringLiteral("DeleteAllFixtures();"));
}

void kyCommandDelAllFixtures::undo()
{
    log(restoreAllFixturesStatement(m_copies));
    kyNetScene* s = scene();
    if (!s)
        return;
    // The stage was emptied: each term goes back at the end, in its order.
    for (const kyThroughConnectionTerm* copy : m_copies)
        kyScriptEdits::restoreStageTerm(*s, s->stageTermCount(), *copy);
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
    repaint();
    updateView();
}
