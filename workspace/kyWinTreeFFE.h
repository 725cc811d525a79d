#pragma once
// The fastener tree of the workspace panel: the fasteners of the current
// stage by library prototype, and the display switches of the hole
// fixtures. It remembers the button of the last mouse press, so that the
// click handler tells a left click from a right click; a right click on an
// item is reported as a click too (the item view reports left clicks only).

#include "kyWinTree.h"

#include <QPersistentModelIndex>

class kyWinTreeFFE : public kyWinTree
{
public:
    kyWinTreeFFE() = default;

    // The button of the last press (a Qt::MouseButton value).
    int lastButton = Qt::NoButton;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPersistentModelIndex m_rightPressed;
};
