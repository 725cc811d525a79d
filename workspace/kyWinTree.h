#pragma once
// Base of the workspace trees: two columns "Name" and "Value" of fixed width
// on a white background, and no context menu on a right click. The panel
// makes one tree of each subclass; what a tree shows is filled in by the
// panel's rebuilders.

#include <QTreeWidget>

class QContextMenuEvent;

class kyWinTree : public QTreeWidget
{
    Q_OBJECT
public:
    kyWinTree();
    ~kyWinTree() override;

    // Deletes every item (children with their parents) and clears the tree.
    void deleteAllItems();

protected:
    // Right clicks open no menu over the tree.
    void contextMenuEvent(QContextMenuEvent* event) override;
};
