// Actions of the menus and toolbars whose tools are not part of this build
// yet: each says so (with a project open; without one an action does
// nothing), and the picks in the view are not acted on yet.

#include "kyWinMain.h"

#include "common/kyV3d.h"

void kyWinMain::onActionReportMonitor()
{
    if (currentScene())
        reportNotAvailable(tr("Report monitor results"));
}

void kyWinMain::onActionLoadForces()
{
    if (currentScene())
        reportNotAvailable(tr("Load force results"));
}

void kyWinMain::onActionLoadForcesFromFile()
{
    if (currentScene())
        reportNotAvailable(tr("Change forces in fasteners"));
}

void kyWinMain::onActionLoadForcesForDiam()
{
    if (currentScene())
        reportNotAvailable(tr("Load force by diameters"));
}

void kyWinMain::onActionCalculateForces()
{
    if (currentScene())
        reportNotAvailable(tr("Calculate forces"));
}

void kyWinMain::onActionCalculateForcesInNodes()
{
    if (currentScene())
        reportNotAvailable(tr("Calculate forces in nodes"));
}

void kyWinMain::onActionCalculatePressure()
{
    if (currentScene())
        reportNotAvailable(tr("Calculate pressure"));
}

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

void kyWinMain::onActionExportBinModel()
{
    if (currentScene())
        reportNotAvailable(tr("Export model for cluster version"));
}

void kyWinMain::onActionTranslateGaps()
{
    if (currentScene())
        reportNotAvailable(tr("Export Init gaps for cluster version"));
}

void kyWinMain::onActionReadTangGap()
{
    if (currentScene())
        reportNotAvailable(tr("Load tangential gap in holes"));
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

void kyWinMain::onActionLoadGapFromBin()
{
    if (currentScene())
        reportNotAvailable(tr("Load Init gap from bin file"));
}

void kyWinMain::onActionLoadStatisticFromBin()
{
    if (currentScene())
        reportNotAvailable(tr("Load statistics"));
}

void kyWinMain::onActionSaveGapToBin()
{
    if (currentScene())
        reportNotAvailable(tr("Save Init gap to bin file"));
}

void kyWinMain::onActionLoadGapFromTxt()
{
    if (currentScene())
        reportNotAvailable(tr("Load Init gap from txt file"));
}

void kyWinMain::onActionSaveInitGapToFile()
{
    if (currentScene())
        reportNotAvailable(tr("Save Init gap to txt file"));
}

void kyWinMain::onActionSaveCurrentGapToFile()
{
    if (currentScene())
        reportNotAvailable(tr("Save current gap to txt file"));
}

