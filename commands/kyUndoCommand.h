#pragma once
// Base of the undoable edit commands. A command keeps what it needs as
// values of its own (indices, flags, copies of terms) and fetches the scene
// afresh in every redo and undo through the main-window services: a command
// never holds the scene, the window or a workspace tree. It changes the scene
// through the scene's operations, brings the workspace trees up to date and
// appends the script statement of what it did to the script log, so that
// the log replays the user's edits.

#include <QString>
#include <QUndoCommand>

class kyNetScene;

class kyUndoCommand : public QUndoCommand
{
public:
    // The workspace trees a change touches.
    enum Tree { StageTree = 1, FastenerTree = 2, ProbeTree = 4, HoleTree = 8 };

protected:
    explicit kyUndoCommand(const QString& text);

    // The scene of the open project, null while none is open.
    static kyNetScene* scene();
    // Rebuilds the trees of the mask, in the order stage, hole, fastener,
    // probe.
    static void rebuildTrees(int trees);
    // Marks the calculation outdated (the indicator green, or red).
    static void markOutdated(kyNetScene* scene, bool red = false);
    // Repaints the main window at once.
    static void repaint();
    // Redraws the 3-D view.
    static void updateView();
    // Appends a statement to the script log (nothing while none is started).
    static void log(const QString& statement);
};
