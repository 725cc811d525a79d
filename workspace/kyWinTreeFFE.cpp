/*
 * Turns a right press and release on one index into an itemClicked signal, and notes the pressed
 * button before the base class handles the press.
 */
#include "kyWinTreeFFE.h"

#include <QMouseEvent>

void kyWinTreeFFE::mousePressEvent(QMouseEvent* event)
{
    lastButton = event->button();
    // A persistent index follows its row through insertions and becomes invalid if the row is
    // removed.
    m_rightPressed = event->button() == Qt::RightButton ? QPersistentModelIndex(indexAt(event->pos()))
                                                        : QPersistentModelIndex();
    kyWinTree::mousePressEvent(event);
}

void kyWinTreeFFE::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const bool rightClick = event->button() == Qt::RightButton && index.isValid() && index == m_rightPressed;
    m_rightPressed = QPersistentModelIndex();
    kyWinTree::mouseReleaseEvent(event);
    if (rightClick)
        if (QTreeWidgetItem* item = itemFromIndex(index))
            emit itemClicked(item, index.column());
}
