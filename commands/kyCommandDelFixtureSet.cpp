/*
 * Redo deletes the stage terms at the sorted indices and records a copy and a position for each;
 * undo inserts them again from these two parallel lists. Both directions share one argument text,
 * so each statement is logged while the lists are still filled.
 */
#include "kyCommandDelFixtureSet.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <algorithm>

kyCommandDelFixtureSet::kyCommandDelFixtureSet(const QVector<int>& stageIndices)
    : kyUndoCommand(QStringLiteral("Delete fixtures set"))
    , m_indices(stageIndices)
{
    std::sort(m_indices.begin(), m_indices.end());
}

kyCommandDelFixtureSet::~kyCommandDelFixtureSet()
{
    clearCopies();
}

void kyCommandDelFixtureSet::clearCopies()
{
    qDeleteAll(m_copies);
    m_copies.clear();
    m_removed.clear();
}

QString kyCommandDelFixtureSet::arguments() const
{
    const QString& sep = argumentSeparator;
    return formatFixtureTypes(sep, m_copies, QStringLiteral("FixtureTypes")) + sep
           + formatIndexList(sep, m_removed, QStringLiteral("Indices"), true) + sep
           + formatTermList(sep, m_copies, QStringLiteral("Fixtures"), QStringLiteral("Fixture"));
}

void kyCommandDelFixtureSet::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    clearCopies();
    // From the highest position down, so that the lower ones stay valid.
    for (int k = m_indices.size() - 1; k >= 0; --k) {
        const int i = m_indices.at(k);
        const kyThroughConnectionTerm* t = s->stageTermAt(i);
        // An index without a term enters neither list, so the log and the undo cover just what was
        // removed.
        if (!t)
            continue;
        m_copies.prepend(kyScriptEdits::keptCopy(*t));
        m_removed.prepend(i);
        s->removeStageTermAt(i);
    }
    s->relinkHolesToStage();
    markOutdated(s);
    log(QStringLiteral("DeleteFixtureSet(") + arguments() + QStringLiteral(");"));
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
}

void kyCommandDelFixtureSet::undo()
{
    log(QStringLiteral("AddFixtureSet(") + arguments() + QStringLiteral(");"));
    kyNetScene* s = scene();
    if (!s)
        return;
    // Going up gives each term its old place: with 1 and 3 removed from five terms, the insert at
    // 1 moves the later terms up again, so that 3 is the right position for the next one.
    for (int k = 0; k < m_copies.size(); ++k)
        kyScriptEdits::restoreStageTerm(*s, m_removed.at(k), *m_copies.at(k));
    clearCopies();
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree | ProbeTree);
}
