// The statistical test dialogs of the main window (the random force test and
// the hole shift generator) and the test view's normals.

#include "kyWinMain.h"

#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "dialogs/kyWinDialogPlot.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "common/kyCounted.h"
#include "view3d/kyGlWidget.h"

void kyWinMain::onActionTestFastenersForce()
{
    if (!currentScene())
        return;
    kyWinDialogTestFastenersForce dialog(this);
    dialog.chooseGapFolder = [this] { return chooseGapFolder(); };
    dialog.chooseExcludedPart = [this] { return chooseExcludedPartDlg(); };
    runTrials([&dialog] { prompts().exec(&dialog, QDialog::Rejected); });
    forceRepaint(this);
}

void kyWinMain::onActionGenTangGap()
{
    if (!currentScene())
        return;
    kyWinDialogGenerateHoleShift dialog(this);
    prompts().exec(&dialog, QDialog::Rejected);
    forceRepaint(this);
}

void kyWinMain::onActionPrintPlot()
{
    kyWinDialogPlot dialog(this);
    // The first kind is shown at once, or what it needs.
    dialog.onButtonUpload();
    prompts().exec(&dialog, -1);
}

void kyWinMain::showVerificationPlot()
{
    // The drawing's result is not looked at: a results file that cannot be
    // read leaves the plot empty.
    auto* dialog = new kyWinDialogPlot(this);
    dialog->plotVerifyResults();
    prompts().exec(dialog, QDialog::Accepted);
    delete dialog;
}

void kyWinMain::onResetHoleNormals()
{
    if (kyNetScene* scene = currentScene()) {
        const int reset = scene->resetHoleNormals();
        glWidget->update();
        QString text = tr("Normals of %1 reset from the net").arg(counted(reset, QStringLiteral("hole")));
        if (reset < scene->holes.size())
            text += tr("; %1 off the net's nodes kept theirs")
                        .arg(counted(scene->holes.size() - reset, QStringLiteral("hole")));
        reportDone(text);
    }
}

void kyWinMain::onShowHoleNormals()
{
    if (kyNetScene* scene = currentScene()) {
        scene->showHoleNormals();
        glWidget->update();
    }
}

void kyWinMain::onShowNetNormals()
{
    if (kyNetScene* scene = currentScene()) {
        scene->showNetNormals();
        glWidget->update();
    }
}
