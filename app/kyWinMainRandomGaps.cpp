// The main window's random gap generator.

#include "kyWinMain.h"

#include "common/kyPromptService.h"
#include "dialogs/kyWinDialogGenerateGap.h"

void kyWinMain::onActionTestFastenersGap()
{
    {
        kyWinDialogGenerateGap dialog(this);
        prompts().exec(&dialog, QDialog::Rejected);
    }
    forceRepaint(this);
}
