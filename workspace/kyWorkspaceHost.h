#pragma once
// What the workspace panel asks of the window it is docked in, beyond the
// main-window services: the edit of a hole or term picked in a tree, the
// force histogram of a hole, the status bar's range editors and the gap
// legend, and the news that the current
// stage changed. The main window implements it; a panel without a host (a
// test, a panel on its own) leaves these steps out.

#include <QColor>

class QWidget;

class kyWorkspaceHost
{
public:
    virtual ~kyWorkspaceHost() = default;

    // The edit of a pick identifier (below 10000 a hole, else 10000 plus a
    // current-stage position) as a click in the single selection mode.
    virtual void editTermByTreeIndex(int id) = 0;
    // The histogram of the forces recorded for a hole.
    virtual void showHoleForceHistogram(int hole, int fastener, const QColor& colour) = 0;
    // The range editors from the displayed field's global or local range.
    virtual void setRangeEditorsFromGlobalScale() = 0;
    virtual void setRangeEditorsFromLocalScale() = 0;
    // Shows or hides the gap legend.
    virtual void onGapScaleVis(bool visible) = 0;
    // The current stage changed, or the stage that was current went away:
    // edits recorded for the stage before no longer apply.
    virtual void currentStageChanged() = 0;
};
