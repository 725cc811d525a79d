#pragma once
// The initial-gap tree of the workspace panel: per stencil its master and
// slave points. A right-button press on a master point drags it; dropped on
// another master point of the same stencil it moves there, in the tree and
// in the stencil's master list. Only the drag this tree is running is
// accepted: data dropped from elsewhere (another widget, another program)
// names positions that mean nothing here. Ctrl+V pastes a column of names or values
// from the clipboard into the rows from the selected one down. The tree
// takes every key, so the keyboard does not move the selection.

#include "kyWinTree.h"

#include <functional>

class QDrag;

class kyWinTreeInitGap : public kyWinTree
{
public:
    // The drag's data type.
    static const char* const mimeType;

    kyWinTreeInitGap() = default;

    // The master point whose row holds the viewport position: stencil and
    // point position in the stencil's master list; false (-1, -1) when none.
    bool masterPointAt(const QPoint& position, int& stencil, int& point) const;

    // Runs the drag of a master point until it is dropped or cancelled: by
    // default QDrag::exec with the copy action. Tests deliver the drag's
    // events here themselves.
    std::function<void(QDrag*)> dragRunner;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The drop carries the data of the drag this tree is running.
    bool isOwnDrag(const QDropEvent* event) const;
    void paste();

    QDrag* m_drag = nullptr; // while this tree's drag runs
};
