/*
 * Gives the workspace trees their shared columns and colours, and ends context-menu events at the
 * tree.
 */
#include "kyWinTree.h"

#include <QContextMenuEvent>
#include <QPalette>

kyWinTree::kyWinTree()
    : QTreeWidget(nullptr)
{
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    setColumnCount(2);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setColumnWidth(0, 200);
    setColumnWidth(1, 100);
    // Base is set in each colour group, so the background stays white while the tree is inactive
    // or disabled.
    QPalette palette(Qt::white);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::white);
    setPalette(palette);
}

kyWinTree::~kyWinTree()
{
    deleteAllItems();
}

void kyWinTree::deleteAllItems()
{
    // The items are owned by the tree: clearing deletes each with its
    // children.
    clear();
}

void kyWinTree::contextMenuEvent(QContextMenuEvent* event)
{
    // An ignored event would travel on to the parent widget.
    event->accept();
}
