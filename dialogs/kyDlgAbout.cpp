/*
 * Sets up the about box and runs it modally, with Rejected handed to the prompt service.
 */
#include "kyDlgAbout.h"

#include "common/kyMainServices.h"
#include "common/kyPromptService.h"

kyDlgAbout::kyDlgAbout(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
}

void kyDlgAbout::run()
{
    kyDlgAbout dialog(mainServices().dialogParent());
    prompts().exec(&dialog, QDialog::Rejected);
}
