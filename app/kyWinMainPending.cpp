// Actions of the menus and toolbars whose tools are not part of this build
// yet: each says so (with a project open; without one an action does
// nothing), and the picks in the view are not acted on yet.

#include "kyWinMain.h"

#include "common/kyV3d.h"

void kyWinMain::onActionExportNet()
{
    if (currentScene())
        reportNotAvailable(tr("Export net"));
}

void kyWinMain::onActionExportContact()
{
    if (currentScene())
        reportNotAvailable(tr("Export contact zone"));
}

void kyWinMain::onActionLoadPoints()
{
    if (currentScene())
        reportNotAvailable(tr("Load points"));
}

void kyWinMain::onActionLoadGrid()
{
    if (currentScene())
        reportNotAvailable(tr("Load coordinate grid"));
}

void kyWinMain::onActionExportHoleInd()
{
    if (currentScene())
        reportNotAvailable(tr("Export node indices for holes"));
}

void kyWinMain::onActionContactBDF()
{
    if (currentScene())
        reportNotAvailable(tr("Add contact MPC to bdf file"));
}

void kyWinMain::onActionContactForces()
{
    if (currentScene())
        reportNotAvailable(tr("Add contact forces to bdf file"));
}

void kyWinMain::onActionGravityLoad()
{
    if (currentScene())
        reportNotAvailable(tr("Load gravity"));
}

