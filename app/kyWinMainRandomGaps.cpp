// The main window's random gap generator.

#include "kyWinMain.h"

#include "common/kyPromptService.h"
#include "dialogs/kyWinDialogGenerateGap.h"

void kyWinMain::onActionTestFastenersGap()
{
    {
        // Its verifications solve over gap clouds.
        kyWinDialogGenerateGap dialog(this);
        runTrials([&dialog] { prompts().exec(&dialog, QDialog::Rejected); });
    }
    forceRepaint(this);
}
