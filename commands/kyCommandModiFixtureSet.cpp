/*
 * Applies chosen settings of a template to a set of stage terms or holes as one undo step. The
 * constructor used fixes the set kind, which decides the active template and whether the indices
 * address the stage or the hole list. Redo copies the targets that exist and then changes them,
 * recording how holes were placed; undo works from these copies and that record, then drops both.
 */
#include "kyCommandModiFixtureSet.h"

#include "kyCommandArguments.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyNetScene.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <algorithm>

namespace {
// Takes its argument by value, so the constructors can initialise their index list from a sorted
// copy and leave the caller's list as it is.
QVector<int> sorted(QVector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace

// The set kind is kyTERM_RIVET whichever kind the template has; activeTemplate() reaches the
// fixture template as its fallback.
kyCommandModiFixtureSet::kyCommandModiFixtureSet(const QVector<int>& indices, int mask,
                                                 const kyFixtureTerm& fixtureTemplate)
    : kyUndoCommand(QStringLiteral("Modify fixture FFE set"))
    , m_indices(sorted(indices))
    , m_mask(mask)
    , m_setKind(kyTERM_RIVET)
{
    kyScriptEdits::assignTerm(m_fixtureTemplate, fixtureTemplate);
}

kyCommandModiFixtureSet::kyCommandModiFixtureSet(const QVector<int>& indices, int mask,
                                                 const kyClampTerm& clampTemplate)
    : kyUndoCommand(QStringLiteral("Modify fixture clamp set"))
    , m_indices(sorted(indices))
    , m_mask(mask)
    , m_setKind(kyTERM_CLAMP)
{
    kyScriptEdits::assignTerm(m_clampTemplate, clampTemplate);
}

kyCommandModiFixtureSet::kyCommandModiFixtureSet(const QVector<int>& indices, int mask,
                                                 const kyHoleTerm& holeTemplate)
    : kyUndoCommand(QStringLiteral("Modify holes set"))
    , m_indices(sorted(indices))
    , m_mask(mask)
    , m_setKind(kyTERM_HOLE)
{
    kyScriptEdits::assignTerm(m_holeTemplate, holeTemplate);
    // The template supplies values only. It must not hold on to a fixture that this command does
    // not own and that could be gone before the command is.
    m_holeTemplate.installedFixture = nullptr;
}

kyCommandModiFixtureSet::~kyCommandModiFixtureSet()
{
    clearCopies();
}

void kyCommandModiFixtureSet::clearCopies()
{
    // The placement record belongs to the same redo as the copies, so it is dropped with them.
    qDeleteAll(m_copies);
    m_copies.clear();
    m_changed.clear();
    m_placement.clear();
}

const kyThroughConnectionTerm& kyCommandModiFixtureSet::activeTemplate() const
{
    if (m_setKind == kyTERM_CLAMP)
        return m_clampTemplate;
    if (m_setKind == kyTERM_HOLE)
        return m_holeTemplate;
    return m_fixtureTemplate;
}

void kyCommandModiFixtureSet::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    clearCopies();
    for (int i : m_indices) {
        const kyThroughConnectionTerm* t = m_setKind == kyTERM_HOLE ? s->holeAt(i) : s->stageTermAt(i);
        if (!t)
            continue;
        // Copied before modifyTermSet() runs. Both lists grow together, so entry k of one belongs
        // to entry k of the other: for indices 1, 4 and 9 with nothing at 9, they cover 1 and 4.
        m_copies.append(kyScriptEdits::keptCopy(*t));
        m_changed.append(i);
    }
    kyScriptEdits::modifyTermSet(*s, m_setKind, unsigned(m_mask), activeTemplate(), m_changed, &m_placement);
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | HoleTree | ProbeTree);
    const QString& sep = argumentSeparator;
    const QString tag = m_setKind == kyTERM_CLAMP  ? QStringLiteral("Clamp")
                        : m_setKind == kyTERM_HOLE ? QStringLiteral("Hole")
                                                   : QStringLiteral("Fixture");
    log(QStringLiteral("ModifyFixtureSet(") + quotedFixtureTypeName(m_setKind) + sep + QString::number(m_mask) + sep
        + formatTermDescription(sep, &activeTemplate(), tag, true) + sep
        + formatIndexList(sep, m_changed, QStringLiteral("Indices"), true) + QStringLiteral(");"));
}

void kyCommandModiFixtureSet::undo()
{
    // The label switches are no values of the terms: they stay as the view
    // shows them now.
    if (const kyNetScene* shown = scene())
        for (int k = 0; k < m_copies.size() && k < m_changed.size(); ++k) {
            const int i = m_changed.at(k);
            const kyThroughConnectionTerm* t = m_setKind == kyTERM_HOLE ? shown->holeAt(i) : shown->stageTermAt(i);
            if (t && m_copies.at(k))
                m_copies.at(k)->fieldMask = t->fieldMask;
        }
    const QString& sep = argumentSeparator;
    log(QStringLiteral("RollbackFixtureSet(") + quotedFixtureTypeName(m_setKind) + sep
        + formatTermList(sep, m_copies, QStringLiteral("Fixtures"), QStringLiteral("Fixture")) + sep
        + formatIndexList(sep, m_changed, QStringLiteral("Indices"), true) + QStringLiteral(");"));
    kyNetScene* s = scene();
    if (!s)
        return;
    // A second list with pointers to const is filled for rollbackTermSet(); the terms stay owned
    // by m_copies.
    QVector<const kyThroughConnectionTerm*> copies;
    for (const kyThroughConnectionTerm* c : m_copies)
        copies.append(c);
    // The placement the redo made is put back first, while the scene holds
    // what it left; then the edited terms take their old values.
    const bool placedBack = s->undoHolePlacement(m_placement);
    kyScriptEdits::rollbackTermSet(*s, m_changed, copies);
    // Without a restored placement the holes are placed anew, and this comes after the rollback so
    // that it starts from the old values.
    if (!placedBack)
        s->placeHolesAsReopened();
    clearCopies();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | HoleTree | ProbeTree);
}
