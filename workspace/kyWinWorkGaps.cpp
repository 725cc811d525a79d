// The initial-gap tree (the stencils' master and slave points, edited in
// place) and the best-fit tree (the best-fit points and the extra nodes
// whose gap may be edited) of the workspace panel. Both write straight into
// the scene's data; neither pushes an undo command.

#include "kyWinWork.h"

#include "kyTreeItemRoles.h"
#include "kyWinTreeBestFit.h"
#include "kyWinTreeInitGap.h"

#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "gaps/kyStencil.h"
#include "view3d/kyGlSphere.h"

#include <QTreeWidgetItem>

#include <cmath>

namespace {

// A value as the trees show it: in the user's locale's form, which the
// cells read back.
QString g6(float v)
{
    return kyShownNumber(double(v));
}

// A single-precision number as the user types it (the C form or the
// locale's), or false.
bool parseFloat(const QString& text, float& value)
{
    return kyReadTypedNumber(text, &value);
}

// The box of an edit that is no number (titled by the tree): the cell shows
// its value again.
void refuseNumber(const QString& tree, const QString& what, const QString& text, const QString& kept)
{
    // parseFloat has told the caller only that the text failed, so the text is read a second time
    // to get the reason into why; the number itself is thrown away.
    float unused = 0.0f;
    QString why;
    kyReadTypedNumber(text, &unused, &why);
    // The three-argument arg() fills its places in one pass, so a %2 or %3 inside a point name
    // that came in through what stays as it was typed.
    prompts().warning(mainServices().dialogParent(), tree,
                      QStringLiteral("%1; the %2 stays %3.").arg(why, what, kept));
}

// Builds one point row whose columns 0 to 4 are name, gap, X, Y and Z, the numbering
// editStencilPoint switches on. The item has no parent yet; the caller hangs it under its header.
QTreeWidgetItem* pointItem(const kyStgPoint& point, int kind, int index)
{
    auto* item =
        new QTreeWidgetItem(QStringList{point.name, g6(point.value), g6(point.x), g6(point.y), g6(point.z)});
    setTreeItemRoles(item, kind, index);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    return item;
}

// Slave point k of a stencil: the record its slave list names.
kyStgPoint slavePoint(const kyStencil& stencil, int k)
{
    // The slave list counts records from 1 and pointAt from 0, so an entry of 5 reads record 4. An
    // index k past the list would give entry 0 and so record -1, which is why the callers compare
    // k with the list's size first.
    return stencil.pointAt(stencil.slaveIndices.value(k) - 1);
}

// A marker sphere of 16 segments at a model point, added to the list.
void addMarker(QList<kyGlGeo*>& list, float x, float y, float z, float radius, const QColor& colour)
{
    auto* sphere = new kyGlSphere;
    sphere->build(radius, 16);
    sphere->setColor(colour);
    // The axes are shifted round by one place for the view: the model point (1, 2, 3) is placed at
    // (2, 3, 1). Callers pass plain model coordinates.
    sphere->setTranslation(kyV3d(y, z, x));
    list.append(sphere);
}

QString position(const kyV3d& p)
{
    return kyShownTriple(double(p.x), double(p.y), double(p.z), 6, 3);
}

// Adds the row to its parent at once, so the order of calls is the order on screen. With the
// default kind and index the row is plain text to the click and change handlers, which act on
// specially tagged rows.
QTreeWidgetItem* bestFitRow(QTreeWidgetItem* parent, const QString& name, const QString& value,
                            Qt::ItemFlags flags, int kind = kyITEM_ROW, int index = -1)
{
    auto* item = new QTreeWidgetItem(QStringList{name, value});
    setTreeItemRoles(item, kind, index);
    item->setFlags(flags);
    parent->addChild(item);
    return item;
}

} // namespace

// Rebuilds the tree from the scene's stencils. Stencil i becomes top-level item i and point k of a
// list becomes child k of its header; the handlers below find their data by these positions, so
// the orders must stay equal.
void kyWinWork::rebuildInitGapTree()
{
    // While this flag is up, onItemChangedInitGap ignores changes, so filling the tree isn't taken
    // for typing. Every way out has to lower it, or later edits would be dropped.
    rebuilding = true;
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        rebuilding = false;
        return;
    }
    m_initGap->setUpdatesEnabled(false);
    m_initGap->deleteAllItems();
    // No row made below has the drag flag, so this mode moves none of them. Rows that could be
    // dragged would break the lookup by position.
    m_initGap->setDragDropMode(QAbstractItemView::InternalMove);
    m_initGap->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_initGap->setColumnCount(5);
    m_initGap->setHeaderLabels(
        {QStringLiteral("Stg point name"), QStringLiteral("Init gap"), QStringLiteral("X"), QStringLiteral("Y"),
         QStringLiteral("Z")});
    const int widths[] = {200, 70, 50, 50, 50};
    for (int c = 0; c < 5; ++c)
        m_initGap->setColumnWidth(c, widths[c]);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < scene->stencils.size(); ++i) {
        const kyStencil& stencil = *scene->stencils[i];
        auto* top = new QTreeWidgetItem(
            QStringList(scene->getPartName(stencil.part1) + QStringLiteral(" and ") + scene->getPartName(stencil.part2)));
        setTreeItemRoles(top, kyITEM_STENCIL, i);
        top->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        top->setCheckState(0, scene->stencilFlags.value(i) ? Qt::Checked : Qt::Unchecked);
        // The two headers show no check box.
        auto* masters = new QTreeWidgetItem(QStringList(QStringLiteral("Master points")));
        setTreeItemRoles(masters, kyITEM_MASTER_POINTS, i);
        // The flag alone draws no box; Qt shows one once a check state is set, and none is set for
        // these headers.
        masters->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        for (int k = 0; k < stencil.masterIndices.size(); ++k)
            masters->addChild(pointItem(stencil.masterPoint(k), kyITEM_MASTER_POINT, k));
        auto* slaves = new QTreeWidgetItem(QStringList(QStringLiteral("Slave points")));
        setTreeItemRoles(slaves, kyITEM_SLAVE_POINTS, i);
        slaves->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        for (int k = 0; k < stencil.slaveIndices.size(); ++k)
            slaves->addChild(pointItem(slavePoint(stencil, k), kyITEM_SLAVE_POINT, k));
        // Masters go in first, as child 0, because editStencilPoint takes child 1 for the slave
        // header.
        top->addChild(masters);
        top->addChild(slaves);
        items.append(top);
    }
    m_initGap->addTopLevelItems(items);
    m_initGap->setUpdatesEnabled(true);
    rebuilding = false;
}

// Top-level rows are the stencils' show boxes; a change to a row below them is passed to
// editStencilPoint. The view is updated in both cases, even after a refused text.
void kyWinWork::onItemChangedInitGap(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || rebuilding || !item)
        return;
    if (!item->parent()) {
        const int i = m_initGap->indexOfTopLevelItem(item);
        const bool shown = item->checkState(column) == Qt::Checked;
        scene->setStencilShown(i, shown);
        if (!shown)
            scene->clearTestView();
    } else {
        editStencilPoint(*scene, item, column);
    }
    updateView();
}

// Works on a copy of the point: one field is replaced by the cell's content and the whole record
// is written back, so a refused text leaves the stencil untouched.
void kyWinWork::editStencilPoint(kyNetScene& scene, QTreeWidgetItem* item, int column)
{
    QTreeWidgetItem* header = item->parent();
    const int headerKind = treeItemKind(header);
    // For a change to a header row itself, the parent is the stencil row, whose kind matches
    // neither test.
    if ((headerKind != kyITEM_MASTER_POINTS && headerKind != kyITEM_SLAVE_POINTS) || !header->parent())
        return;
    QTreeWidgetItem* top = header->parent();
    const int i = m_initGap->indexOfTopLevelItem(top);
    if (i < 0 || i >= scene.stencils.size())
        return;
    kyStencil& stencil = *scene.stencils[i];
    const bool master = headerKind == kyITEM_MASTER_POINTS;
    const int b = header->indexOfChild(item);
    if (b < 0 || b >= (master ? stencil.masterIndices.size() : stencil.slaveIndices.size()))
        return;
    kyStgPoint point = master ? stencil.masterPoint(b) : slavePoint(stencil, b);
    const QString text = item->text(column);
    float value = 0.0f;
    switch (column) {
    case 0:
        point.name = text;
        break;
    case 1:
    case 2:
    case 3:
    case 4:
        // A text that is no number leaves the point as it was, and the
        // cell shows it so.
        if (!parseFloat(text, value)) {
            const float kept = column == 1 ? point.value : column == 2 ? point.x : column == 3 ? point.y : point.z;
            // setText reports a change of its own, which would come back here as an edit; the flag
            // stops that.
            rebuilding = true;
            item->setText(column, g6(kept));
            rebuilding = false;
            refuseNumber(QStringLiteral("Stencil points"),
                         m_initGap->headerItem()->text(column) + QStringLiteral(" of ") + point.name, text, g6(kept));
            return;
        }
        (column == 1 ? point.value : column == 2 ? point.x : column == 3 ? point.y : point.z) = value;
        break;
    default:
        return;
    }
    if (!master) {
        stencil.setSlavePoint(b, point);
        return;
    }
    stencil.setMasterPoint(b, point);
    if (column != 1)
        return;
    // The slave values follow the master values; the rows show the values
    // the stencil now holds (the stencil keeps its own, unrounded).
    QTreeWidgetItem* slaves = top->child(1);
    // Without the flag, a changed row would return as a slave edit and store the rounded text in
    // the stencil.
    rebuilding = true;
    for (int k = 0; slaves && k < slaves->childCount() && k < stencil.slaveIndices.size(); ++k)
        slaves->child(k)->setText(1, g6(slavePoint(stencil, k).value));
    rebuilding = false;
}

void kyWinWork::onItemClickInitGap(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || !item || column != 0)
        return;
    QTreeWidgetItem* header = item->parent();
    const int headerKind = treeItemKind(header);
    if ((headerKind == kyITEM_MASTER_POINTS || headerKind == kyITEM_SLAVE_POINTS) && header->parent()) {
        const int i = m_initGap->indexOfTopLevelItem(header->parent());
        if (i >= 0 && i < scene->stencils.size()) {
            // Points of a hidden stencil get no marker, and a marker already there stays.
            if (!scene->stencilFlags.value(i))
                return;
            const kyStencil& stencil = *scene->stencils[i];
            const int b = header->indexOfChild(item);
            kyStgPoint point;
            point.x = point.y = point.z = 0.0f;
            if (headerKind == kyITEM_MASTER_POINTS && b < stencil.masterIndices.size())
                point = stencil.masterPoint(b);
            else if (headerKind == kyITEM_SLAVE_POINTS && b < stencil.slaveIndices.size())
                point = slavePoint(stencil, b);
            // Cleared before the new marker is added; the other order could wipe the marker just
            // made.
            scene->clearTestView();
            addMarker(scene->secondDisplayObjects, point.x, point.y, point.z, 1.1f * scene->ballScale,
                      QColor(60, 120, 240));
        }
    }
    updateView();
}

// ---------------------------------------------------------------------------
// Best-fit tree.

void kyWinWork::rebuildBestFitTree()
{
    rebuilding = true;
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        rebuilding = false;
        return;
    }
    // The old items go before the test for best-fit parts, so a scene without such parts ends with
    // an empty tree.
    m_bestFit->deleteAllItems();
    if (scene->bestFitPartIds.isEmpty()) {
        rebuilding = false;
        return;
    }
    const Qt::ItemFlags se = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    auto* show = new QTreeWidgetItem(QStringList(QStringLiteral("Show BestFit points") + QStringLiteral(" for ")
                                                 + scene->getPartName(scene->bestFitPartIds.first())));
    setTreeItemRoles(show, kyITEM_BESTFIT_SHOW);
    show->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    show->setCheckState(0, scene->bestFitPointsShown ? Qt::Checked : Qt::Unchecked);
    // The first bestFitNodeCount entries are the best-fit points and the rest are extra nodes.
    // With a count of 4 and 6 entries, entries 4 and 5 become extra nodes 0 and 1; with a count of
    // 10, the six entries are points and no extra node is listed.
    const int points = std::min(scene->bestFitNodeCount, int(scene->bestFitPoints.size()));
    for (int k = 0; k < points; ++k) {
        const kyBestFitPoint& p = scene->bestFitPoints[k];
        QTreeWidgetItem* item = bestFitRow(show, QStringLiteral("BF point ") + QString::number(k), QString(), se,
                                           kyITEM_BESTFIT_POINT, k);
        bestFitRow(item, QStringLiteral("identifier"), p.name, se);
        bestFitRow(item, QStringLiteral("node ID "), QString::number(p.nodeID), Qt::ItemIsSelectable);
        bestFitRow(item, QStringLiteral("position (x, y, z)"), position(p.position), Qt::ItemIsSelectable);
        bestFitRow(item, QStringLiteral("gap value"), g6(p.gap), Qt::ItemIsSelectable);
    }
    auto* extras = new QTreeWidgetItem(QStringList(QStringLiteral("Modify gap for extra nodes")));
    setTreeItemRoles(extras, kyITEM_BESTFIT_EXTRA);
    for (int k = std::max(points, 0); k < scene->bestFitPoints.size(); ++k) {
        const kyBestFitPoint& p = scene->bestFitPoints[k];
        QTreeWidgetItem* item = bestFitRow(extras, QStringLiteral("Extra node ") + QString::number(k - points),
                                           QString(), se, kyITEM_BESTFIT_POINT, k);
        bestFitRow(item, QStringLiteral("identifier"), QStringLiteral(" index = ") + QString::number(k), se);
        bestFitRow(item, QStringLiteral("node ID "), QString::number(p.nodeID), Qt::ItemIsSelectable);
        bestFitRow(item, QStringLiteral("position (x, y, z)"), position(p.position), Qt::ItemIsSelectable);
        // The one editable row. Its role holds the list index k, not the number shown after "Extra
        // node", so the change handler can store the gap straight into entry k.
        bestFitRow(item, QStringLiteral("gap value"), g6(p.gap), Qt::ItemIsEditable | Qt::ItemIsEnabled,
                   kyITEM_BESTFIT_GAP, k);
    }
    m_bestFit->addTopLevelItems({show, extras});
    // Expanding works only on an item already in a tree, so it follows the adding.
    extras->setExpanded(true);
    rebuilding = false;
}

void kyWinWork::onItemChangedBestFit(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (rebuilding || !scene || !item)
        return;
    const int kind = treeItemKind(item);
    if (kind == kyITEM_BESTFIT_SHOW) {
        scene->bestFitPointsShown = item->checkState(column) == Qt::Checked;
        if (!scene->bestFitPointsShown)
            scene->clearTestView();
    } else if (kind == kyITEM_BESTFIT_GAP) {
        const int k = treeItemIndex(item);
        if (k < 0 || k >= scene->bestFitPoints.size())
            return;
        kyBestFitPoint entry = scene->bestFitPointAt(k);
        float value = 0.0f;
        if (parseFloat(item->text(column), value)) {
            entry.gap = value;
            scene->bestFitPoints[k] = entry;
        } else {
            // The typed text is copied before the cell is reset, because the message still has to
            // explain it.
            const QString typed = item->text(column);
            rebuilding = true;
            item->setText(column, g6(entry.gap));
            rebuilding = false;
            refuseNumber(QStringLiteral("Best-fit points"), QStringLiteral("gap value"), typed, g6(entry.gap));
        }
    }
}

void kyWinWork::onItemClickBestFit(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || !scene->bestFitPointsShown || column != 0)
        return;
    const int kind = treeItemKind(item);
    const int k = treeItemIndex(item);
    if ((kind != kyITEM_BESTFIT_POINT && kind != kyITEM_BESTFIT_GAP) || k < 0 || k >= scene->bestFitPoints.size())
        return;
    // Point rows and editable gap rows both carry the list index, so either can be clicked. The
    // split at bestFitNodeCount is the tree's own; for a testViewSize of 0.5 the radius is 2.0 for
    // a best-fit point and 1.5 for an extra node.
    const kyBestFitPoint p = scene->bestFitPointAt(k);
    scene->clearTestView();
    // Drawn with the next repaint.
    if (k < scene->bestFitNodeCount)
        addMarker(scene->displayObjects, p.position.x, p.position.y, p.position.z, 4.0f * scene->testViewSize,
                  QColor(240, 120, 60));
    else
        addMarker(scene->displayObjects, p.position.x, p.position.y, p.position.z, 3.0f * scene->testViewSize,
                  QColor(60, 120, 240));
}
