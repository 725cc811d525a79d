// The main window's part of the arrangement tools.

#include "kyWinMain.h"

#include "arrangement/kyArrangeInstaller.h"
#include "commands/kyCommandReplaceHoleFixtures.h"

#include "common/kyPromptService.h"

#include <QDialog>
#include <QUndoStack>

void kyWinMain::pushArrangeReplace(kyNetScene& scene, const QVector<int>& emptied, const QVector<int>& installed)
{
    kyWinMain* window = getWinMain();
    if (window && window->undoStack)
        window->undoStack->push(new kyCommandReplaceHoleFixtures(emptied, installed));
    else
        kyArrangeInstaller::replaceDirectly(scene, emptied, installed);
}

void kyWinMain::runArrangeDialog(QDialog* dialog)
{
    prompts().exec(dialog, QDialog::Rejected);
    delete dialog;
    updateView();
    forceRepaint(this);
}
