// The fastener, clamp, probe and hole trees of the workspace panel: the
// installed fixtures of the current stage and the holes by diameter group,
// each tree headed by the display switches of its kind.

#include "kyWinWork.h"

#include "common/kyIconTable.h"
#include "kyTreeItemRoles.h"
#include "kyWinTreeClump.h"
#include "kyWinTreeFFE.h"
#include "kyWinTreeHole.h"
#include "kyWinTreeProbe.h"
#include "kyWorkspaceHost.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"

#include <QIcon>
#include <QPixmap>
#include <QTreeWidgetItem>

namespace {

// Turns the scene's fixtures and holes into tree items, and turns clicks on those items back into
// scene settings. Each rebuilder raises the rebuilding flag, fills its tree through a TreeFill and
// lowers the flag afterwards. Items carry a kind and an index, which the handlers read back to
// find the object again; depending on the kind, the index is a stage position, a hole number, a
// prototype or group number, or a switch number. Those numbers are only as current as the last
// rebuild, so a change to the stage or the hole list calls for a new one. One click handler serves
// all four trees, while right clicks and changes of the current item are handled for the fastener
// tree alone.
constexpr Qt::ItemFlags checkable = Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
// Used for prototype and diameter group rows, which can be selected as well as checked; plain
// switches can only be checked.
constexpr Qt::ItemFlags selectableCheckable = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

QString number(float value)
{
    return kyShownNumber(double(value));
}

// The 32 x 32 icon of a term kind, made once per kind.
const QIcon& termKindIcon(int kind)
{
    // Indexed by term kind, so its order must match the kind values 0 to 5, and a new kind needs
    // an entry here, a larger icon array and a wider range test.
    static const int entries[] = {31, 30, 32, 2, 33, 84};
    // Local statics are set up on the first call, when the application object that QPixmap needs
    // already exists.
    static QIcon icons[6];
    static QIcon none;
    // The function returns a reference, so an unknown kind gets a shared empty icon rather than a
    // temporary.
    if (kind < 0 || kind > 5)
        return none;
    if (icons[kind].isNull())
        icons[kind] = QIcon(iconPixmap32(entries[kind]));
    return icons[kind];
}

// The item has no parent yet and belongs to the caller until it is added to another item or a
// tree. The default index -1 marks rows that stand for no object; the handlers' range tests reject
// it.
QTreeWidgetItem* newItem(const QString& text, int kind, int index = -1)
{
    auto* item = new QTreeWidgetItem(QStringList(text));
    setTreeItemRoles(item, kind, index);
    return item;
}

QTreeWidgetItem* newSwitch(QTreeWidgetItem* parent, const QString& text, int kind, int index, bool on)
{
    QTreeWidgetItem* item = newItem(text, kind, index);
    item->setFlags(checkable);
    // Set before the item reaches a tree, so the check emits no itemChanged signal.
    item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    parent->addChild(item);
    return item;
}

// "Inlay ..." with the visibility switch of one term kind under it.
QTreeWidgetItem* visibilityHeader(const kyNetScene& scene, const QString& header, const QString& label, int kind)
{
    QTreeWidgetItem* top = newItem(header, kyITEM_HEADER);
    // The term kind doubles as the switch's index; onClickFixtureItem uses it to write the new
    // state back to termsVisible.
    newSwitch(top, label, kyITEM_KIND_VISIBLE, kind, scene.termsVisible[kind]);
    return top;
}

// Parts and direction rows of a clamp or probe.
void addTermRows(const kyNetScene& scene, QTreeWidgetItem* item, const kyThroughConnectionTerm& term)
{
    QString parts;
    // Each name is followed by a space, so parts A and B give "A B " with a space at the end.
    for (int p : term.partIndices)
        parts += scene.getPartName(p) + QLatin1Char(' ');
    QTreeWidgetItem* row = newItem(QStringLiteral("Parts"), kyITEM_ROW);
    row->setText(1, parts);
    // Without ItemIsEnabled the row is drawn greyed and serves only to show a value.
    row->setFlags(Qt::ItemIsSelectable);
    item->addChild(row);
    row = newItem(QStringLiteral("Direction (x y z), m"), kyITEM_ROW);
    row->setText(1, kyShownTriple(double(term.normal.x), double(term.normal.y), double(term.normal.z), 6, 3));
    row->setFlags(Qt::ItemIsSelectable);
    item->addChild(row);
}

// The tree's items are built apart and added in one go, with the tree's
// painting held back: one insertion instead of one per item.
class TreeFill
{
public:
    // Remembers whether painting was on, then empties the tree. Item pointers taken from the tree
    // before this point are dead afterwards.
    explicit TreeFill(QTreeWidget* tree)
        : m_tree(tree)
        , m_updates(tree->updatesEnabled())
    {
        m_tree->setUpdatesEnabled(false);
        m_tree->clear();
    }
    // The collected items enter the tree only here, at the end of the scope. The scope must
    // therefore close before the rebuilding flag is cleared.
    ~TreeFill()
    {
        m_tree->addTopLevelItems(items);
        // Puts back the earlier state instead of switching painting on, so a caller that had
        // already held it back keeps it so.
        m_tree->setUpdatesEnabled(m_updates);
    }
    // Holds top-level items in display order; the tree owns them once the destructor has added
    // them.
    QList<QTreeWidgetItem*> items;

private:
    QTreeWidget* m_tree;
    bool m_updates;
};

// The position of a term in the current stage, and the term, when it is
// still there and of the kind.
kyThroughConnectionTerm* stageTermOfKind(const kyNetScene& scene, int position, int kind)
{
    // A stored position can outlive the stage it was taken from, so it is tested against the
    // present term count.
    if (position < 0 || position >= scene.stageTermCount())
        return nullptr;
    kyThroughConnectionTerm* term = scene.stageTermAt(position);
    // A negative kind accepts a term of any kind, which is how both callers here use it.
    return term && (kind < 0 || term->type == kind) ? term : nullptr;
}

} // namespace

// Refreshes the clamp tree as well. Without a scene, both trees keep their present items.
void kyWinWork::rebuildFastenerTree()
{
    rebuilding = true;
    kyNetScene* scene = mainServices().currentScene();
    if (scene) {
        fillFastenerTree(*scene);
        fillClampTree(*scene);
    }
    rebuilding = false;
}

void kyWinWork::fillFastenerTree(kyNetScene& scene)
{
    TreeFill fill(m_fastener);
    m_fastener->setColumnCount(1);
    m_fastener->setHeaderLabels({QStringLiteral("Fastener tree")});

    QTreeWidgetItem* inlay = newItem(QStringLiteral("Inlay FFE"), kyITEM_HEADER);
    newSwitch(inlay, QStringLiteral("Fasteners visible"), kyITEM_KIND_VISIBLE, kyTERM_FASTENER,
              scene.termsVisible[kyTERM_FASTENER]);
    newSwitch(inlay, QStringLiteral("Rivets visible"), kyITEM_KIND_VISIBLE, kyTERM_RIVET,
              scene.termsVisible[kyTERM_RIVET]);
    newSwitch(inlay, QStringLiteral("Drills visible"), kyITEM_KIND_VISIBLE, kyTERM_DRILL,
              scene.termsVisible[kyTERM_DRILL]);
    fill.items.append(inlay);

    // Colouring by diameter or by tension: the one switched on disables the
    // other.
    QTreeWidgetItem* colour = newItem(QStringLiteral("Color by"), kyITEM_HEADER);
    // Index 0 stands for diameter and 1 for tension; onClickFixtureItem picks the scene flag by
    // this number.
    QTreeWidgetItem* byDiameter = newSwitch(colour, QStringLiteral("Diameter"), kyITEM_FASTENER_COLOUR, 0, false);
    QTreeWidgetItem* byTension = newSwitch(colour, QStringLiteral("Tension"), kyITEM_FASTENER_COLOUR, 1, false);
    byDiameter->setCheckState(0, scene.colourFastenersByDiameter ? Qt::Checked : Qt::Unchecked);
    // With colouring by diameter on and by tension off, Diameter is checked and enabled while
    // Tension is greyed. With both off, both can be chosen.
    byTension->setDisabled(scene.colourFastenersByDiameter);
    byTension->setCheckState(0, scene.colourFastenersByForce ? Qt::Checked : Qt::Unchecked);
    byDiameter->setDisabled(scene.colourFastenersByForce);
    fill.items.append(colour);

    // Fasteners of the current stage under the prototype whose name they
    // carry, in stage order.
    const kyFixtureLibrary& library = scene.fixtureLibrary;
    for (int p = 0; p < library.prototypes.size(); ++p) {
        const kyThroughConnectionTerm* prototype = library.prototypes[p];
        // The result holds stage positions, not library numbers; each one becomes the index of a
        // fastener row below.
        const QVector<int> named = scene.fastenersNamed(prototype->name);
        // A prototype without fasteners in the current stage gets no row.
        if (named.isEmpty())
            continue;
        // A prototype that is not a kyFixtureTerm gives null; its row is then shown checked, with
        // an opaque black square.
        const auto* fixture = dynamic_cast<const kyFixtureTerm*>(prototype);
        QTreeWidgetItem* top = newItem(prototype->name, kyITEM_PROTOTYPE, p);
        top->setFlags(selectableCheckable);
        top->setCheckState(0, !fixture || fixture->visible ? Qt::Checked : Qt::Unchecked);
        QPixmap square(16, 16);
        square.fill(QColor::fromRgba(fixture ? fixture->color : 0xff000000u));
        top->setIcon(0, QIcon(square));
        QList<QTreeWidgetItem*> children;
        children.reserve(named.size());
        for (int t : named) {
            const auto* term = dynamic_cast<const kyFixtureTerm*>(scene.stageTermAt(t));
            if (!term)
                continue;
            // The hole can be null. The name is then left empty and the row text begins with ", F
            // = ".
            const kyHoleTerm* hole = scene.holeAt(term->holeIndex);
            QTreeWidgetItem* item =
                newItem((hole ? hole->name : QString()) + QStringLiteral(", F = ") + number(term->forceN)
                            + QStringLiteral(" daN, D = ") + number(term->diameter) + QStringLiteral(" mm"),
                        kyITEM_FASTENER, t);
            item->setIcon(0, termKindIcon(term->type));
            children.append(item);
        }
        // Children are attached in one call while the parent is still outside the tree.
        top->addChildren(children);
        fill.items.append(top);
    }
}

void kyWinWork::fillClampTree(kyNetScene& scene)
{
    TreeFill fill(m_clamp);
    m_clamp->setColumnCount(2);
    m_clamp->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    fill.items.append(visibilityHeader(scene, QStringLiteral("Inlay Clamps"), QStringLiteral("Clamps visible"),
                                       kyTERM_CLAMP));
    const kyStage* stage = scene.currentStagePtr();
    // Without a stage the loop does not run and only the header remains. The index t counts all
    // terms of the stage: with a probe at 0 and a clamp at 1, the clamp's item stores 1.
    for (int t = 0; stage && t < stage->termCount(); ++t) {
        const kyThroughConnectionTerm* term = stage->termAt(t);
        if (term->type != kyTERM_CLAMP)
            continue;
        QTreeWidgetItem* item = newItem(term->name, kyITEM_CLAMP, t);
        item->setIcon(0, termKindIcon(kyTERM_CLAMP));
        addTermRows(scene, item, *term);
        fill.items.append(item);
    }
}

void kyWinWork::rebuildProbeTree()
{
    rebuilding = true;
    kyNetScene* scene = mainServices().currentScene();
    // Leaves early before the tree is touched, so the old items stay; the flag has to be lowered
    // on this path too.
    if (!scene) {
        rebuilding = false;
        return;
    }
    {
        // The inner block makes the fill end, and so add its items, while the rebuilding flag is
        // still set.
        TreeFill fill(m_probe);
        m_probe->setColumnCount(2);
        m_probe->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
        fill.items.append(visibilityHeader(*scene, QStringLiteral("Inlay Probe"), QStringLiteral("Probes visible"),
                                           kyTERM_PROBE));
        // The results held at each probe, also at one an undo put back.
        scene->refreshTermValues();
        const kyStage* stage = scene->currentStagePtr();
        for (int t = 0; stage && t < stage->termCount(); ++t) {
            const auto* probe = dynamic_cast<const kyProbeTerm*>(stage->termAt(t));
            // Both the class and the stored type must say probe before a row is made.
            if (!probe || probe->type != kyTERM_PROBE)
                continue;
            QTreeWidgetItem* item = newItem(probe->name, kyITEM_PROBE, t);
            item->setIcon(0, termKindIcon(kyTERM_PROBE));
            addTermRows(*scene, item, *probe);
            QTreeWidgetItem* result = newItem(QStringLiteral("Result"), kyITEM_ROW);
            result->setText(1, number(probe->result));
            result->setFlags(Qt::ItemIsSelectable);
            item->addChild(result);
            fill.items.append(item);
        }
    }
    rebuilding = false;
}

void kyWinWork::rebuildHoleTree()
{
    rebuilding = true;
    kyNetScene* scene = mainServices().currentScene();
    if (!scene) {
        rebuilding = false;
        return;
    }
    {
        // Scoped like the probe fill, so the items are added before the flag is lowered.
        TreeFill fill(m_hole);
        m_hole->setColumnCount(1);
        m_hole->setHeaderLabels({QStringLiteral("Hole tree")});
        fill.items.append(
            visibilityHeader(*scene, QStringLiteral("Inlay Hole"), QStringLiteral("Holes visible"), kyTERM_HOLE));

        // One colour mode at a time: the chosen one enabled, the others off;
        // with none chosen all three can be chosen.
        QTreeWidgetItem* colour = newItem(QStringLiteral("Color by"), kyITEM_HEADER);
        const char* const modes[] = {"Residual eccentricity", "Initial eccentricity", "Initial tangential gap"};
        const int mode = scene->holeColouring;
        for (int m = 0; m < 3; ++m) {
            QTreeWidgetItem* item =
                newSwitch(colour, QString::fromLatin1(modes[m]), kyITEM_HOLE_COLOUR, m, mode == m);
            // With mode 1, the second switch is checked and the first and third are greyed. With
            // mode 3, which the click handler stores for no choice, none is checked and all stay
            // enabled.
            item->setDisabled(mode >= 0 && mode <= 2 && mode != m);
        }
        fill.items.append(colour);

        const QIcon& holeIcon = termKindIcon(kyTERM_HOLE);
        for (int g = 0; g < scene->diameterGroups.size(); ++g) {
            const kyDiameterGroup& group = scene->diameterGroups[g];
            QTreeWidgetItem* top =
                newItem(QStringLiteral("Diameter = ") + number(group.diameter), kyITEM_DIAMETER_GROUP, g);
            top->setFlags(selectableCheckable);
            // The visibility list may be shorter than the group list, and a group without an entry
            // counts as shown: with three groups and two entries, group 2 is checked.
            const bool shown = g >= scene->diameterGroupsVisible.size() || scene->diameterGroupsVisible[g];
            top->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
            QList<QTreeWidgetItem*> children;
            children.reserve(group.holeIndices.size());
            for (int h : group.holeIndices) {
                const kyHoleTerm* hole = scene->holeAt(h);
                if (!hole)
                    continue;
                // The index is the hole's number in the scene, not its place in the group, because
                // the click handler passes it to holeAt.
                QTreeWidgetItem* item = newItem(
                    hole->name + QStringLiteral(", D = ") + number(hole->size) + QStringLiteral(" mm"), kyITEM_HOLE, h);
                item->setIcon(0, holeIcon);
                children.append(item);
            }
            top->addChildren(children);
            fill.items.append(top);
        }
    }
    rebuilding = false;
}

// ---------------------------------------------------------------------------
// Handlers.

void kyWinWork::onClickProbe(QTreeWidgetItem* item, int column)
{
    onClickFixtureItem(item, column);
}

void kyWinWork::onClickHole(QTreeWidgetItem* item, int column)
{
    onClickFixtureItem(item, column);
}

void kyWinWork::onClickClump(QTreeWidgetItem* item, int column)
{
    onClickFixtureItem(item, column);
}

// itemClicked does not say which button was used, so the tree's lastButton decides. Buttons other
// than left and right are ignored.
void kyWinWork::onClickFastener(QTreeWidgetItem* item, int column)
{
    if (m_fastener->lastButton == Qt::LeftButton)
        onClickFixtureItem(item, column);
    else if (m_fastener->lastButton == Qt::RightButton)
        onRightClickFastener(item, column);
}

void kyWinWork::onClickFixtureItem(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    // The check boxes are in column 0, so clicks on the value column change nothing.
    if (!scene || !item || column != 0)
        return;
    // The hole marked from a tree is the last one clicked.
    for (kyHoleTerm* hole : scene->holes)
        hole->treeCurrent = false;
    // Qt toggles the box before it emits itemClicked, so this is already the new state.
    const bool checked = item->checkState(0) == Qt::Checked;
    const int index = treeItemIndex(item);
    switch (treeItemKind(item)) {
    case kyITEM_KIND_VISIBLE:
        if (index >= 0 && index < kyGlScene::termKindCount)
            scene->termsVisible[index] = checked;
        break;
    case kyITEM_FASTENER_COLOUR:
    case kyITEM_HOLE_COLOUR: {
        const bool holeColour = treeItemKind(item) == kyITEM_HOLE_COLOUR;
        if (holeColour)
            scene->holeColouring = index;
        else if (index == 0)
            scene->colourFastenersByDiameter = checked;
        else
            scene->colourFastenersByForce = checked;
        // The switches of one header exclude each other.
        QTreeWidgetItem* parent = item->parent();
        bool anyChecked = false;
        for (int k = 0; parent && k < parent->childCount(); ++k) {
            QTreeWidgetItem* other = parent->child(k);
            // Checking one switch greys its siblings, and unchecking it frees them. Neither tree
            // has its itemChanged signal connected, so this does not call back into the panel.
            if (other != item)
                other->setDisabled(checked);
            anyChecked = anyChecked || other->checkState(0) == Qt::Checked;
        }
        // The clicked index was stored above even if the click removed the check. Unchecking
        // switch 1 first stores 1, then finds no checked sibling and ends at 3.
        if (holeColour && !anyChecked)
            scene->holeColouring = 3;
        break;
    }
    case kyITEM_HOLE:
        if (kyHoleTerm* hole = scene->holeAt(index))
            hole->treeCurrent = true;
        break;
    case kyITEM_PROTOTYPE:
        // Looked up by the row's text, which is the prototype's name, rather than by its index. A
        // name no longer in the library is ignored.
        if (auto* fixture = dynamic_cast<kyFixtureTerm*>(scene->fixtureLibrary.findByName(item->text(0))))
            fixture->visible = checked;
        break;
    case kyITEM_DIAMETER_GROUP:
        if (index >= 0 && index < scene->diameterGroupsVisible.size())
            scene->setDiameterGroupShown(index, checked);
        break;
    default:
        break;
    }
    // Needed after a click on any kind of row, since the hole marks were cleared above in each
    // case.
    updateView();
}

void kyWinWork::onRightClickFastener(QTreeWidgetItem* item, int column)
{
    kyNetScene* scene = mainServices().currentScene();
    // Rows without a parent, such as headers and prototypes, have no right-click action.
    if (!scene || !item || column != 0 || !item->parent())
        return;
    const int index = treeItemIndex(item);
    switch (treeItemKind(item)) {
    case kyITEM_HOLE:
        // A hole row: its edit, then the hole (or the fixture in it) marked
        // as selected.
        if (kyHoleTerm* hole = scene->holeAt(index)) {
            for (kyHoleTerm* h : scene->holes)
                h->selected = false;
            if (m_host)
                m_host->editTermByTreeIndex(index);
            // Fetched again because the host's edit may have changed the hole list; the old
            // pointer is not used after that call.
            if ((hole = scene->holeAt(index))) {
                if (hole->installedFixture)
                    hole->installedFixture->selected = true;
                else
                    hole->selected = true;
            }
        }
        break;
    case kyITEM_FASTENER:
        // The index is a stage position. A term that is gone or is no kyFixtureTerm is skipped,
        // and without a host nothing is shown.
        if (const auto* term = dynamic_cast<const kyFixtureTerm*>(stageTermOfKind(*scene, index, -1)))
            if (m_host)
                m_host->showHoleForceHistogram(term->holeIndex, index, QColor::fromRgba(term->color));
        break;
    default:
        break;
    }
    updateView();
}

void kyWinWork::onItemChangedFastener(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The previous item is touched only if it still belongs to this tree.
    if (previous && previous->treeWidget() == m_fastener)
        previous->setSelected(false);
    if (current)
        current->setSelected(true);
    kyStage* stage = scene->currentStagePtr();
    if (!stage)
        return;
    // Marks are cleared on all terms of the stage first, so they move with the current item
    // instead of adding up.
    for (int t = 0; t < stage->termCount(); ++t)
        stage->termAt(t)->treeCurrent = false;
    switch (treeItemKind(current)) {
    case kyITEM_FASTENER:
        if (kyThroughConnectionTerm* term = stageTermOfKind(*scene, treeItemIndex(current), -1))
            term->treeCurrent = true;
        break;
    case kyITEM_PROTOTYPE:
        // A prototype row marks each term of the stage that carries its name: with three such
        // fasteners, all three are marked.
        for (int t = 0; t < stage->termCount(); ++t)
            if (stage->termAt(t)->name == current->text(0))
                stage->termAt(t)->treeCurrent = true;
        break;
    default:
        break;
    }
}
