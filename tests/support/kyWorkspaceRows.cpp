/*
 * Compares the rows of a workspace panel's trees with the scene they were built from. Each tree
 * has its own helper, which reads a row's kind and index from the item and checks its text, order
 * or count against the scene. Most helpers first assert the number of rows, because item access by
 * position is valid only once that number is known. A failed ASSERT leaves just the helper it
 * stands in, so the trees after it are still checked. Nothing here refreshes a tree; the caller
 * must have brought the panel up to date.
 */
#include "kyWorkspaceRows.h"

#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyNumberText.h"
#include "gaps/kyStencil.h"
#include "view3d/kyMonitorPointAbstract.h"
#include "workspace/kyTreeItemRoles.h"
#include "workspace/kyWinTreeBestFit.h"
#include "workspace/kyWinTreeClump.h"
#include "workspace/kyWinTreeFFE.h"
#include "workspace/kyWinTreeGeometry.h"
#include "workspace/kyWinTreeHole.h"
#include "workspace/kyWinTreeInitGap.h"
#include "workspace/kyWinTreeMonitor.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinTreeProbe.h"
#include "workspace/kyWinWork.h"

#include <gtest/gtest.h>

#include <QTreeWidgetItem>

namespace kytest {

namespace {

// The (kind, index) pairs of a tree's top-level items of the kind.
QVector<int> topIndices(const QTreeWidget& tree, int kind)
{
    // Rows of other kinds are passed over, and the rest keep their order from top to bottom; the
    // comparisons of these lists depend on that order.
    QVector<int> out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (treeItemKind(tree.topLevelItem(i)) == kind)
            out.append(treeItemIndex(tree.topLevelItem(i)));
    return out;
}

QVector<int> childIndices(const QTreeWidgetItem* item, int kind)
{
    QVector<int> out;
    for (int i = 0; i < item->childCount(); ++i)
        if (treeItemKind(item->child(i)) == kind)
            out.append(treeItemIndex(item->child(i)));
    return out;
}

// Gives the scene's term indices in ascending order, so a tree compared with this list must show
// its terms in that order too.
QVector<int> termsOfKind(const kyNetScene& scene, int kind)
{
    QVector<int> out;
    for (int t = 0; t < scene.stageTermCount(); ++t)
        if (scene.stageTermAt(t)->type == kind)
            out.append(t);
    return out;
}

void expectStages(const kyWinTreeOperation& tree, const kyNetScene& scene)
{
    ASSERT_EQ(tree.topLevelItemCount(), scene.stages.size()) << "stage tree";
    for (int i = 0; i < scene.stages.size(); ++i) {
        SCOPED_TRACE("stage " + std::to_string(i));
        const kyStage& stage = *scene.stages[i];
        const QTreeWidgetItem* item = tree.topLevelItem(i);
        EXPECT_EQ(treeItemKind(item), kyITEM_STAGE);
        EXPECT_EQ(treeItemIndex(item), i);
        EXPECT_EQ(item->text(0), stage.name.isEmpty() ? QStringLiteral("Stage#") + QString::number(i) : stage.name);
        EXPECT_EQ(item->isSelected(), i == scene.currentStage);
        // The part rows come first, then five fixed rows: holes, fasteners, drills, rivets and
        // load. With 3 parts there are 8 children, the hole count is at row 3 and the load at row
        // 7.
        ASSERT_EQ(item->childCount(), stage.parts.size() + 5);
        // Indexed directly by term type, so each type must lie in 0 to 6; a larger one would write
        // past the array.
        int counts[7] = {};
        for (int t = 0; t < stage.termCount(); ++t)
            ++counts[stage.termAt(t)->type];
        const int base = stage.parts.size();
        // The hole count is that of the whole scene and thus the same under each stage, while the
        // three counts below it come from the stage's own terms.
        EXPECT_EQ(item->child(base)->text(1), QString::number(scene.holes.size()));
        EXPECT_EQ(item->child(base + 1)->text(1), QString::number(counts[kyTERM_FASTENER]));
        EXPECT_EQ(item->child(base + 2)->text(1), QString::number(counts[kyTERM_DRILL]));
        EXPECT_EQ(item->child(base + 3)->text(1), QString::number(counts[kyTERM_RIVET]));
        const QTreeWidgetItem* load = item->child(base + 4);
        EXPECT_EQ(treeItemKind(load), kyITEM_STAGE_LOAD);
        EXPECT_EQ(load->checkState(0) == Qt::Checked, stage.loadIncluded);
    }
}

void expectFixtures(const kyWinWork& panel, const kyNetScene& scene)
{
    // Fasteners under the prototype whose name they carry; every fastener of
    // the stage whose name is a prototype's is listed once.
    const kyWinTreeFFE& ffe = *panel.fastenerTree();
    QVector<int> listed;
    for (int i = 0; i < ffe.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = ffe.topLevelItem(i);
        if (treeItemKind(top) != kyITEM_PROTOTYPE)
            continue;
        const int p = treeItemIndex(top);
        // The index comes from the tree item, so it is checked on both sides before it is used on
        // the prototype list.
        ASSERT_GE(p, 0);
        ASSERT_LT(p, scene.fixtureLibrary.prototypes.size());
        const QString name = scene.fixtureLibrary.prototypes[p]->name;
        EXPECT_EQ(top->text(0), name);
        const QVector<int> fasteners = childIndices(top, kyITEM_FASTENER);
        QVector<int> named;
        for (int t : termsOfKind(scene, kyTERM_FASTENER))
            if (scene.stageTermAt(t)->name == name)
                named.append(t);
        // Compares order as well as content: the rows under a prototype must follow ascending term
        // index.
        EXPECT_EQ(fasteners, named) << "fasteners of " << name.toStdString();
        for (int k = 0; k < top->childCount(); ++k) {
            // Pairs child k with the k-th fastener, which fits only while all children are
            // fastener rows. When there are more children than fasteners, value() gives 0 instead
            // of reading out of range, and the check goes on with term 0.
            const auto* term = dynamic_cast<const kyFixtureTerm*>(scene.stageTermAt(fasteners.value(k)));
            ASSERT_NE(term, nullptr);
            const kyHoleTerm* hole = scene.holeAt(term->holeIndex);
            // A fastener whose hole is not found is expected to start with ", F = ", with an empty
            // name; one in hole "H1" starts with "H1, F = ".
            EXPECT_TRUE(top->child(k)->text(0).startsWith((hole ? hole->name : QString()) + ", F = "));
        }
        listed += fasteners;
    }
    QVector<int> expected;
    for (int t : termsOfKind(scene, kyTERM_FASTENER))
        if (scene.fixtureLibrary.findByName(scene.stageTermAt(t)->name))
            expected.append(t);
    // The list was gathered prototype by prototype, the expected one by term index: {1, 4} and {0}
    // give {1, 4, 0}, which becomes {0, 1, 4}. Duplicates survive the sort, so a fastener shown
    // twice fails the comparison. A fastener that matches no prototype belongs in neither list.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected) << "fastener tree";
    EXPECT_EQ(topIndices(*panel.clampTree(), kyITEM_CLAMP), termsOfKind(scene, kyTERM_CLAMP)) << "clamp tree";
    EXPECT_EQ(topIndices(*panel.probeTree(), kyITEM_PROBE), termsOfKind(scene, kyTERM_PROBE)) << "probe tree";
}

void expectHoles(const kyWinTreeHole& tree, const kyNetScene& scene)
{
    const QVector<int> groups = topIndices(tree, kyITEM_DIAMETER_GROUP);
    // Equal counts keep diameterGroups[g] in range below, since g grows only on group rows.
    ASSERT_EQ(groups.size(), scene.diameterGroups.size()) << "hole tree";
    int g = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        if (treeItemKind(top) != kyITEM_DIAMETER_GROUP)
            continue;
        // Counted over group rows alone: if the first top-level row is of another kind, the row
        // after it must still carry index 0.
        EXPECT_EQ(treeItemIndex(top), g);
        EXPECT_EQ(childIndices(top, kyITEM_HOLE), scene.diameterGroups[g].holeIndices) << "group " << g;
        for (int k = 0; k < top->childCount(); ++k) {
            const kyHoleTerm* hole = scene.holeAt(treeItemIndex(top->child(k)));
            ASSERT_NE(hole, nullptr);
            EXPECT_TRUE(top->child(k)->text(0).startsWith(hole->name + ", D = "));
        }
        ++g;
    }
}

void expectGeometry(const kyWinTreeGeometry& tree, const kyNetScene& scene)
{
    ASSERT_GE(tree.topLevelItemCount(), 2);
    // The top-level rows are told apart by position: parts at 0, calculation nets at 1.
    const QTreeWidgetItem* parts = tree.topLevelItem(0);
    ASSERT_EQ(parts->childCount(), scene.project.partCount) << "geometry tree";
    for (int i = 0; i < parts->childCount(); ++i) {
        const QTreeWidgetItem* part = parts->child(i);
        EXPECT_EQ(part->text(0), scene.getPartName(i));
        EXPECT_EQ(part->checkState(0) == Qt::Checked, scene.partVisible[i]);
        EXPECT_EQ(childIndices(part, kyITEM_NEIGHBOUR), scene.neighbourParts(i)) << "neighbours of part " << i;
    }
    const QTreeWidgetItem* nets = tree.topLevelItem(1);
    // One row more than there are nets is expected: 2 nets give 3 rows.
    EXPECT_EQ(nets->childCount(), 1 + scene.getCalcNetSet()->netCount()) << "calculation nets";
}

void expectMonitor(const kyWinWork& panel, const kyNetScene& scene)
{
    const QTreeWidgetItem* points = panel.monitorPointsItem();
    ASSERT_NE(points, nullptr);
    ASSERT_EQ(points->childCount(), scene.monitorPoints.count()) << "monitor tree";
    for (int k = 0; k < points->childCount(); ++k) {
        EXPECT_EQ(points->child(k)->text(0), scene.monitorPoints.at(k)->name);
        EXPECT_EQ(treeItemIndex(points->child(k)), k);
    }
}

void expectStencils(const kyWinTreeInitGap& tree, const kyNetScene& scene)
{
    ASSERT_EQ(tree.topLevelItemCount(), scene.stencils.size()) << "initial-gap tree";
    for (int i = 0; i < scene.stencils.size(); ++i) {
        const kyStencil& stencil = *scene.stencils[i];
        const QTreeWidgetItem* top = tree.topLevelItem(i);
        // The title names the two parts in the order part1, part2; swapped names would fail.
        EXPECT_EQ(top->text(0), scene.getPartName(stencil.part1) + " and " + scene.getPartName(stencil.part2));
        ASSERT_EQ(top->childCount(), 2);
        // Child 0 holds the master points and child 1 the slave points. Both counts are asserted
        // before the loops, since child() returns null beyond the last row.
        ASSERT_EQ(top->child(0)->childCount(), stencil.masterIndices.size());
        ASSERT_EQ(top->child(1)->childCount(), stencil.slaveIndices.size());
        for (int k = 0; k < stencil.masterIndices.size(); ++k) {
            // masterPoint() takes the position in the master list, not the value stored there.
            const kyStgPoint p = stencil.masterPoint(k);
            EXPECT_EQ(top->child(0)->child(k)->text(0), p.name);
            EXPECT_EQ(top->child(0)->child(k)->text(1), kyShownNumber(double(p.value)));
        }
        // The stored value is lowered by one for pointAt(), so a stored 1 reads point 0. Slave
        // rows are compared by name only, master rows by value too.
        for (int k = 0; k < stencil.slaveIndices.size(); ++k)
            EXPECT_EQ(top->child(1)->child(k)->text(0), stencil.pointAt(stencil.slaveIndices[k] - 1).name);
    }
}

} // namespace

void expectTreesMatchScene(const kyWinWork& panel, const kyNetScene& scene)
{
    expectStages(*panel.stageTree(), scene);
    expectFixtures(panel, scene);
    expectHoles(*panel.holeTree(), scene);
    expectGeometry(*panel.geometryTree(), scene);
    expectMonitor(panel, scene);
    expectStencils(*panel.initGapTree(), scene);
    const int bestFitRows = panel.bestFitTree()->topLevelItemCount();
    // Only the number of top-level rows is compared: two when the scene has best-fit parts,
    // whatever their number, and none otherwise.
    EXPECT_EQ(bestFitRows, scene.bestFitPartIds.isEmpty() ? 0 : 2) << "best-fit tree";
}

} // namespace kytest
