/*
 * Redo gives one stage term the values of a kept copy and stores what was there before; undo
 * writes the stored values back. The stored copy also tells whether redo took effect: it is null
 * after a redo that returned early, and undo then changes and logs nothing.
 */
#include "kyCommandModFixture.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

namespace {

// Redo and undo differ just in the statement name and the term they pass. The tag follows the kind
// of that term, and a kind without a case of its own gets ConnectionTerm.
QString modifyStatement(const char* name, int index, const kyThroughConnectionTerm& term)
{
    const QString& sep = argumentSeparator;
    QString tag;
    switch (term.type) {
    case kyTERM_CLAMP: tag = QStringLiteral("Clamp"); break;
    case kyTERM_PROBE: tag = QStringLiteral("Probe"); break;
    case kyTERM_HOLE: tag = QStringLiteral("Hole"); break;
    case kyTERM_RIVET:
    case kyTERM_FASTENER:
    case kyTERM_DRILL: tag = QStringLiteral("Fixture"); break;
    default: tag = QStringLiteral("ConnectionTerm"); break;
    }
    return QString::fromLatin1(name) + QLatin1Char('(') + QString::number(index) + sep
           + quotedFixtureTypeName(term.type) + sep + formatTermDescription(sep, &term, tag, true)
           + QStringLiteral(");");
}

} // namespace

kyCommandModFixture::kyCommandModFixture(int stageIndex, const kyThroughConnectionTerm& newTerm)
    : kyUndoCommand(QStringLiteral("Modify fixture unit ") + newTerm.name)
    , m_index(stageIndex)
    , m_new(kyScriptEdits::keptCopy(newTerm))
{
}

kyCommandModFixture::~kyCommandModFixture() = default;

void kyCommandModFixture::redo()
{
    // Dropped before the checks, so that an early return leaves no copy from a former redo for
    // undo to apply.
    m_old.reset();
    kyNetScene* s = scene();
    if (!s || !m_new)
        return;
    const kyThroughConnectionTerm* t = s->stageTermAt(m_index);
    if (!t || !kyScriptEdits::kindChangeAllowed(t->type, m_new->type))
        return;
    // Taken before modifyStageTerm() runs, while the term still has its old values.
    m_old.reset(kyScriptEdits::keptCopy(*t));
    // The label switches are no value of the term: they stay as the view
    // shows them now, whichever step is done or undone.
    m_new->fieldMask = t->fieldMask;
    kyScriptEdits::modifyStageTerm(*s, m_index, *m_new, true);
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | HoleTree | ProbeTree);
    log(modifyStatement("ModifyFixture", m_index, *m_new));
}

void kyCommandModFixture::undo()
{
    kyNetScene* s = scene();
    if (!s || !m_old)
        return;
    if (const kyThroughConnectionTerm* t = s->stageTermAt(m_index))
        m_old->fieldMask = t->fieldMask;
    kyScriptEdits::modifyStageTerm(*s, m_index, *m_old, false);
    markOutdated(s);
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
    repaint();
    log(modifyStatement("RollbackFixture", m_index, *m_old));
}
