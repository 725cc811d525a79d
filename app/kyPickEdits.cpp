/*
 * Wraps each edit of holes, fixtures, clamps and probes in an undo command and hands it to push,
 * the one function here that touches the undo stack. The exec functions do the asking: they build
 * a dialog on the main window, run it modally through prompts() and pass the answer back. They
 * push nothing themselves, so a caller follows an accepted dialog with the matching edit call. The
 * edit dialogs share editResult, which turns their codes into Cancel, Remove, Ok or Clear, while
 * the library choice and the default fasteners return plain integers with meanings of their own.
 */
#include "kyPickEdits.h"

#include "kyWinMain.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "commands/kyCommandAddClampProbe.h"
#include "commands/kyCommandAddFFE.h"
#include "commands/kyCommandAddFFEToSelected.h"
#include "commands/kyCommandClearHolesSet.h"
#include "commands/kyCommandDelFixture.h"
#include "commands/kyCommandDelFixtureSet.h"
#include "commands/kyCommandDelHolesSet.h"
#include "commands/kyCommandModFixture.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "commands/kyCommandSelectSet.h"
#include "common/kyPromptService.h"
#include "dialogs/kyWinDialogClampUpdate.h"
#include "dialogs/kyWinDialogFFEUpdate.h"
#include "dialogs/kyWinDialogFixtureSelect.h"
#include "dialogs/kyWinDialogHoleUpdate.h"
#include "dialogs/kyWinDialogProbeUpdate.h"
#include "assembly/kyNetScene.h"
#include "scripting/kyScriptEdits.h"

#include <QUndoStack>

#include <memory>

kyPickEdits::kyPickEdits(kyWinMain* window)
    : window(window)
{
}

// Takes ownership of the command in both branches. QUndoStack::push runs the command's redo at
// once, so the edit is done when this returns, and the stack may already have deleted the command
// by merging it: don't use the pointer afterwards. Without a stack the command is deleted unrun
// and the edit does not happen.
void kyPickEdits::push(QUndoCommand* command)
{
    if (window->undoStack)
        window->undoStack->push(command);
    else
        delete command;
}

// A selection change goes on the same stack as the edits, so undo steps through selections and
// edits in the order they were made.
void kyPickEdits::selectSet(const QVector<int>& indices, int selectionMode, bool select)
{
    push(new kyCommandSelectSet(indices, selectionMode, select));
}

void kyPickEdits::addFixtureToSelected(const kyThroughConnectionTerm* prototype)
{
    push(new kyCommandAddFFEToSelected(prototype));
}

void kyPickEdits::addFixture(const kyThroughConnectionTerm& term, int hole, int libraryIndex)
{
    push(new kyCommandAddFFE(term, hole, libraryIndex));
}

void kyPickEdits::modifyFixture(int position, const kyThroughConnectionTerm& edited)
{
    push(new kyCommandModFixture(position, edited));
}

void kyPickEdits::deleteFixture(const kyThroughConnectionTerm& term)
{
    push(new kyCommandDelFixture(&term));
}

// The kind and the dynamic type of the edited term must agree. The pointer form of dynamic_cast
// gives null on a mismatch, so ClampSet with a kyHoleTerm, for example, pushes nothing and leaves
// no undo step. The cast also hands the command the concrete type instead of the base class.
void kyPickEdits::modifyFixtureSet(SetKind kind, const QVector<int>& indices, int mask,
                                   const kyThroughConnectionTerm& edited)
{
    switch (kind) {
    case HoleSet:
        if (const auto* hole = dynamic_cast<const kyHoleTerm*>(&edited))
            push(new kyCommandModiFixtureSet(indices, mask, *hole));
        break;
    case ClampSet:
        if (const auto* clamp = dynamic_cast<const kyClampTerm*>(&edited))
            push(new kyCommandModiFixtureSet(indices, mask, *clamp));
        break;
    case FixtureSet:
        if (const auto* fixture = dynamic_cast<const kyFixtureTerm*>(&edited))
            push(new kyCommandModiFixtureSet(indices, mask, *fixture));
        break;
    }
}

void kyPickEdits::clearHolesSet(const QVector<int>& holes)
{
    push(new kyCommandClearHolesSet(holes));
}

void kyPickEdits::deleteHolesSet(const QVector<int>& holes)
{
    push(new kyCommandDelHolesSet(holes));
}

void kyPickEdits::deleteFixtureSet(const QVector<int>& positions)
{
    push(new kyCommandDelFixtureSet(positions));
}

void kyPickEdits::addClampProbe(int kind, int net, int node, const kyV3d& normal)
{
    push(new kyCommandAddClampProbe(kind, net, node, normal));
}

int kyPickEdits::execHoleEdit(kyHoleTerm& hole, int& mask)
{
    kyWinDialogHoleUpdate dialog(&hole, window);
    const int result = prompts().exec(&dialog, kyFixtureEditDialog::Closed);
    // The mask is taken from the dialog's own code, before editResult translates it: Remove,
    // ClearHoles and a closed dialog all give 0, so no stale field bits reach the caller.
    mask = result == kyFixtureEditDialog::Apply ? dialog.fieldMaskChanged : 0;
    return editResult(result);
}

// Rivets, fasteners and drills share one dialog. For a hole, or a type not listed, the result is
// null, which execTermEdit answers with Cancel; single holes go through execHoleEdit instead. The
// dialog keeps working on the caller's term, which must outlive it.
std::unique_ptr<kyFixtureEditDialog> kyPickEdits::termEditDialog(kyThroughConnectionTerm& term) const
{
    switch (term.type) {
    case kyTERM_RIVET:
    case kyTERM_FASTENER:
    case kyTERM_DRILL: return std::make_unique<kyWinDialogFFEUpdate>(&term, window);
    case kyTERM_CLAMP: return std::make_unique<kyWinDialogClampUpdate>(&term, window);
    case kyTERM_PROBE: return std::make_unique<kyWinDialogProbeUpdate>(&term, window);
    default: return nullptr;
    }
}

int kyPickEdits::execTermEdit(kyThroughConnectionTerm& term, kyThroughConnectionTerm* installed)
{
    const std::unique_ptr<kyFixtureEditDialog> dialog = termEditDialog(term);
    if (!dialog)
        return Cancel;
    // Set before exec, which returns only when the dialog is finished.
    dialog->setShownItem(installed);
    return editResult(prompts().exec(dialog.get(), kyFixtureEditDialog::Closed));
}

// The kind alone picks the dialog for the whole list; the types of the terms are not compared with
// it here. Unlike termEditDialog, this one also serves holes.
std::unique_ptr<kyFixtureEditDialog> kyPickEdits::groupEditDialog(const QVector<kyThroughConnectionTerm*>& terms,
                                                                  int kind) const
{
    switch (kind) {
    case kyTERM_RIVET:
    case kyTERM_FASTENER:
    case kyTERM_DRILL: return std::make_unique<kyWinDialogFFEUpdate>(terms, window);
    case kyTERM_CLAMP: return std::make_unique<kyWinDialogClampUpdate>(terms, window);
    case kyTERM_PROBE: return std::make_unique<kyWinDialogProbeUpdate>(terms, window);
    case kyTERM_HOLE: return std::make_unique<kyWinDialogHoleUpdate>(terms, window);
    default: return nullptr;
    }
}

// The term's kind is saved first because the assignment can overwrite it. Example: edited is a
// drill and the template a rivet; without KindBit in the mask, edited takes the rivet's settings
// but stays a drill. With no template, only the mask is handed back.
void kyPickEdits::takeGroupEdit(const kyFixtureEditDialog& dialog, kyThroughConnectionTerm& edited, int& mask)
{
    mask = dialog.fieldMaskChanged;
    if (const kyThroughConnectionTerm* chosen = dialog.groupTemplate()) {
        // The template's kind counts only with the kind bit.
        const int kind = edited.type;
        kyScriptEdits::assignTerm(edited, *chosen);
        if (!(mask & kyFixtureEditDialog::KindBit))
            edited.type = kind;
    }
}

int kyPickEdits::execGroupEdit(const QVector<kyThroughConnectionTerm*>& terms, kyThroughConnectionTerm& edited,
                               int& mask)
{
    // Cleared up front, so every way out except Ok leaves the mask at 0 and edited untouched by
    // takeGroupEdit.
    mask = 0;
    if (terms.isEmpty())
        return Cancel;
    // Each group dialog keeps its own template of the chosen settings; the
    // caller's copy takes its values (the mask says which count).
    const std::unique_ptr<kyFixtureEditDialog> dialog = groupEditDialog(terms, edited.type);
    if (!dialog)
        return Cancel;
    const int result = editResult(prompts().exec(dialog.get(), kyFixtureEditDialog::Closed));
    if (result == Ok)
        takeGroupEdit(*dialog, edited, mask);
    return result;
}

// Returns 1 for a choice and 0 otherwise, not a Result: 1 here would read as Remove. The index is
// preset to -1, so it holds that value on both early returns.
int kyPickEdits::execFixtureSelect(float size, int kind, int& libraryIndex)
{
    libraryIndex = -1;
    kyNetScene* scene = window->currentScene();
    if (!scene)
        return 0;
    kyWinDialogFixtureSelect dialog(size, &scene->fixtureLibrary, kind, window);
    if (prompts().exec(&dialog, kyWinDialogFixtureSelect::Closed) != kyWinDialogFixtureSelect::Chosen)
        return 0;
    libraryIndex = dialog.selectedIndex;
    return 1;
}

// Here 0 means accepted, the reverse of execFixtureSelect. The 1 returned without a scene or an
// installed dialog therefore reads as not accepted.
int kyPickEdits::execDefaultFasteners()
{
    kyNetScene* scene = window->currentScene();
    // The window installs the dialog at its set-up; without a scene there
    // is nothing to choose for.
    if (scene && kyNetScene::hasDefaultFastenerDialog())
        return kyNetScene::runDefaultFastenerDialog(scene);
    return 1;
}

// Any code not listed, Closed included, counts as Cancel, so an unexpected answer changes nothing.
int kyPickEdits::editResult(int dialogResult)
{
    switch (dialogResult) {
    case kyFixtureEditDialog::Remove: return Remove;
    case kyFixtureEditDialog::Apply: return Ok;
    case kyFixtureEditDialog::ClearHoles: return Clear;
    default: return Cancel;
    }
}

void kyPickEdits::information(const QString& title, const QString& text)
{
    prompts().information(window, title, text);
}
