/*
 * Swaps the fixtures of one set of holes for default fasteners in another and logs the edit as
 * script statements. Redo first copies the stage's terms and friction states, then makes the
 * change, then logs the holes that really gained a fastener. Undo needs those copies, so it has to
 * follow a redo; it puts them back and drops them, and the next redo takes new ones.
 */
#include "kyCommandReplaceHoleFixtures.h"

#include "kyCommandArguments.h"

#include "arrangement/kyArrangeInstaller.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <QSet>

kyCommandReplaceHoleFixtures::kyCommandReplaceHoleFixtures(const QVector<int>& emptied,
                                                           const QVector<int>& installed)
    : kyUndoCommand(QStringLiteral("Insert FFE into set of holes"))
    , m_emptied(emptied)
    , m_installed(installed)
{
}

kyCommandReplaceHoleFixtures::~kyCommandReplaceHoleFixtures()
{
    clearCopies();
}

void kyCommandReplaceHoleFixtures::clearCopies()
{
    qDeleteAll(m_before);
    m_before.clear();
}

void kyCommandReplaceHoleFixtures::redo()
{
    kyNetScene* s = scene();
    kyStage* stage = s ? s->currentStagePtr() : nullptr;
    if (!stage)
        return;
    // Frees copies left by an earlier redo; assigning over the list would drop the pointers
    // without deleting the terms.
    clearCopies();
    m_before = kyScriptEdits::keptStageTerms(*s);
    m_friction = stage->frictionStates;
    // The holes that are empty once the emptied ones are.
    QSet<int> empty(m_emptied.begin(), m_emptied.end());
    // Occupancy has to be read before replaceDirectly changes it. With emptied {3} and installed
    // {3, 5}, where 5 is occupied, the set stays {3}, so 5 is not logged as filled.
    for (int h : m_installed)
        if (const kyHoleTerm* hole = s->holeAt(h))
            if (!hole->installedFixture)
                empty.insert(h);
    kyArrangeInstaller::replaceDirectly(*s, m_emptied, m_installed);
    markOutdated(s, true);
    rebuildTrees(StageTree | FastenerTree);
    // The holes that took a fastener, each once: the statement fills just
    // these.
    QVector<int> filled;
    QSet<int> seen;
    for (int h : m_installed) {
        // The hole is looked up again after the change, and one that still has no fixture is left
        // out of the statement.
        const kyHoleTerm* hole = s->holeAt(h);
        if (hole && hole->installedFixture && empty.contains(h) && !seen.contains(h))
            filled.append(h);
        seen.insert(h);
    }
    if (!m_emptied.isEmpty())
        log(QStringLiteral("DeleteFFEFromSet(")
            + formatUnsignedIndexList(argumentSeparator, m_emptied, QStringLiteral("HoleIndices"))
            + QStringLiteral(");"));
    log(QStringLiteral("AddFFEToSet(")
        + formatUnsignedIndexList(argumentSeparator, filled, QStringLiteral("HoleIndices"))
        + QStringLiteral(");"));
}

void kyCommandReplaceHoleFixtures::undo()
{
    kyNetScene* s = scene();
    kyStage* stage = s ? s->currentStagePtr() : nullptr;
    if (!stage)
        return;
    // The stage as it was, every term with every value, as the statements
    // below put it back.
    kyScriptEdits::replaceStageTerms(*s, m_before);
    stage->frictionStates = m_friction;
    markOutdated(s, true);
    rebuildTrees(StageTree | FastenerTree);
    log(QStringLiteral("DeleteAllFixtures();"));
    log(restoreAllFixturesStatement(m_before));
    // The restore statement above is built from the copies, so they can be freed only after it.
    clearCopies();
}
