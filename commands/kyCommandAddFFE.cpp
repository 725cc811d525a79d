/*
 * Installs a kept copy of a fixture in one hole and removes it again by its stage position. redo
 * stores that position, or -1 when nothing was installed, and undo relies on it, so the stage must
 * be as redo left it when undo runs.
 */
#include "kyCommandAddFFE.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

kyCommandAddFFE::kyCommandAddFFE(const kyThroughConnectionTerm& fixture, int holeIndex, int libraryIndex)
    : kyUndoCommand(QStringLiteral("Add fixture unit ") + fixture.name)
    , m_fixture(kyScriptEdits::keptCopy(fixture))
    , m_hole(holeIndex)
    , m_library(libraryIndex)
{
}

kyCommandAddFFE::~kyCommandAddFFE() = default;

void kyCommandAddFFE::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    // A hole that is no longer empty (a script may have filled it) takes
    // nothing, and the undo then removes nothing.
    m_stageIndex = m_fixture && s->installFixtureInHole(m_fixture.get(), m_hole) ? s->stageTermCount() - 1 : -1;
    rebuildTrees(StageTree | FastenerTree);
    markOutdated(s);
    repaint();
    const QString& sep = argumentSeparator;
    log(QStringLiteral("AddFFE(") + kyScriptLog::quoted(m_fixture ? m_fixture->name : QString()) + sep
        + QString::number(m_stageIndex) + sep + QString::number(m_library) + sep + QString::number(m_hole)
        + QStringLiteral(");"));
}

void kyCommandAddFFE::undo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    // Only the removal depends on the position; the trees and the log are updated in either case,
    // and the log then shows -1.
    if (m_stageIndex != -1)
        s->removeStageTermAt(m_stageIndex);
    rebuildTrees(StageTree | FastenerTree);
    markOutdated(s);
    repaint();
    log(QStringLiteral("DeleteFFE(") + QString::number(m_stageIndex) + QStringLiteral(");"));
}
