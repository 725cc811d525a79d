// The main window's part of the arrangement tools.

#include "kyWinMain.h"

#include "arrangement/kyArrangeInstaller.h"
#include "assembly/kyNetScene.h"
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
    runTrials([dialog] { prompts().exec(dialog, QDialog::Rejected); });
    delete dialog;
    updateView();
    forceRepaint(this);
}

void kyWinMain::runTrials(const std::function<void()>& action)
{
    kyNetScene* scene = currentScene();
    if (!scene || m_trialDepth > 0 || !undoStack) {
        action();
        return;
    }
    const bool wasCurrent = scene->resultsCurrent();
    const int index = undoStack->index();
    const int count = undoStack->count();
    ++m_trialDepth;
    action();
    --m_trialDepth;
    if (currentScene() != scene)
        return;
    const bool changed = undoStack->index() != index || undoStack->count() != count;
    if (wasCurrent && !changed && scene->resultsCurrent()) {
        // Nothing was solved or changed (a dialog closed without a run).
        setCalcState(0);
        return;
    }
    if (wasCurrent || changed) {
        onActionCalculate();
        return;
    }
    // Outdated before and the fixtures as they were: still outdated (the
    // nodes may hold a trial's results), and the picture stays.
    scene->setCalcOutdated(true);
}
