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

#include <QCoreApplication>
#include <QUndoStack>

kyPickEdits::kyPickEdits(kyWinMain* window)
    : window(window)
{
}

void kyPickEdits::notAvailable(const QString& tool)
{
    prompts().information(window, QCoreApplication::translate("kyWinMain", "Not available"),
                          QCoreApplication::translate("kyWinMain", "The tool \"%1\" is not available in this version.")
                              .arg(tool));
}

void kyPickEdits::push(QUndoCommand* command)
{
    if (window->undoStack)
        window->undoStack->push(command);
    else
        delete command;
}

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

int kyPickEdits::execHoleEdit(kyHoleTerm&, int& mask)
{
    mask = 0;
    notAvailable(QCoreApplication::translate("kyWinMain", "Edit a hole"));
    return Cancel;
}

int kyPickEdits::execTermEdit(kyThroughConnectionTerm&)
{
    notAvailable(QCoreApplication::translate("kyWinMain", "Edit a fixture"));
    return Cancel;
}

int kyPickEdits::execGroupEdit(const QVector<kyThroughConnectionTerm*>&, kyThroughConnectionTerm&, int& mask)
{
    mask = 0;
    notAvailable(QCoreApplication::translate("kyWinMain", "Edit a group"));
    return Cancel;
}

int kyPickEdits::execFixtureSelect(float, int, int& libraryIndex)
{
    libraryIndex = -1;
    notAvailable(QCoreApplication::translate("kyWinMain", "Fixture choice"));
    return 0;
}

int kyPickEdits::execDefaultFasteners()
{
    notAvailable(QCoreApplication::translate("kyWinMain", "Default fasteners"));
    return 1;
}

void kyPickEdits::information(const QString& title, const QString& text)
{
    prompts().information(window, title, text);
}
