// The stage tree ("Operations") of the workspace panel: its rebuild and the
// click that makes a stage current or switches a stage's external load.

#include "kyWinWork.h"

#include "kyTreeItemRoles.h"
#include "kyWinTreeOperation.h"
#include "kyWorkspaceHost.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "scripting/kyStageEdits.h"

#include <QTreeWidgetItem>

namespace {

QTreeWidgetItem* row(QTreeWidgetItem* parent, const QString& name, const QString& value, int kind, int index = -1)
{
    auto* item = new QTreeWidgetItem(QStringList{name, value});
    setTreeItemRoles(item, kind, index);
    // No selectable or checkable flag: clicks on these rows are still reported, but Qt itself
    // changes nothing in them.
    item->setFlags(Qt::ItemIsEnabled);
    parent->addChild(item);
    return item;
}

QString loadText(const kyStage& stage)
{
    if (stage.gravityLoadFile().isEmpty())
        return QStringLiteral("No load");
    auto g = [](float v) { return kyShownNumber(double(v)); };
    // The semicolons keep the numbers apart in a locale that writes a decimal comma. The file name
    // decides whether a load is shown; the vector's own value isn't looked at.
    return QStringLiteral("Gravity (") + g(stage.gravity.x) + QStringLiteral("; ") + g(stage.gravity.y)
           + QStringLiteral("; ") + g(stage.gravity.z) + QStringLiteral(")");
}

} // namespace

void kyWinWork::rebuildStageTree()
{
    rebuilding = true;
    const kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        rebuilding = false;
        return;
    }
    m_stage->deleteAllItems();
    m_stage->setColumnCount(2);
    m_stage->setHeaderLabels({QStringLiteral("Sequential stages"), QStringLiteral("Value")});
    const QString holeCount = QString::number(scene->holes.size());
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < scene->stages.size(); ++i) {
        const kyStage& stage = *scene->stages[i];
        // Numbers count from 0, so an unnamed first stage appears as Stage#0.
        auto* item = new QTreeWidgetItem(
            QStringList(stage.name.isEmpty() ? QStringLiteral("Stage#") + QString::number(i) : stage.name));
        setTreeItemRoles(item, kyITEM_STAGE, i);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        for (int j = 0; j < stage.parts.size(); ++j)
            row(item, scene->getPartName(j), QStringLiteral("included in computations"), kyITEM_STAGE_PART, j);
        int counts[kyGlScene::termKindCount] = {};
        for (int t = 0; t < stage.termCount(); ++t) {
            // Terms of a kind outside the table are left uncounted. Two fasteners and a drill give
            // 2, 1 and 0 in the rows below.
            const int kind = stage.termAt(t)->type;
            if (kind >= 0 && kind < kyGlScene::termKindCount)
                ++counts[kind];
        }
        // The holes are counted over the scene, so each stage shows the same number; the other
        // counts come from the stage's own terms.
        row(item, QStringLiteral("Number of holes"), holeCount, kyITEM_ROW);
        row(item, QStringLiteral("Number of fasteners"), QString::number(counts[kyTERM_FASTENER]), kyITEM_ROW);
        row(item, QStringLiteral("Number of drills"), QString::number(counts[kyTERM_DRILL]), kyITEM_ROW);
        row(item, QStringLiteral("Number of rivets"), QString::number(counts[kyTERM_RIVET]), kyITEM_ROW);
        QTreeWidgetItem* load = row(item, QStringLiteral("External load"), loadText(stage), kyITEM_STAGE_LOAD);
        // Setting a state makes Qt draw the box, but without the checkable flag a click doesn't
        // toggle it; onItemClickOperations does.
        load->setCheckState(0, stage.loadIncluded ? Qt::Checked : Qt::Unchecked);
        items.append(item);
    }
    m_stage->addTopLevelItems(items);
    // Selecting works once the items are in the tree. A currentStage outside the list selects
    // nothing.
    for (int i = 0; i < items.size(); ++i)
        if (i == scene->currentStage)
            items[i]->setSelected(true);
    rebuilding = false;
}

// A click on a stage row makes that stage current; a click on the load row below a stage flips
// that stage's load, current or not. Clicks outside the first column do nothing.
void kyWinWork::onItemClickOperations(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene || !item || column != 0)
        return;
    if (QTreeWidgetItem* parent = item->parent()) {
        const int index = treeItemIndex(parent);
        if (treeItemKind(parent) != kyITEM_STAGE || index < 0 || index >= scene->stages.size())
            return;
        kyStage* stage = scene->stages[index];
        // Only the row tagged as the external load switches it, whatever the
        // other rows are named.
        if (treeItemKind(item) == kyITEM_STAGE_LOAD) {
            const bool on = item->checkState(0) != Qt::Checked;
            stage->loadIncluded = on;
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
            // The current stage's switch is in the results' fingerprint:
            // switched back, the results are current again (another
            // stage's switch is read by no solve of the current one).
            scene->showCalcState();
        }
        // A click on a row below another stage doesn't switch to that stage; only a stage row
        // does.
        if (index == scene->currentStage)
            parent->setSelected(true);
    } else {
        const int index = treeItemIndex(item);
        if (treeItemKind(item) != kyITEM_STAGE || index < 0 || index >= scene->stages.size())
            return;
        // A click on the current stage skips this block, so no script statement is recorded for
        // it. relinkHolesToStage takes no index, so the new stage has to be set before it.
        if (item->isSelected() && index != scene->currentStage) {
            scene->setCurrentStage(index);
            scene->relinkHolesToStage();
            mainServices().appendScriptStatement(kyStageEdits::setCurrentStageStatement(index));
            if (m_host)
                m_host->currentStageChanged();
            updateView();
        }
    }
    // The rebuilds leave the tree collapsed with the current stage selected.
    rebuildStageTree();
    // rebuildStageTree has replaced the items, so item is not to be used from here on.
    rebuildFastenerTree();
    rebuildProbeTree();
}
