/*
 * Gives the edit commands their shared helpers, thin calls to the main-window services, which are
 * looked up on every call so that no pointer is held between calls.
 */
#include "kyUndoCommand.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"

kyUndoCommand::kyUndoCommand(const QString& text)
{
    setText(text);
}

kyNetScene* kyUndoCommand::scene()
{
    return mainServices().currentScene();
}

// Each bit is tested by itself: StageTree | FastenerTree is 3 and rebuilds those two trees only.
void kyUndoCommand::rebuildTrees(int trees)
{
    kyMainServices& services = mainServices();
    if (trees & StageTree)
        services.rebuildStageTree();
    if (trees & HoleTree)
        services.rebuildHoleTree();
    if (trees & FastenerTree)
        services.rebuildFastenerTree();
    if (trees & ProbeTree)
        services.rebuildProbeTree();
}

void kyUndoCommand::markOutdated(kyNetScene* scene, bool red)
{
    // scene() may return null, so markOutdated(scene()) does nothing while no project is open.
    if (scene)
        scene->setCalcOutdated(true, red);
}

void kyUndoCommand::repaint()
{
    mainServices().forceRepaint();
}

void kyUndoCommand::updateView()
{
    mainServices().updateView();
}

void kyUndoCommand::log(const QString& statement)
{
    mainServices().appendScriptStatement(statement);
}
