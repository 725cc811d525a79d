/*
 * Reorders a stencil's master points by a right-button drag and pastes clipboard lines into the
 * rows. The press packs the stencil and point positions into the drag's data, and the drop reads
 * them back, finds the target row and moves the tree item and the list entry together. Both ends
 * find rows by comparing item rectangles, which relies on top-level item i standing for stencil i
 * and on its first child holding the master points in list order.
 */
#include "kyWinTreeInitGap.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "gaps/kyStencil.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>

const char* const kyWinTreeInitGap::mimeType = "application/x-initgap";

bool kyWinTreeInitGap::masterPointAt(const QPoint& position, int& stencil, int& point) const
{
    stencil = point = -1;
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return false;
    // Both loops stop at the shorter of the scene's list and the tree's rows, so a tree that lags
    // behind the scene leads to no position outside either.
    for (int i = 0; i < scene->stencils.size() && i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* masters = topLevelItem(i)->child(0);
        if (!masters)
            continue;
        const int count = std::min(int(scene->stencils[i]->masterIndices.size()), masters->childCount());
        for (int j = 0; j < count; ++j) {
            // The rectangle spans all columns, so a press on the value counts too. Rows under a
            // collapsed parent have no valid rectangle.
            const QRect rect = visualItemRect(masters->child(j));
            // The rectangle's border counts as inside.
            if (rect.isValid() && rect.contains(position)) {
                stencil = i;
                point = j;
                return true;
            }
        }
    }
    return false;
}

void kyWinTreeInitGap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        int stencil = -1, point = -1;
        if (masterPointAt(event->pos(), stencil, point)) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // dropEvent must read these two values in the same order and with the same width.
            out << qint32(stencil) << qint32(point);
            auto* data = new QMimeData;
            data->setData(QString::fromLatin1(mimeType), bytes);
            auto* drag = new QDrag(this);
            drag->setMimeData(data);
            // Set before the drag runs, because its enter, move and drop events arrive during that
            // call and isOwnDrag compares them with this pointer. Reset afterwards, so that no
            // later drop matches.
            m_drag = drag;
            // Returns when the drag is over.
            if (dragRunner)
                dragRunner(drag);
            else
                drag->exec(Qt::CopyAction);
            m_drag = nullptr;
            // Deletion waits for the event loop, as the drag object may still be in use on return.
            drag->deleteLater();
        }
    }
    kyWinTree::mousePressEvent(event);
}

bool kyWinTreeInitGap::isOwnDrag(const QDropEvent* event) const
{
    // Drags from another widget or application are refused: the data names
    // positions in this tree only. A drag within the program hands the drop
    // the drag's own data object.
    return m_drag && event->mimeData() && event->mimeData() == m_drag->mimeData()
           && event->mimeData()->hasFormat(QString::fromLatin1(mimeType));
}

void kyWinTreeInitGap::dragEnterEvent(QDragEnterEvent* event)
{
    if (isOwnDrag(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->setAccepted(false);
    }
}

void kyWinTreeInitGap::dragMoveEvent(QDragMoveEvent* event)
{
    if (isOwnDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void kyWinTreeInitGap::dropEvent(QDropEvent* event)
{
    if (!isOwnDrag(event))
        return;
    QDataStream in(event->mimeData()->data(QString::fromLatin1(mimeType)));
    qint32 sourceStencil = -1, sourcePoint = -1;
    in >> sourceStencil >> sourcePoint;
    // Data too short for two integers leaves the stream in an error state, and nothing is moved.
    if (in.status() != QDataStream::Ok)
        return;
    int targetStencil = -1, targetPoint = -1;
    // A drop beside the master points or on another stencil's points ends here without being
    // accepted, so the order stays as it was.
    if (!masterPointAt(event->pos(), targetStencil, targetPoint) || targetStencil != sourceStencil)
        return;
    // The scene is fetched anew and the source position checked again, since events were handled
    // between press and drop.
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || sourceStencil < 0 || sourceStencil >= scene->stencils.size())
        return;
    QVector<int>& masters = scene->stencils[sourceStencil]->masterIndices;
    // The header exists: masterPointAt found the target among this item's children.
    QTreeWidgetItem* header = topLevelItem(sourceStencil)->child(0);
    const int count = std::min(int(masters.size()), header->childCount());
    if (sourcePoint < 0 || sourcePoint >= count || targetPoint < 0 || targetPoint >= count)
        return;
    // Both calls remove first and then insert at the target position, so tree and list stay in
    // step. With A B C D, moving 0 to 2 gives B C A D in both.
    if (sourcePoint != targetPoint) {
        header->insertChild(targetPoint, header->takeChild(sourcePoint));
        masters.move(sourcePoint, targetPoint);
    }
    event->acceptProposedAction();
}

void kyWinTreeInitGap::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (event->matches(QKeySequence::Paste) && mainServices().currentScene())
        paste();
}

void kyWinTreeInitGap::paste()
{
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* first = selected.first();
    QTreeWidgetItem* parent = first->parent();
    // A top-level item has no parent, so pasting onto a stencil's own row does nothing.
    if (!parent)
        return;
    const int start = parent->indexOfChild(first);
    // Line k goes to the sibling k rows below the selected one, and lines past the last sibling
    // are dropped. An empty line still uses up its row: with row 2 selected, the lines "0.5", ""
    // and "0.7" fill the values of rows 2 and 4 and leave row 3 alone.
    for (int k = 0; k < lines.size() && start + k < parent->childCount(); ++k) {
        const QString& line = lines[k];
        if (line.isEmpty())
            continue;
        // A number (in the C form or the locale's) goes to the value
        // column, anything else is a name. A text that either form reads
        // but the value column refuses (as two numbers, or too small) goes
        // there too, to be refused out loud rather than taken as a name.
        float value = 0.0f;
        bool inC = false, inLocale = false;
        line.trimmed().toDouble(&inC);
        QLocale().toDouble(line.trimmed(), &inLocale);
        // Only the verdict matters here: the cell receives the text, and the parsed value is not
        // used.
        const bool number = kyReadTypedNumber(line, &value) || inC || inLocale;
        parent->child(start + k)->setText(number ? 1 : 0, line);
    }
}
