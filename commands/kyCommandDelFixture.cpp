#include "kyCommandDelFixture.h"

#include "kyCommandArguments.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

kyCommandDelFixture::kyCommandDelFixture(const kyThroughConnectionTerm* term)
    : kyUndoCommand(QStringLiteral("Delete fixture"))
    , m_copy(term ? kyScriptEdits::keptCopy(*term) : nullptr)
{
    if (!m_copy)
        return;
    if (const kyNetScene* s = scene())
        m_position = m_copy->type == kyTERM_HOLE ? s->indexOfHole(static_cast<const kyHoleTerm*>(term))
                                                 : s->indexOfStageTerm(term);
}

kyCommandDelFixture::~kyCommandDelFixture() = default;

void kyCommandDelFixture::redo()
{
    m_removed = false;
    if (!m_copy)
        return;
    kyNetScene* s = scene();
    const bool hole = m_copy->type == kyTERM_HOLE;
    // The term at the kept position when it is still this one, else the
    // first that agrees with the copy.
    if (s) {
        const kyThroughConnectionTerm* at = hole ? s->holeAt(m_position) : s->stageTermAt(m_position);
        if (!at || !at->sameValues(*m_copy))
            m_position = hole ? kyScriptEdits::findHole(*s, *m_copy) : s->indexOfEqualTerm(*m_copy);
    }
    // The statement names the term by its values and by its position, so
    // that a replay deletes this term where an equal one stands before it.
    const QString& sep = argumentSeparator;
    QString statement = QStringLiteral("DeleteFixture(") + quotedFixtureTypeName(m_copy->type) + sep
                        + formatTermGeometry(sep, m_copy.get(), QStringLiteral("Fixture"), true);
    if (s && m_position >= 0)
        statement += sep + QString::number(m_position);
    // A hole that a fixture still uses is kept, and nothing comes back on
    // undo: no statement is logged for it (its replay would refuse it).
    const kyHoleTerm* kept = s && hole ? s->holeAt(m_position) : nullptr;
    if (!kept || !kept->installedFixture)
        log(statement + QStringLiteral(");"));
    if (!s)
        return;
    if (m_position >= 0)
        m_removed = hole ? s->deleteHole(s->holeAt(m_position)) : s->removeStageTermAt(m_position);
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
}

void kyCommandDelFixture::undo()
{
    kyNetScene* s = scene();
    if (!s || !m_removed)
        return;
    int holeIndex = -1;
    if (m_copy->type == kyTERM_HOLE) {
        kyScriptEdits::restoreHole(*s, m_position, *m_copy);
    } else {
        if (m_copy->isHoleFixture())
            holeIndex = static_cast<const kyFixtureTerm*>(m_copy.get())->holeIndex;
        kyScriptEdits::restoreStageTerm(*s, m_position, *m_copy);
    }
    m_removed = false;
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
    const QString& sep = argumentSeparator;
    log(QStringLiteral("AddFixture(") + quotedFixtureTypeName(m_copy->type) + sep + QString::number(holeIndex) + sep
        + formatTermDescription(sep, m_copy.get(), QStringLiteral("Fixture"), true) + sep
        + QString::number(m_position) + QStringLiteral(");"));
}
