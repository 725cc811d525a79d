/*
 * Fills a given list of holes with their default library fasteners and, on undo, empties those it
 * filled. The library check covers the whole list before the first installation. The hook turns
 * the holes an arrangement hands over into such a command on the undo stack.
 */
#include "kyCommandAddFFEToSet.h"

#include "kyCommandArguments.h"

#include "arrangement/kyArrangeEngine.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <QUndoStack>

kyCommandAddFFEToSet::kyCommandAddFFEToSet(const QVector<int>& holeIndices)
    : kyUndoCommand(QStringLiteral("Insert FFE into set of holes"))
    , m_holes(holeIndices)
{
}

void kyCommandAddFFEToSet::installArrangementsOn(QUndoStack* stack)
{
    // The hook keeps the bare stack pointer, so it has to be cleared with null before the stack is
    // destroyed.
    if (!stack) {
        kyArrangeEngine::setInstallHook(nullptr);
        return;
    }
    // Pushing runs redo at once, so the holes are filled when the hook returns, and the stack owns
    // the command.
    kyArrangeEngine::setInstallHook(
        [stack](kyNetScene&, const QVector<int>& holes) { stack->push(new kyCommandAddFFEToSet(holes)); });
}

void kyCommandAddFFEToSet::redo()
{
    m_filled.clear();
    kyNetScene* s = scene();
    if (!s)
        return;
    // Every listed hole is checked before any is filled: a hole without a
    // library fastener changes nothing.
    QVector<int> listed;
    for (int i : m_holes) {
        const kyHoleTerm* h = s->holeAt(i);
        // An index without a hole is skipped, which lets the second loop use each listed hole
        // without a null check.
        if (!h)
            continue;
        if (!s->fixtureLibrary.findByName(h->defaultFastenerName())) {
            prompts().warning(mainServices().dialogParent(), QStringLiteral("NOTIFICATION: "),
                              QStringLiteral("There are no fasteners for some holes.") + QStringLiteral("\r\n"));
            return;
        }
        listed.append(i);
    }
    for (int i : listed)
        if (s->installFixtureInHole(s->fixtureLibrary.findByName(s->holeAt(i)->defaultFastenerName()), i))
            m_filled.append(i);
    s->relinkHolesToStage();
    markOutdated(s, true);
    rebuildTrees(StageTree | FastenerTree);
    // The statement names every listed hole, also one that took no fixture; undo names only those
    // filled.
    log(QStringLiteral("AddFFEToSet(") + formatUnsignedIndexList(argumentSeparator, listed, QStringLiteral("HoleIndices"))
        + QStringLiteral(");"));
}

void kyCommandAddFFEToSet::undo()
{
    kyNetScene* s = scene();
    if (!s || m_filled.isEmpty())
        return;
    // Only the fixtures this command installed go.
    kyScriptEdits::removeHoleFixtures(*s, m_filled);
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree);
    log(QStringLiteral("DeleteFFEFromSet(") + formatUnsignedIndexList(argumentSeparator, m_filled, QStringLiteral("HoleIndices"))
        + QStringLiteral(");"));
}
