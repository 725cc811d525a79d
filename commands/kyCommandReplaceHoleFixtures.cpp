#include "kyCommandReplaceHoleFixtures.h"

#include "kyCommandArguments.h"

#include "arrangement/kyArrangeInstaller.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"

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
    clearCopies();
    for (const kyThroughConnectionTerm* t : stage->terms())
        if (kyThroughConnectionTerm* copy = t ? t->clone() : nullptr)
            m_before.append(copy);
    m_friction = stage->frictionStates;
    kyArrangeInstaller::replaceDirectly(*s, m_emptied, m_installed);
    markOutdated(s, true);
    rebuildTrees(StageTree | FastenerTree);
    if (!m_emptied.isEmpty())
        log(QStringLiteral("DeleteFFEFromSet(")
            + formatUnsignedIndexList(argumentSeparator, m_emptied, QStringLiteral("HoleIndices"))
            + QStringLiteral(");"));
    log(QStringLiteral("AddFFEToSet(")
        + formatUnsignedIndexList(argumentSeparator, m_installed, QStringLiteral("HoleIndices"))
        + QStringLiteral(");"));
}

void kyCommandReplaceHoleFixtures::undo()
{
    kyNetScene* s = scene();
    kyStage* stage = s ? s->currentStagePtr() : nullptr;
    if (!stage)
        return;
    stage->clearTerms();
    stage->copyTermsFrom(m_before);
    stage->frictionStates = m_friction;
    clearCopies();
    s->relinkHolesToStage();
    markOutdated(s, true);
    rebuildTrees(StageTree | FastenerTree);
    log(QStringLiteral("DeleteFFEFromSet(")
        + formatUnsignedIndexList(argumentSeparator, m_installed, QStringLiteral("HoleIndices"))
        + QStringLiteral(");"));
}
