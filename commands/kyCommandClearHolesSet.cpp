/*
 * Redo first collects the stage fixtures installed in the listed holes, keeps copies with their
 * positions, and only then removes the originals; undo reinserts the copies and frees them. Both
 * directions log a statement built from the member lists, so these must be filled before
 * arguments() runs and cleared only after it.
 */
#include "kyCommandClearHolesSet.h"

#include "kyCommandArguments.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"

#include <algorithm>
#include <numeric>

kyCommandClearHolesSet::kyCommandClearHolesSet(const QVector<int>& holeIndices)
    : kyUndoCommand(QStringLiteral("Clear holes set"))
    , m_indices(holeIndices)
{
    std::sort(m_indices.begin(), m_indices.end());
}

kyCommandClearHolesSet::~kyCommandClearHolesSet()
{
    clearCopies();
}

void kyCommandClearHolesSet::clearCopies()
{
    // Copies and positions go together because undo pairs them by index.
    qDeleteAll(m_copies);
    m_copies.clear();
    m_positions.clear();
}

// The index list can be longer than the fixture list, since a hole that exists but is empty is
// listed without a copy. Stage positions are added just for the statement of the undo.
QString kyCommandClearHolesSet::arguments(bool withPositions) const
{
    const QString& sep = argumentSeparator;
    QString out = formatFixtureTypes(sep, m_copies, QStringLiteral("FixtureTypes")) + sep
                  + formatIndexList(sep, m_listed, QStringLiteral("Indices"), true) + sep
                  + formatTermList(sep, m_copies, QStringLiteral("Fixtures"), QStringLiteral("Fixture"));
    if (withPositions)
        out += sep + formatIndexList(sep, m_positions, QStringLiteral("StageIndices"), true);
    return out;
}

void kyCommandClearHolesSet::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    clearCopies();
    m_listed.clear();
    for (int i : m_indices)
        if (s->holeAt(i))
            m_listed.append(i);
    // The fixtures and their positions in the stage as it is now.
    struct Removal
    {
        const kyThroughConnectionTerm* fixture;
        int position;
    };
    QVector<Removal> removals;
    for (int k = m_indices.size() - 1; k >= 0; --k) {
        const kyHoleTerm* h = s->holeAt(m_indices.at(k));
        if (!h || !h->installedFixture)
            continue;
        const int position = s->indexOfStageTerm(h->installedFixture);
        if (position < 0)
            continue;
        // A repeated hole index leads to the same fixture again. One entry per fixture keeps the
        // removal loop from looking up a term already taken out, and undo from inserting it twice.
        bool seen = false;
        for (const Removal& r : removals)
            seen = seen || r.fixture == h->installedFixture;
        if (!seen)
            removals.append({h->installedFixture, position});
    }
    // Copies in ascending hole order, each with its stage position.
    std::stable_sort(removals.begin(), removals.end(), [](const Removal& a, const Removal& b) {
        return static_cast<const kyFixtureTerm*>(a.fixture)->holeIndex
               < static_cast<const kyFixtureTerm*>(b.fixture)->holeIndex;
    });
    for (const Removal& r : removals) {
        m_copies.append(kyScriptEdits::keptCopy(*r.fixture));
        m_positions.append(r.position);
    }
    // The recorded positions go stale as terms leave, so each one is looked up anew: with fixtures
    // at 2 and 5, removing the first moves the other to 4.
    for (const Removal& r : removals)
        s->removeStageTermAt(s->indexOfStageTerm(r.fixture));
    log(QStringLiteral("ClearHolesSet(") + arguments(false) + QStringLiteral(");"));
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
}

void kyCommandClearHolesSet::undo()
{
    log(QStringLiteral("FillHolesSet(") + arguments(true) + QStringLiteral(");"));
    kyNetScene* s = scene();
    if (!s)
        return;
    // From the lowest former position up, each term goes back where it was.
    QVector<int> order(m_copies.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting a list of indices leaves copies and positions paired. For former positions 2 and 5,
    // inserting at 5 first would let the later insert at 2 push that term to 6.
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_positions.at(a) < m_positions.at(b); });
    for (int k : order)
        kyScriptEdits::restoreStageTerm(*s, m_positions.at(k), *m_copies.at(k));
    clearCopies();
    rebuildTrees(StageTree | HoleTree | FastenerTree | ProbeTree);
}
