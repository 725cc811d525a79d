#include "kyCommandDelHolesSet.h"

#include "kyCommandArguments.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <algorithm>

kyCommandDelHolesSet::kyCommandDelHolesSet(const QVector<int>& holeIndices)
    : kyUndoCommand(QStringLiteral("Delete holes set"))
    , m_indices(holeIndices)
{
    std::sort(m_indices.begin(), m_indices.end());
}

kyCommandDelHolesSet::~kyCommandDelHolesSet()
{
    clearCopies();
}

void kyCommandDelHolesSet::clearCopies()
{
    qDeleteAll(m_copies);
    m_copies.clear();
    m_removed.clear();
    m_placement.clear();
}

QString kyCommandDelHolesSet::arguments() const
{
    const QString& sep = argumentSeparator;
    return quotedFixtureTypeName(kyTERM_HOLE) + sep + formatIndexList(sep, m_removed, QStringLiteral("Indices"), true)
           + sep + formatTermList(sep, m_copies, QStringLiteral("Holes"), QStringLiteral("Hole"));
}

void kyCommandDelHolesSet::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    clearCopies();
    for (int k = m_indices.size() - 1; k >= 0; --k) {
        const int i = m_indices.at(k);
        kyHoleTerm* h = s->holeAt(i);
        if (!h)
            continue;
        kyThroughConnectionTerm* copy = kyScriptEdits::keptCopy(*h);
        // Only a hole really deleted is kept for the undo: one that is in
        // use stays, and must not come back as a second copy.
        if (!s->deleteHole(h)) {
            delete copy;
            continue;
        }
        m_copies.prepend(copy);
        m_removed.prepend(i);
    }
    s->placeHolesAsReopened(&m_placement);
    log(QStringLiteral("DeleteHolesSet(") + arguments() + QStringLiteral(");"));
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
}

void kyCommandDelHolesSet::undo()
{
    log(QStringLiteral("AddHolesSet(") + arguments() + QStringLiteral(");"));
    kyNetScene* s = scene();
    if (!s)
        return;
    // The placement the redo changed goes back first, at the indices it had
    // then; the deleted holes come back with their own.
    const bool placedBack = s->undoHolePlacement(m_placement);
    for (int k = 0; k < m_copies.size(); ++k)
        kyScriptEdits::restoreHole(*s, m_removed.at(k), *m_copies.at(k));
    if (!placedBack)
        s->placeHolesAsReopened();
    clearCopies();
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
}
