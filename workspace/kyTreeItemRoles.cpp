/*
 * Keeps an item's kind and index as integers in column 0, read back with a fallback for a null
 * item or missing value.
 */
#include "kyTreeItemRoles.h"

#include <QTreeWidgetItem>

int treeItemKind(const QTreeWidgetItem* item)
{
    if (!item)
        return kyITEM_NONE;
    bool ok = false;
    const int kind = item->data(0, kyTreeRole::Kind).toInt(&ok);
    return ok ? kind : kyITEM_NONE;
}

int treeItemIndex(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    // A failed toInt returns 0, itself a valid position, so the flag decides.
    bool ok = false;
    const int index = item->data(0, kyTreeRole::Index).toInt(&ok);
    return ok ? index : -1;
}

void setTreeItemRoles(QTreeWidgetItem* item, int kind, int index)
{
    item->setData(0, kyTreeRole::Kind, kind);
    item->setData(0, kyTreeRole::Index, index);
}
