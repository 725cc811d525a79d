/*
 * Fills the selected empty holes with one fixture or, for the fastener tool, with the library
 * fastener each hole names. redo collects the candidate holes, checks the library, installs, and
 * then relinks the holes and logs what was done. The holes actually filled are kept in hole order,
 * and undo empties just those.
 */
#include "kyCommandAddFFEToSelected.h"

#include "kyCommandArguments.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

#include <QStringList>

// A null argument and a copy that comes back null both end in a new fastener, so redo and undo can
// use the fixture without a null check.
kyCommandAddFFEToSelected::kyCommandAddFFEToSelected(const kyThroughConnectionTerm* fixture)
    : kyUndoCommand(QStringLiteral("Insert FFE into selected holes"))
    , m_fixture(fixture ? kyScriptEdits::keptCopy(*fixture) : new kyFastenerTerm)
{
    if (!m_fixture)
        m_fixture.reset(new kyFastenerTerm);
}

kyCommandAddFFEToSelected::~kyCommandAddFFEToSelected() = default;

void kyCommandAddFFEToSelected::redo()
{
    // Cleared before any early return, so that undo does nothing after a redo that stopped.
    m_holes.clear();
    kyNetScene* s = scene();
    if (!s)
        return;
    QVector<int> candidates;
    for (int i = 0; i < s->holes.size(); ++i)
        if (s->holes.at(i)->selected && !s->holes.at(i)->installedFixture)
            candidates.append(i);
    // For a fastener only the type of the stored fixture matters to the installation: what goes
    // into a hole is looked up by the hole's own default name.
    const bool fastener = m_fixture->type == kyTERM_FASTENER;
    // Every hole is checked before any is filled: a missing library
    // fastener changes nothing.
    if (fastener) {
        for (int i : candidates) {
            // A hole with an empty name does not stop the command; it is passed over when the
            // holes are filled.
            const QString name = s->holes.at(i)->defaultFastenerName();
            if (!name.isEmpty() && !s->fixtureLibrary.findByName(name)) {
                prompts().warning(mainServices().dialogParent(), QStringLiteral("NOTIFICATION: "),
                                  QStringLiteral("There are no fasteners for some holes") + QStringLiteral("\r\n"));
                return;
            }
        }
    }
    // The holes filled in a row with one library fastener, in hole order:
    // each run is one statement, so that a replay, which fills the holes of
    // each statement in hole order at the end of the stage, puts the
    // fasteners in the stage in the order they are put here.
    QStringList runNames;
    QVector<QVector<int>> runHoles;
    for (int i : candidates) {
        if (!fastener) {
            if (s->installFixtureInHole(m_fixture.get(), i))
                m_holes.append(i);
            continue;
        }
        const QString name = s->holes.at(i)->defaultFastenerName();
        if (name.isEmpty() || !s->installFixtureInHole(s->fixtureLibrary.findByName(name), i))
            continue;
        m_holes.append(i);
        // A new run starts when the name changes, even if that name came up earlier. Holes 1, 2, 5
        // and 7 with fasteners A, A, B and A give the runs A {1, 2}, B {5} and A {7}. A hole that
        // was not filled does not break a run.
        if (runNames.isEmpty() || runNames.last() != name) {
            runNames.append(name);
            runHoles.append(QVector<int>());
        }
        runHoles.last().append(i);
    }
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree);
    const QString& sep = argumentSeparator;
    QStringList statements;
    if (!fastener) {
        // With no hole filled, nothing is logged.
        if (!m_holes.isEmpty())
            statements.append(QStringLiteral("AddFFEToSelected(") + kyScriptLog::quoted(m_fixture->name) + sep
                              + formatTermDescription(sep, m_fixture.get(), QStringLiteral("Fixture"), true) + sep
                              + formatIndexList(sep, m_holes, QStringLiteral("HoleIndices"), true)
                              + QStringLiteral(");"));
    } else {
        for (int g = 0; g < runNames.size(); ++g)
            statements.append(QStringLiteral("AddFFEToSelected(") + kyScriptLog::quoted(runNames.at(g)) + sep
                              + formatTermDescription(sep, s->fixtureLibrary.findByName(runNames.at(g)),
                                                      QStringLiteral("Fixture"), true)
                              + sep + formatIndexList(sep, runHoles.at(g), QStringLiteral("HoleIndices"), true)
                              + QStringLiteral(");"));
    }
    // One line per statement.
    for (const QString& statement : statements)
        log(statement);
}

void kyCommandAddFFEToSelected::undo()
{
    kyNetScene* s = scene();
    if (!s || m_holes.isEmpty())
        return;
    kyScriptEdits::removeHoleFixtures(*s, m_holes);
    s->relinkHolesToStage();
    markOutdated(s);
    rebuildTrees(StageTree | FastenerTree);
    const QString& sep = argumentSeparator;
    // Undo writes a single statement for all the holes, under the stored fixture's name, even
    // where redo wrote several runs.
    log(QStringLiteral("DeleteFFEFromSelected(") + kyScriptLog::quoted(m_fixture->name) + sep
        + formatIndexList(sep, m_holes, QStringLiteral("HoleIndices"), true) + QStringLiteral(");"));
}
