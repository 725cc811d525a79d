/*
 * Sets the selection of a group of items and remembers the earlier states, so that undo can give
 * them back. Redo fills m_oldStates, which undo and both log statements read, so undo relies on a
 * redo before it.
 */
#include "kyCommandSelectSet.h"

#include "kyCommandArguments.h"

#include "assembly/kyNetScene.h"
#include "scripting/kyArgumentTexts.h"
#include "scripting/kyScriptEdits.h"
#include "scripting/kyScriptLog.h"

kyCommandSelectSet::kyCommandSelectSet(const QVector<int>& indices, int mode, bool select)
    : kyUndoCommand(select ? QStringLiteral("Select group of fixtures/holes")
                           : QStringLiteral("Unselect group of fixtures/holes"))
    , m_indices(indices)
    , m_mode(mode)
    , m_select(select)
{
}

QString kyCommandSelectSet::statementArguments(const QString& indexTag) const
{
    const QString& sep = argumentSeparator;
    // The second argument tells what the command does, not which way it runs: undoing a selecting
    // command still logs "Select", under the DeselectSet name.
    return quotedSelectionModeName(m_mode) + sep
           + kyScriptLog::quoted(m_select ? QStringLiteral("Select") : QStringLiteral("Deselect")) + sep
           + formatIndexList(sep, m_indices, indexTag, true) + sep
           + formatBoolList(sep, m_oldStates, QStringLiteral("OldSelectedStates"));
}

void kyCommandSelectSet::redo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    m_oldStates = kyScriptEdits::setSelected(*s, m_mode, m_indices, m_select);
    kyScriptEdits::applySelectionMode(*s, m_mode);
    log(QStringLiteral("SelectSet(") + statementArguments(QStringLiteral("SelectedIndicies")) + QStringLiteral(");"));
}

void kyCommandSelectSet::undo()
{
    kyNetScene* s = scene();
    if (!s)
        return;
    // Old states are restored rather than flipped: if 4 and 7 are selected while 7 already was,
    // undo clears 4 and leaves 7 selected.
    kyScriptEdits::restoreSelected(*s, m_mode, m_indices, m_oldStates);
    kyScriptEdits::applySelectionMode(*s, m_mode);
    log(QStringLiteral("DeselectSet(") + statementArguments(QStringLiteral("DeselectedIndicies")) + QStringLiteral(");"));
}
