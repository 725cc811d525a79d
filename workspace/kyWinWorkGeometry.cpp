// The geometry and monitor trees of the workspace panel, and the full
// refresh of the panel after a project is opened.

#include "kyWinWork.h"

#include "common/kyIconTable.h"
#include "kyMonitorComponentTable.h"
#include "kyMonitorTreeChecks.h"
#include "kyTreeItemRoles.h"
#include "kyWinTreeGeometry.h"
#include "kyWinTreeMonitor.h"
#include "kyWorkspaceHost.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyKeywords.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyMonitorPointBase.h"

#include <QIcon>
#include <QTabWidget>
#include <QTreeWidgetItem>

namespace {

constexpr Qt::ItemFlags sce = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
constexpr Qt::ItemFlags se = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

// A check of -1 leaves the item without a box. Qt::Unchecked is 0 and passes the test, so it gives
// an empty box rather than none.
QTreeWidgetItem* newItem(const QString& text, int kind, int index, Qt::ItemFlags flags, int check = -1)
{
    auto* item = new QTreeWidgetItem(QStringList(text));
    setTreeItemRoles(item, kind, index);
    item->setFlags(flags);
    if (check >= 0)
        item->setCheckState(0, Qt::CheckState(check));
    return item;
}

bool isChecked(const QTreeWidgetItem* item)
{
    return item->checkState(0) == Qt::Checked;
}

const QIcon& monitorIcon(int type)
{
    static QIcon grey, magenta;
    QIcon& icon = type == 0 ? grey : magenta;
    if (icon.isNull())
        icon = QIcon(iconPixmap32(type == 0 ? 69 : 70));
    return icon;
}

// Counts the values that have both a number and a component of the type: 9 values with 6
// components give 6 rows. A point that isn't a kyMonitorPointBase gives 0. Filling and updating
// both use this count, so their rows agree.
int monitorValueCount(const kyMonitorPointAbstract& point)
{
    const auto* base = dynamic_cast<const kyMonitorPointBase*>(&point);
    return base ? std::min(int(base->values.size()), monitorComponentCount(point.type)) : 0;
}

float monitorValue(const kyMonitorPointAbstract& point, int i)
{
    const auto* base = dynamic_cast<const kyMonitorPointBase*>(&point);
    return base ? base->values.value(i) : 0.0f;
}

} // namespace

// Refills the trees from the scene. fillGeometryTree expects the flag to be up and leaves it up.
// treesReady is set at the very end, so it stays as it was if there is no scene.
void kyWinWork::rebuildGeometryTree()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        rebuilding = false;
        return;
    }
    rebuildFastenerTree();
    rebuildHoleTree();
    rebuildProbeTree();
    rebuilding = true;
    fillGeometryTree(*scene);
    fillMonitorTree(*scene);
    // This call and the next raise and lower the flag themselves, so it is already down after the
    // first of them; item changes added from here on need their own raising.
    rebuildBestFitTree();
    rebuildStageTree();
    rebuilding = false;
    treesReady = true;
}

void kyWinWork::fillGeometryTree(kyNetScene& scene)
{
    m_geometry->setUpdatesEnabled(false);
    m_geometry->deleteAllItems();
    // Its item has just gone with the rest of the tree. The pointer stays null until the new item
    // is made near the end, because onItemChangedGeometry runs in between.
    m_projectedPoints = nullptr;
    m_geometry->setColumnCount(1);
    m_geometry->setHeaderLabels({QStringLiteral("KYLN Model")});
    const QIcon icon(iconPixmap32(34));
    auto add = [&icon](QTreeWidgetItem* item) {
        item->setIcon(0, icon);
        return item;
    };

    QTreeWidgetItem* parts = add(newItem(QStringLiteral("Parts"), kyITEM_PARTS, -1, se));
    const int partCount = std::min(int(scene.project.partCount), int(kyGlScene::maxParts));
    for (int i = 0; i < partCount; ++i) {
        QTreeWidgetItem* part = add(newItem(scene.getPartName(i), kyITEM_PART, i, sce,
                                            scene.partVisible[i] ? Qt::Checked : Qt::Unchecked));
        // A neighbour row stores the neighbour's part number as its index, not its place in the
        // list; the change handler pairs parts by it. Only the first neighbour of part 0 starts
        // checked.
        const QVector<int> neighbours = scene.neighbourParts(i);
        for (int k = 0; k < neighbours.size(); ++k)
            part->addChild(add(newItem(scene.getPartName(neighbours[k]), kyITEM_NEIGHBOUR, neighbours[k], sce,
                                       i == 0 && k == 0 ? Qt::Checked : Qt::Unchecked)));
        parts->addChild(part);
    }
    m_geometry->addTopLevelItem(parts);
    // Part 0 is coloured against its first neighbour after every rebuild.
    if (QTreeWidgetItem* first = parts->child(0) ? parts->child(0)->child(0) : nullptr) {
        // The check mark was set before the item was in the tree, so no change was reported and
        // the handler is called by hand. It returns at once while the flag is up, hence the
        // lowering; the flag goes up again for the rest of the fill. With part 0 hidden the
        // handler stops before pairing.
        rebuilding = false;
        onItemChangedGeometry(first, 0);
        rebuilding = true;
    }

    QTreeWidgetItem* nets = add(newItem(QStringLiteral("Calculation nets"), kyITEM_NETS, -1, se));
    if (const kyCalcNetSet* set = scene.getCalcNetSet()) {
        const kyCalcNet* base = set->defaultNet();
        nets->addChild(add(newItem(QStringLiteral("Base net ") + QString::number(base ? base->nodes.size() : 0)
                                       + QStringLiteral(" nodes"),
                                   kyITEM_NET, 0, sce, Qt::Unchecked)));
        // Index 0 is the base net, so the others count from 1 while netAt counts from 0: with two
        // nets, items 1 and 2 read netAt(0) and netAt(1). The index is what shownCalcNet receives.
        for (int k = 1; k <= set->netCount(); ++k) {
            const kyCalcNet* net = set->netAt(k - 1);
            nets->addChild(add(newItem(QStringLiteral("Multinet_") + QString::number(k) + QLatin1Char(' ')
                                           + QString::number(net ? net->nodes.size() : 0) + QStringLiteral(" nodes"),
                                       kyITEM_NET, k, sce, Qt::Unchecked)));
        }
    }
    QTreeWidgetItem* rendering = add(newItem(QStringLiteral("Rendering options"), kyITEM_HEADER, -1, se));
    rendering->addChild(add(newItem(QStringLiteral("Lines"), kyITEM_LINES, -1, sce, Qt::Unchecked)));
    rendering->addChild(add(newItem(QStringLiteral("Nodes"), kyITEM_NODES, -1, sce, Qt::Unchecked)));
    QTreeWidgetItem* rose = add(newItem(QStringLiteral("Directional rose"), kyITEM_ROSE, -1, sce, Qt::Checked));
    QTreeWidgetItem* grid = add(newItem(QStringLiteral("Coordinate grid"), kyITEM_GRID, -1, sce, Qt::Unchecked));
    m_projectedPoints =
        add(newItem(QStringLiteral("Projected points"), kyITEM_PROJECTED_POINTS, -1, sce, Qt::Unchecked));
    m_geometry->addTopLevelItems({nets, rendering, rose, grid, m_projectedPoints});
    m_geometry->expandAll();
    m_geometry->setUpdatesEnabled(true);

    // The Monitor tab only for a project with monitor points.
    const int monitorTab = m_tabs->indexOf(m_monitor);
    const bool hasPoints = scene.monitorPoints.count() > 0;
    m_tabs->setTabEnabled(monitorTab, hasPoints);
    if (!hasPoints && m_tabs->currentIndex() == monitorTab)
        m_tabs->setCurrentIndex(0);
}

void kyWinWork::fillMonitorTree(kyNetScene& scene)
{
    // Has to run before the rows are read below. The component items in those rows become children
    // of the type items and so belong to the tree from then on.
    kyMonitorComponentTable::build();
    m_monitor->setUpdatesEnabled(false);
    m_monitor->deleteAllItems();
    QList<QTreeWidgetItem*> tops;
    for (int t = 0; t < kyMonitorComponentTable::typeCount; ++t) {
        QTreeWidgetItem* type = newItem(monitorPointTypeName(t), kyITEM_MONITOR_TYPE, t, sce, Qt::Checked);
        type->setIcon(0, monitorIcon(t));
        m_monitorTypes[t] = type;
        m_monitorNames[t] = newItem(QStringLiteral("Name"), kyITEM_MONITOR_NAME, t, sce, Qt::Checked);
        m_monitorPositions[t] =
            newItem(QStringLiteral("Position"), kyITEM_MONITOR_POSITION, t, sce, t == 0 ? Qt::Unchecked : Qt::Checked);
        type->addChild(m_monitorNames[t]);
        type->addChild(m_monitorPositions[t]);
        QVector<kyMonitorComponentEntry>& row = kyMonitorComponentTable::row(t);
        for (int e = 0; e < row.size(); ++e) {
            setTreeItemRoles(row[e].item, kyITEM_MONITOR_COMPONENT, e);
            // Of all components only the reaction forces of node points.
            if (t == 0 && e >= 6 && e <= 8)
                row[e].item->setCheckState(0, Qt::Checked);
            type->addChild(row[e].item);
        }
        tops.append(type);
    }

    m_monitorPoints = newItem(QStringLiteral("Monitor points"), kyITEM_MONITOR_POINTS, -1,
                              Qt::ItemIsUserCheckable | Qt::ItemIsEnabled, Qt::Checked);
    QList<QTreeWidgetItem*> points;
    points.reserve(scene.monitorPoints.count());
    // Row k has to stay point k: updateMonitorValues and invertMonitorChecks pair tree and scene
    // by position.
    for (int k = 0; k < scene.monitorPoints.count(); ++k) {
        const kyMonitorPointAbstract& point = *scene.monitorPoints.at(k);
        QTreeWidgetItem* item = newItem(point.name, kyITEM_MONITOR_POINT, k,
                                        Qt::ItemIsUserCheckable | Qt::ItemIsEnabled, Qt::Checked);
        item->setIcon(0, monitorIcon(point.type));
        const int count = monitorValueCount(point);
        QList<QTreeWidgetItem*> rows;
        rows.reserve(3 + count);
        auto row = [&rows](const QString& name, const QString& value) {
            auto* r = new QTreeWidgetItem(QStringList{name, value});
            setTreeItemRoles(r, kyITEM_ROW);
            r->setFlags(Qt::ItemIsEnabled);
            rows.append(r);
        };
        auto g = [](float v) { return kyShownNumber(double(v)); };
        // Three fixed rows come before the values. updateMonitorValues writes value i into row 3 +
        // i, value 2 into row 5 for instance, so a row added here shifts that offset.
        row(QStringLiteral("Name"), point.name);
        row(QStringLiteral("Type"), monitorPointTypeName(point.type));
        row(QStringLiteral("Position"), QStringLiteral("( ") + g(point.position.x) + QLatin1Char(' ')
                                            + g(point.position.y) + QLatin1Char(' ') + g(point.position.z)
                                            + QStringLiteral(" )"));
        for (int i = 0; i < count; ++i)
            row(monitorComponentDescription(point.type, i), kyShownNumber(double(monitorValue(point, i)), 'f', 8));
        item->addChildren(rows);
        points.append(item);
    }
    m_monitorPoints->addChildren(points);
    tops.append(m_monitorPoints);
    // The check states are set while the items are outside the tree, when Qt reports no change.
    // onItemChangedMonitor doesn't test the rebuilding flag, so a state set after this line would
    // reach it.
    m_monitor->addTopLevelItems(tops);
    m_monitorPoints->setExpanded(true);
    m_monitor->setUpdatesEnabled(true);

    // The view's labels and the monitor report follow the tree from now on.
    scene.monitorLabelChecks = m_monitorChecks;
    kyNetScene::setMonitorComponentCheck(&isRenderOptionChecked);
}

// Handles the boxes in two steps: first the plain switches, then parts and neighbours. A change
// that gets through both ends in a full refresh: parts recoloured, probe tree rebuilt, result
// displays renewed.
void kyWinWork::onItemChangedGeometry(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (rebuilding || !scene || !item)
        return;
    kyGlWidget* view = scene->view();
    const int kind = treeItemKind(item);
    const int index = treeItemIndex(item);
    const Qt::CheckState state = item->checkState(column);

    // The nets work as radio buttons that can all be off.
    if (kind == kyITEM_NET && column == 0 && item->parent()) {
        QTreeWidgetItem* nets = item->parent();
        // Unchecking a sibling reports a change too. Without the flag, the net that was on would
        // come back here and set shownCalcNet to -1.
        rebuilding = true;
        for (int k = 0; k < nets->childCount(); ++k)
            if (nets->child(k) != item)
                nets->child(k)->setCheckState(0, Qt::Unchecked);
        rebuilding = false;
        scene->shownCalcNet = state == Qt::Checked ? index : -1;
    } else if ((kind == kyITEM_LINES || kind == kyITEM_NODES) && state != Qt::PartiallyChecked) {
        // Lines use the bit of value 2 and nodes that of value 4, so each box leaves the other's
        // bit alone: with flags 6, unchecking the lines leaves 4.
        const int bit = kind == kyITEM_LINES ? 2 : 4;
        const int flags = scene->drawFlags();
        scene->setDrawFlags(state == Qt::Checked ? (flags | bit) : (flags & ~bit));
    } else if (kind == kyITEM_ROSE && state != Qt::PartiallyChecked) {
        if (view)
            view->gizmoShown = view->gizmoActive = state == Qt::Checked;
    } else if (kind == kyITEM_GRID && state != Qt::PartiallyChecked) {
        scene->coordinateGridShown = state == Qt::Checked;
    } else if (kind == kyITEM_PROJECTED_POINTS && state != Qt::PartiallyChecked) {
        scene->projectedPointsShown = state == Qt::Checked;
    }

    if (kind == kyITEM_PART && index >= 0 && index < kyGlScene::maxParts) {
        scene->partVisible[index] = state == Qt::Checked;
        if (view)
            view->onPartVisibilityChanged();
        for (int k = 0; k < item->childCount(); ++k)
            item->child(k)->setDisabled(!scene->partVisible[index]);
    }
    // Disabling a row reports a change as well, so the rows greyed out above can enter here again;
    // they stop at this point, before pairs or colours are touched.
    if (item->isDisabled())
        return;

    if (kind == kyITEM_NEIGHBOUR && item->parent() && treeItemKind(item->parent()) == kyITEM_PART) {
        QTreeWidgetItem* partItem = item->parent();
        const int part = treeItemIndex(partItem);
        const int other = index;
        if (part < 0 || part >= kyGlScene::maxParts || !scene->partVisible[part])
            return;
        const bool checked = state == Qt::Checked;
        QVector<int> common;
        if (checked) {
            // The pair is added before the group is asked for. On unchecking, the others are freed
            // only if removePartDisplayItem reports success; otherwise common stays empty and no
            // row changes.
            scene->addPartDisplayItem(part, other);
            common = scene->otherPartsInCommonGroup(part, other);
        } else if (scene->removePartDisplayItem(part, other)) {
            common = scene->otherPartsInCommonGroup(part, other);
        }
        // Checking a neighbour rules out the others of the group the two
        // share; unchecking allows them again.
        for (int p : common)
            for (int k = 0; k < partItem->childCount(); ++k)
                if (treeItemIndex(partItem->child(k)) == p) {
                    // If neighbours 1 and 2 of part 0 share a group with it, checking 1 disables
                    // row 2 and unchecking 1 enables it. The search ends at the first row with the
                    // number.
                    partItem->child(k)->setDisabled(checked);
                    break;
                }
    }
    scene->recolourParts();
    rebuildProbeTree();
    refreshResultDisplays(*scene);
}

// The range editors are refilled for displayed fields below 14: from the global scale in global
// mode, from the local scale in local mode with visualization mode 0. Otherwise this method leaves
// them alone. The legend call doesn't depend on this, and the view is updated even without a host.
void kyWinWork::refreshResultDisplays(kyNetScene& scene)
{
    if (m_host) {
        if (scene.displayedField < 14 && scene.scaleMode == kySCALE_GLOBAL)
            m_host->setRangeEditorsFromGlobalScale();
        else if (scene.displayedField < 14 && scene.scaleMode == kySCALE_LOCAL && scene.visualizationMode == 0)
            m_host->setRangeEditorsFromLocalScale();
        m_host->onGapScaleVis(scene.legendShown);
    }
    updateView();
}

// Writes new numbers into the existing rows, so check marks and open branches survive. Values that
// have no row, because the list has grown since the fill, are left out until the tree is filled
// again.
void kyWinWork::updateMonitorValues()
{
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene || !m_monitorPoints)
        return;
    rebuilding = true;
    for (int k = 0; k < scene->monitorPoints.count() && k < m_monitorPoints->childCount(); ++k) {
        const kyMonitorPointAbstract& point = *scene->monitorPoints.at(k);
        QTreeWidgetItem* item = m_monitorPoints->child(k);
        const int count = monitorValueCount(point);
        for (int i = 0; i < count && 3 + i < item->childCount(); ++i) {
            QTreeWidgetItem* row = item->child(3 + i);
            row->setText(0, monitorComponentDescription(point.type, i));
            row->setText(1, kyShownNumber(double(monitorValue(point, i)), 'f', 8));
        }
    }
    rebuilding = false;
}

// Returns the number of points checked after the flip, so 5 points with 2 checked give 3, or -1 if
// there is no scene or no points row. The box of the parent row keeps its state.
int kyWinWork::invertMonitorChecks()
{
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene || !m_monitorPoints)
        return -1;
    int checked = 0;
    for (int k = 0; k < scene->monitorPoints.count() && k < m_monitorPoints->childCount(); ++k) {
        QTreeWidgetItem* item = m_monitorPoints->child(k);
        item->setCheckState(0, isChecked(item) ? Qt::Unchecked : Qt::Checked);
        if (isChecked(item))
            ++checked;
    }
    return checked;
}

void kyWinWork::onItemChangedMonitor(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || !item || column != 0)
        return;
    const int kind = treeItemKind(item);
    if (kind == kyITEM_MONITOR_POINTS) {
        // A child that changes state comes back here as a change of its own and reaches updateView
        // below, so this branch returns without calling it.
        const Qt::CheckState state = isChecked(item) ? Qt::Checked : Qt::Unchecked;
        for (int k = 0; k < item->childCount(); ++k)
            item->child(k)->setCheckState(0, state);
        return;
    }
    if (kind == kyITEM_MONITOR_TYPE) {
        const int t = treeItemIndex(item);
        if (t >= 0 && t < kyGlScene::monitorTypeCount)
            scene->monitorTypesVisible[t] = isChecked(item);
    }
    updateView();
}

void kyWinWork::onClickMonitor(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || column != 0)
        return;
    const bool point = treeItemKind(item) == kyITEM_MONITOR_POINT;
    // A click on another kind of row picks -1, which equals no k, so the loop takes the highlight
    // off all points.
    const int picked = point ? treeItemIndex(item) : -1;
    for (int k = 0; k < scene->monitorPoints.count(); ++k)
        scene->monitorPoints.at(k)->highlighted = k == picked;
    updateView();
}
