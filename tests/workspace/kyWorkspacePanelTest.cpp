// The workspace panel on its own over generated projects: its tabs and
// layout, the trees' rows against the scene, the switches and clicks of the
// fixture and hole trees, the stage tree with its menu and rename, the
// geometry and monitor trees, the initial-gap tree's edits, drag and drop
// and paste, and the best-fit tree. Clicks are real mouse clicks on the
// shown trees (offscreen platform).

#include "kyGenTestSupport.h"
#include "kyRandomEdits.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"
#include "kyWorkspaceRows.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyProbeTerm.h"
#include "assembly/kyStage.h"
#include "common/kyErrorTexts.h"
#include "common/kyHeadlessServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "common/kyRandom.h"
#include "gaps/kyStencil.h"
#include "scripting/kyDialogScript.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyMonitorLabelChecks.h"
#include "view3d/kyMonitorPointBase.h"
#include "workspace/kyMonitorComponentTable.h"
#include "workspace/kyRenameStage.h"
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
#include "workspace/kyWorkspaceHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTabBar>
#include <QToolButton>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What the panel asked of its window.
struct Host : kyWorkspaceHost {
    void editTermByTreeIndex(int id) override { edits.append(id); }
    void showHoleForceHistogram(int hole, int fastener, const QColor& colour) override
    {
        histograms.append({hole, fastener});
        histogramColour = colour;
    }
    void setRangeEditorsFromGlobalScale() override { ++globalRanges; }
    void setRangeEditorsFromLocalScale() override { ++localRanges; }
    void onGapScaleVis(bool visible) override { legend.append(visible); }
    void currentStageChanged() override { ++stageChanges; }

    QVector<int> edits;
    QVector<QPair<int, int>> histograms;
    QColor histogramColour;
    int globalRanges = 0;
    int localRanges = 0;
    QVector<bool> legend;
    int stageChanges = 0;
};

// A generated project opened in a scene that the services hand out, and a
// shown panel over it.
struct Opened {
    std::unique_ptr<kyNetScene> scene;
    std::unique_ptr<kyWinWork> panel;
    Host host;

    bool open(const QString& tag, const QStringList& args = {QStringLiteral("--grid=5x4")})
    {
        QString dir;
        if (!kytest::generateProject(tag, args, dir))
            return false;
        headlessServices().setDataPath(kytest::freshDir(tag + "-data"));
        scene = std::make_unique<kyNetScene>(nullptr);
        setErrorDetail(QString());
        const int code = scene->openProject(dir + "/proj.kvr");
        EXPECT_EQ(code, 0) << errorDetail.toStdString();
        if (code != 0 || !scene->loadFixtureModelsAndLibrary(dir + "/proj.kvr"))
            return false;
        headlessServices().setCurrentScene(scene.get());
        panel = std::make_unique<kyWinWork>();
        panel->setHost(&host);
        panel->resize(420, 700);
        panel->show();
        panel->rebuildGeometryTree();
        panel->rebuildInitGapTree();
        return QTest::qWaitForWindowExposed(panel.get(), kytest::eventWaitMs);
    }
    ~Opened()
    {
        panel.reset();
        headlessServices().setCurrentScene(static_cast<kyNetScene*>(nullptr));
    }
    kyWinWork* operator->() const { return panel.get(); }
};

// Shows the tree's tab and clicks the item's row.
void click(QTreeWidget* tree, QTreeWidgetItem* item, Qt::MouseButton button = Qt::LeftButton)
{
    ASSERT_NE(item, nullptr);
    if (auto* tabs = qobject_cast<QTabWidget*>(tree->parentWidget() ? tree->parentWidget()->parentWidget() : nullptr))
        tabs->setCurrentWidget(tree);
    // The page just shown lays its rows out first.
    QApplication::processEvents();
    tree->scrollToItem(item);
    QApplication::processEvents();
    const QRect rect = tree->visualItemRect(item);
    ASSERT_TRUE(rect.isValid()) << item->text(0).toStdString();
    // In column 0 (the handlers act on it alone), right of the check box.
    const int x = tree->columnViewportPosition(0) + tree->columnWidth(0) - 12;
    QTest::mouseClick(tree->viewport(), button, Qt::NoModifier, QPoint(x, rect.center().y()));
}

// Flips an item's check box, then clicks it (the fixture trees act on the
// click and read the new state).
void toggleAndClick(QTreeWidget* tree, QTreeWidgetItem* item)
{
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    click(tree, item);
}

QTreeWidgetItem* findTop(QTreeWidget* tree, const QString& text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

QTreeWidgetItem* findChild(QTreeWidgetItem* parent, const QString& text)
{
    for (int k = 0; parent && k < parent->childCount(); ++k)
        if (parent->child(k)->text(0) == text)
            return parent->child(k);
    return nullptr;
}

bool checked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

} // namespace

// ---------------------------------------------------------------------------
// Panel.

// Eight tree tabs and the Script page in order, the best-fit tree in none;
// the script icon list is empty and 0 wide; at its minimum size the tab
// widget fills the dock below a 16-pixel strip. Without a scene nothing is
// built and the flag ends clear; clearing twice is harmless.
TEST(WorkspacePanel, TabsLayoutAndClearing)
{
    kyWinWork panel;
    QTabWidget* tabs = panel.tabWidget();
    QStringList labels;
    for (int i = 0; i < tabs->count(); ++i)
        labels << tabs->tabText(i);
    EXPECT_EQ(labels, QStringList({"Geometry", "InitGap", "FFE", "Operations", "Hole", "Clamp", "Probe", "Monitor",
                                   "Script"}));
    EXPECT_EQ(tabs->widget(2), panel.fastenerTree());
    EXPECT_EQ(tabs->widget(3), panel.stageTree());
    EXPECT_EQ(tabs->indexOf(panel.bestFitTree()), -1);
    EXPECT_EQ(panel.bestFitTree()->parent(), nullptr);
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    EXPECT_EQ(panel.scriptIconList()->count(), 0);
    EXPECT_EQ(panel.scriptIconList()->maximumWidth(), 0);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral(" "));
    EXPECT_EQ(panel.objectName(), QStringLiteral("Workspace window"));
    EXPECT_EQ(panel.features(), QDockWidget::NoDockWidgetFeatures);

    panel.resize(250, 350);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, kytest::eventWaitMs));
    EXPECT_EQ(tabs->geometry(), QRect(0, 16, 250, 334));

    headlessServices().setCurrentScene(static_cast<kyNetScene*>(nullptr));
    panel.rebuilding = true;
    panel.rebuildGeometryTree();
    EXPECT_FALSE(panel.rebuilding);
    for (auto rebuild : {&kyWinWork::rebuildFastenerTree, &kyWinWork::rebuildProbeTree, &kyWinWork::rebuildHoleTree,
                         &kyWinWork::rebuildStageTree, &kyWinWork::rebuildBestFitTree, &kyWinWork::rebuildInitGapTree}) {
        panel.rebuilding = true;
        (panel.*rebuild)();
        EXPECT_FALSE(panel.rebuilding);
    }
    EXPECT_EQ(panel.stageTree()->topLevelItemCount(), 0);
    EXPECT_FALSE(panel.treesReady);
    panel.clearAll();
    panel.clearAll();
}

// Every tab stays in sight however narrow the panel: too narrow for the
// labels, the tabs show their icons (the labels stay their texts and tool
// tips) instead of hiding behind scroll arrows; wide enough, the labels.
TEST(WorkspacePanel, NarrowPanelKeepsEveryTabInSight)
{
    kyWinWork panel;
    QTabWidget* tabs = panel.tabWidget();
    QTabBar* bar = tabs->tabBar();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, kytest::eventWaitMs));
    for (int width : {250, 330, 1200}) {
        SCOPED_TRACE(width);
        panel.resize(width, 400);
        QApplication::processEvents();
        for (int i = 0; i < tabs->count(); ++i) {
            EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << i;
            EXPECT_EQ(tabs->tabToolTip(i), tabs->tabText(i));
        }
        for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());
    }
    // At full width each tab is wide enough for its label.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(tabs->tabText(i))) << i;
    // Narrow again: the icons alone.
    panel.resize(250, 400);
    QApplication::processEvents();
    EXPECT_LT(bar->tabRect(3).width(), bar->fontMetrics().horizontalAdvance(tabs->tabText(3)));
}

// The script runner fills the Script page of the narrowest panel with every
// control in sight, and grows with a wider panel.
TEST(WorkspacePanel, ScriptRunnerFitsThePanel)
{
    kyWinWork panel;
    QTabWidget* tabs = panel.tabWidget();
    tabs->setCurrentIndex(tabs->count() - 1);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, kytest::eventWaitMs));
    kyDialogScript* form = panel.scriptRunner();
    auto* scroll = qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    int narrowWidth = 0;
    for (int width : {panel.minimumWidth(), 400}) {
        SCOPED_TRACE(width);
        panel.resize(width, 560);
        QApplication::processEvents();
        const int room = scroll->viewport()->width();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        EXPECT_EQ(form->width(), room);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->m_lineFileName, form->m_buttonOpen, form->m_listScript, form->m_labelTimeout,
                 form->m_spinTimeout, form->m_buttonStop, form->m_lineStatus, form->m_buttonRestart, form->m_buttonGo,
                 form->m_buttonStep, form->m_buttonContinue, form->m_buttonRun}) {
            const QRect r(w->mapTo(form, QPoint(0, 0)), w->size());
            EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
            EXPECT_LE(r.right(), room - 1) << w->objectName().toStdString();
            EXPECT_GT(r.width(), 20) << w->objectName().toStdString();
        }
        // The time-out's label is not cut.
        EXPECT_GE(form->m_labelTimeout->width(),
                  form->m_labelTimeout->fontMetrics().horizontalAdvance(form->m_labelTimeout->text()));
        if (width == panel.minimumWidth())
            narrowWidth = form->m_listScript->width();
        else
            EXPECT_GT(form->m_listScript->width(), narrowWidth);
    }
}

// For generated projects of several layouts every tree shows the scene; a
// clear empties them all and a rebuild brings the same rows back.
TEST(WorkspaceTrees, RowsEqualTheScene)
{
    const QList<QStringList> variants = {{"--grid=5x4"}, {"--grid=6x5", "--plates=3"}, {"--grid=6x4", "--nets=2"},
                                         {"--tiny"}, {"--grid=5x5", "--plates=3", "--fixed=0", "--seed=7"}};
    int n = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Opened o;
        ASSERT_TRUE(o.open(QStringLiteral("rows%1").arg(n++), args));
        EXPECT_TRUE(o->treesReady);
        kytest::expectTreesMatchScene(*o.panel, *o.scene);
        EXPECT_GT(o.scene->holes.size(), 0);
        EXPECT_GT(o.scene->stencils.size(), 0);

        o->clearAll();
        for (QTreeWidget* tree : std::initializer_list<QTreeWidget*>{o->geometryTree(), o->initGapTree(),
                                                                     o->holeTree(), o->fastenerTree(),
                                                                     o->clampTree(), o->probeTree(),
                                                                     o->monitorTree(), o->stageTree(),
                                                                     o->bestFitTree()})
            EXPECT_EQ(tree->topLevelItemCount(), 0);
        o->rebuildGeometryTree();
        o->rebuildInitGapTree();
        kytest::expectTreesMatchScene(*o.panel, *o.scene);
    }
}

// A seeded sequence of edits through the stage tree's clicks and menu and
// through the scene's fixture operations, each followed by the rebuilds its
// undo command makes: after every step every tree shows the scene.
TEST(WorkspaceTrees, FollowRandomEdits)
{
    const QList<QStringList> variants = {{"--grid=6x5", "--plates=3", "--seed=11"}, {"--grid=5x4", "--seed=4"}};
    int n = 0;
    for (const QStringList& args : variants) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Opened o;
        ASSERT_TRUE(o.open(QStringLiteral("randomedits%1").arg(n), args));
        kyNetScene& scene = *o.scene;
        ASSERT_FALSE(scene.fixtureLibrary.prototypes.isEmpty());
        kyWinTreeOperation* tree = o->stageTree();
        QString choice;
        tree->menuRunner = [&](QMenu* menu, const QPoint&) {
            for (QAction* a : menu->actions())
                if (a->text() == choice)
                    a->trigger();
        };
        auto& prompts = unattendedPrompts();
        prompts.clearAnswers();
        QRandomGenerator random(quint32(100 + n++));
        for (int step = 0; step < 30; ++step) {
            const int action = random.bounded(6);
            SCOPED_TRACE(QStringLiteral("step %1 action %2").arg(step).arg(action).toStdString());
            const int stages = scene.stages.size();
            switch (action) {
            case 0: { // install a library fixture in a free hole
                QVector<int> free;
                for (int h = 0; h < scene.holes.size(); ++h)
                    if (!scene.holes[h]->installedFixture)
                        free << h;
                if (free.isEmpty())
                    break;
                const auto& library = scene.fixtureLibrary.prototypes;
                scene.installFixtureInHole(library[random.bounded(library.size())],
                                           free[random.bounded(free.size())]);
                o->rebuildStageTree();
                o->rebuildFastenerTree();
                break;
            }
            case 1: // remove a term of the current stage
                if (scene.stageTermCount() > 0) {
                    scene.removeStageTermAt(random.bounded(scene.stageTermCount()));
                    o->rebuildStageTree();
                    o->rebuildFastenerTree();
                    o->rebuildProbeTree();
                    o->rebuildHoleTree();
                }
                break;
            case 2: // click a stage: it becomes current
                click(tree, tree->topLevelItem(random.bounded(stages)));
                break;
            case 3: // switch a stage's load
            {
                QTreeWidgetItem* stage = tree->topLevelItem(random.bounded(stages));
                stage->setExpanded(true);
                click(tree, stage->child(stage->childCount() - 1));
                break;
            }
            case 4: // copy a stage
                if (stages < 5) {
                    choice = "Copy";
                    click(tree, tree->topLevelItem(random.bounded(stages)), Qt::RightButton);
                }
                break;
            default: // delete a stage, one always left
                if (stages > 1) {
                    choice = "Delete";
                    prompts.queueAnswer(int(kyPromptService::Yes));
                    click(tree, tree->topLevelItem(random.bounded(stages)), Qt::RightButton);
                    EXPECT_EQ(scene.stages.size(), stages - 1);
                }
                break;
            }
            kytest::expectTreesMatchScene(*o.panel, scene);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// Services that hand the edit commands' tree rebuilds to the panel, as the
// main window does.
struct PanelServices : kytest::kyTestServices {
    kyWinWork* panel = nullptr;
    void rebuildStageTree() override { panel->rebuildStageTree(); }
    void rebuildFastenerTree() override { panel->rebuildFastenerTree(); }
    void rebuildHoleTree() override { panel->rebuildHoleTree(); }
    void rebuildProbeTree() override { panel->rebuildProbeTree(); }
};

// Seeded sessions of the undoable edit commands (every kind, arguments drawn
// from the scene, some out of range) with undo and redo interleaved, each
// command rebuilding only the trees it names: after every push, undo and
// redo every tree shows the scene.
TEST(WorkspaceTrees, FollowCommandsUndoAndRedo)
{
    const QList<QStringList> variants = {{"--grid=6x5", "--plates=3", "--seed=3"},
                                         {"--grid=7x4", "--seed=9"},
                                         {"--grid=5x5", "--plates=3", "--fixed=0", "--seed=2"}};
    int n = 0;
    for (const QStringList& args : variants) {
        Opened o;
        ASSERT_TRUE(o.open(QStringLiteral("undoredo%1").arg(n++), args));
        kyNetScene& scene = *o.scene;
        for (const unsigned seed : {5u, 23u}) {
            SCOPED_TRACE(QStringLiteral("%1 seed %2").arg(args.join(' ')).arg(seed).toStdString());
            PanelServices services;
            services.setDataPath(headlessServices().dataPath());
            services.setCurrentScene(&scene);
            services.panel = o.panel.get();
            kytest::QuietPrompts quiet;
            QUndoStack stack;
            kySrand(seed);
            int done[3] = {0, 0, 0};
            const int floor = scene.holes.size() * 2 / 3;
            for (int step = 0; step < 60; ++step) {
                const char what = kytest::randomStep(scene, stack, floor);
                SCOPED_TRACE(QStringLiteral("step %1 '%2' %3")
                                 .arg(step)
                                 .arg(QLatin1Char(what))
                                 .arg(what == 'u' ? stack.redoText() : stack.undoText())
                                 .toStdString());
                if (what == '-')
                    continue;
                ++done[what == 'p' ? 0 : what == 'u' ? 1 : 2];
                kytest::expectTreesMatchScene(*o.panel, scene);
                if (::testing::Test::HasFailure())
                    return;
            }
            // Back to the opened scene: every tree follows the undo of all.
            while (stack.canUndo())
                stack.undo();
            kytest::expectTreesMatchScene(*o.panel, scene);
            EXPECT_GT(done[0], 5);
            EXPECT_GT(done[1], 3);
            EXPECT_GT(done[2], 1);
            stack.clear();
        }
    }
}

// ---------------------------------------------------------------------------
// Fixture, probe and hole trees.

// The colour switches exclude each other; the visibility switches write the
// kind flags; a rebuild reads the flags back.
TEST(FixtureTrees, SwitchesFollowAndSetTheScene)
{
    Opened o;
    ASSERT_TRUE(o.open("switches"));
    kyWinTreeFFE* ffe = o->fastenerTree();
    QTreeWidgetItem* colour = findTop(ffe, "Color by");
    QTreeWidgetItem* diameter = findChild(colour, "Diameter");
    QTreeWidgetItem* tension = findChild(colour, "Tension");
    toggleAndClick(ffe, diameter);
    EXPECT_TRUE(o.scene->colourFastenersByDiameter);
    EXPECT_TRUE(tension->isDisabled());
    toggleAndClick(ffe, diameter);
    EXPECT_FALSE(o.scene->colourFastenersByDiameter);
    EXPECT_FALSE(tension->isDisabled());
    o->rebuildFastenerTree();
    diameter = findChild(findTop(ffe, "Color by"), "Diameter");
    tension = findChild(findTop(ffe, "Color by"), "Tension");
    EXPECT_FALSE(checked(diameter) || checked(tension) || diameter->isDisabled() || tension->isDisabled());
    o.scene->colourFastenersByForce = true;
    o->rebuildFastenerTree();
    EXPECT_TRUE(checked(findChild(findTop(ffe, "Color by"), "Tension")));
    EXPECT_TRUE(findChild(findTop(ffe, "Color by"), "Diameter")->isDisabled());

    // Each visibility switch writes the flag of its own kind.
    const struct {
        QTreeWidget* tree;
        const char* header;
        const char* label;
        int kind;
    } switches[] = {{ffe, "Inlay FFE", "Fasteners visible", kyTERM_FASTENER},
                    {ffe, "Inlay FFE", "Rivets visible", kyTERM_RIVET},
                    {ffe, "Inlay FFE", "Drills visible", kyTERM_DRILL},
                    {o->clampTree(), "Inlay Clamps", "Clamps visible", kyTERM_CLAMP},
                    {o->probeTree(), "Inlay Probe", "Probes visible", kyTERM_PROBE},
                    {o->holeTree(), "Inlay Hole", "Holes visible", kyTERM_HOLE}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.label);
        QTreeWidgetItem* item = findChild(findTop(s.tree, s.header), s.label);
        ASSERT_TRUE(checked(item));
        toggleAndClick(s.tree, item);
        for (int k = 0; k < kyGlScene::termKindCount; ++k)
            EXPECT_EQ(o.scene->termsVisible[k], k != s.kind);
        toggleAndClick(s.tree, item);
        EXPECT_TRUE(o.scene->termsVisible[s.kind]);
    }

    // Hole colour modes: one at a time; none leaves mode 3.
    kyWinTreeHole* holes = o->holeTree();
    QTreeWidgetItem* initial = findChild(findTop(holes, "Color by"), "Initial eccentricity");
    toggleAndClick(holes, initial);
    EXPECT_EQ(o.scene->holeColouring, 1);
    for (const char* other : {"Residual eccentricity", "Initial tangential gap"})
        EXPECT_TRUE(findChild(findTop(holes, "Color by"), other)->isDisabled());
    toggleAndClick(holes, initial);
    EXPECT_EQ(o.scene->holeColouring, 3);
    for (const char* other : {"Residual eccentricity", "Initial tangential gap"})
        EXPECT_FALSE(findChild(findTop(holes, "Color by"), other)->isDisabled());
    o.scene->holeColouring = 2;
    o->rebuildHoleTree();
    QTreeWidgetItem* modes = findTop(holes, "Color by");
    EXPECT_TRUE(checked(modes->child(2)) && !modes->child(2)->isDisabled());
    EXPECT_TRUE(modes->child(0)->isDisabled() && modes->child(1)->isDisabled());
}

// A hole clicked in the hole tree is the one marked (the earlier mark goes);
// its group's click clears every mark and shows or hides the group; a
// double click runs the click once more.
TEST(FixtureTrees, HoleAndGroupClicks)
{
    Opened o;
    ASSERT_TRUE(o.open("holeclicks", {"--grid=8x6"}));
    kyWinTreeHole* tree = o->holeTree();
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !group; ++i)
        if (treeItemKind(tree->topLevelItem(i)) == kyITEM_DIAMETER_GROUP && tree->topLevelItem(i)->childCount() >= 2)
            group = tree->topLevelItem(i);
    ASSERT_NE(group, nullptr);
    group->setExpanded(true);
    const int first = treeItemIndex(group->child(0));
    const int second = treeItemIndex(group->child(1));
    click(tree, group->child(1));
    click(tree, group->child(0));
    for (int h = 0; h < o.scene->holes.size(); ++h)
        EXPECT_EQ(o.scene->holes[h]->treeCurrent, h == first) << h;
    // A double click: press, release, double click, release.
    int clicks = 0, activations = 0;
    QObject::connect(tree, &QTreeWidget::itemClicked, [&] { ++clicks; });
    QObject::connect(tree, &QTreeWidget::itemActivated, [&] { ++activations; });
    const QPoint at(tree->columnWidth(0) - 12, tree->visualItemRect(group->child(1)).center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_GE(clicks, 1);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(o.scene->holes[second]->treeCurrent);
    EXPECT_FALSE(o.scene->holes[first]->treeCurrent);

    const int g = treeItemIndex(group);
    toggleAndClick(tree, group);
    EXPECT_FALSE(o.scene->diameterGroupsVisible[g]);
    EXPECT_TRUE(o.scene->holeSizeHidden(o.scene->holes[first]->size));
    for (const kyHoleTerm* hole : o.scene->holes)
        EXPECT_FALSE(hole->treeCurrent);
    toggleAndClick(tree, group);
    EXPECT_TRUE(o.scene->diameterGroupsVisible[g]);
}

// Items name what they stand for by kind and index apart: with 21 library
// prototypes, fasteners of prototypes 19 and 20 (whose packed value would
// read as a hole) mark no hole on a click, a right click shows their own
// hole's histogram and edits nothing; a clamp named like a prototype leaves
// the prototype's shown flag alone.
TEST(FixtureTrees, KindAndIndexNeverMistakenForAnother)
{
    Opened o;
    ASSERT_TRUE(o.open("kinds", {"--grid=8x6"}));
    kyNetScene& scene = *o.scene;
    kyFixtureLibrary& library = scene.fixtureLibrary;
    while (library.prototypes.size() < 21) {
        kyThroughConnectionTerm* p = library.addNew(kyTERM_FASTENER);
        ASSERT_NE(p, nullptr);
        p->name = QStringLiteral("Proto%1").arg(library.prototypes.size() - 1);
    }
    ASSERT_GE(scene.holes.size(), 3);
    int installed = 0;
    for (int h = 0; h < scene.holes.size() && installed < 2; ++h)
        if (!scene.holes[h]->installedFixture) {
            ASSERT_TRUE(scene.installFixtureInHole(library.prototypes[19 + installed], h));
            ++installed;
        }
    ASSERT_EQ(installed, 2);
    auto* clamp = new kyClampTerm;
    clamp->name = library.prototypes[19]->name;
    scene.currentStagePtr()->addTerm(clamp);
    o->rebuildFastenerTree();
    o->rebuildStageTree();
    kytest::expectTreesMatchScene(*o.panel, scene);

    kyWinTreeFFE* ffe = o->fastenerTree();
    for (int p : {19, 20}) {
        SCOPED_TRACE(p);
        QTreeWidgetItem* proto = findTop(ffe, library.prototypes[p]->name);
        ASSERT_NE(proto, nullptr);
        EXPECT_EQ(treeItemKind(proto), kyITEM_PROTOTYPE);
        EXPECT_EQ(treeItemIndex(proto), p);
        proto->setExpanded(true);
        QTreeWidgetItem* fastener = proto->child(0);
        const int t = treeItemIndex(fastener);
        const auto* term = dynamic_cast<const kyFastenerTerm*>(scene.stageTermAt(t));
        ASSERT_NE(term, nullptr);
        click(ffe, fastener);
        for (const kyHoleTerm* hole : scene.holes)
            EXPECT_FALSE(hole->treeCurrent);
        EXPECT_TRUE(term->treeCurrent) << "the current item marks its term";
        o.host.histograms.clear();
        click(ffe, fastener, Qt::RightButton);
        ASSERT_EQ(o.host.histograms.size(), 1);
        EXPECT_EQ(o.host.histograms[0], qMakePair(term->holeIndex, t));
        EXPECT_EQ(o.host.histogramColour.rgba(), term->color);
        EXPECT_TRUE(o.host.edits.isEmpty());
    }
    // Right clicks on a top-level item or a switch edit nothing and show no histogram.
    o.host.histograms.clear();
    click(ffe, findTop(ffe, "Inlay FFE"), Qt::RightButton);
    click(ffe, findTop(ffe, library.prototypes[19]->name), Qt::RightButton);
    click(ffe, findChild(findTop(ffe, "Inlay FFE"), "Rivets visible"), Qt::RightButton);
    EXPECT_TRUE(o.host.histograms.isEmpty());
    EXPECT_TRUE(o.host.edits.isEmpty());

    // The prototype item shows or hides its prototype; the clamp of the same
    // name does not.
    auto* proto19 = dynamic_cast<kyFixtureTerm*>(library.prototypes[19]);
    toggleAndClick(ffe, findTop(ffe, proto19->name));
    EXPECT_FALSE(proto19->visible);
    toggleAndClick(ffe, findTop(ffe, proto19->name));
    EXPECT_TRUE(proto19->visible);
    QTreeWidgetItem* clampItem = findTop(o->clampTree(), proto19->name);
    ASSERT_NE(clampItem, nullptr);
    EXPECT_EQ(treeItemKind(clampItem), kyITEM_CLAMP);
    click(o->clampTree(), clampItem);
    EXPECT_TRUE(proto19->visible);

    // The prototype as current item marks every term of its name.
    click(ffe, findTop(ffe, proto19->name));
    for (int t = 0; t < scene.stageTermCount(); ++t)
        EXPECT_EQ(scene.stageTermAt(t)->treeCurrent, scene.stageTermAt(t)->name == proto19->name) << t;
}

// Clamps and probes list parts, direction and (probes) result, the numbers
// in the user's locale's form; a stage without probes shows only the switch.
TEST(FixtureTrees, ClampAndProbeRows)
{
    Opened o;
    ASSERT_TRUE(o.open("clampprobe"));
    EXPECT_EQ(o->probeTree()->topLevelItemCount(), 1);
    EXPECT_EQ(o->probeTree()->topLevelItem(0)->text(0), QStringLiteral("Inlay Probe"));
    auto* probe = new kyProbeTerm;
    probe->name = "P1";
    probe->partIndices = {0, 1};
    probe->normal = kyV3d(0, 0, 1);
    probe->result = 0.125f;
    auto* clamp = new kyClampTerm;
    clamp->name = "C1";
    clamp->partIndices = {1};
    clamp->normal = kyV3d(0.5f, 0, -1);
    o.scene->currentStagePtr()->addTerm(probe);
    o.scene->currentStagePtr()->addTerm(clamp);
    // Under German the three numbers of a direction are parted by "; ".
    const struct {
        const char* locale;
        const char* direction;
        const char* result;
        const char* clampDirection;
    } cases[] = {{"C", " 0.000,  0.000,  1.000", "0.125", " 0.500,  0.000, -1.000"},
                 {"de_DE", " 0,000;  0,000;  1,000", "0,125", " 0,500;  0,000; -1,000"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.locale);
        kytest::LocaleScope in(k.locale);
        o->rebuildGeometryTree();
        o->rebuildFastenerTree();
        o->rebuildProbeTree();
        o->rebuildHoleTree();
        o->rebuildStageTree();
        o->rebuildBestFitTree();
        o->rebuildInitGapTree();
        kytest::expectTreesMatchScene(*o.panel, *o.scene);
        QTreeWidgetItem* p = findTop(o->probeTree(), "P1");
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->childCount(), 3);
        EXPECT_EQ(p->child(0)->text(1), o.scene->getPartName(0) + " " + o.scene->getPartName(1) + " ");
        EXPECT_EQ(p->child(1)->text(0), QStringLiteral("Direction (x y z), m"));
        EXPECT_EQ(p->child(1)->text(1), QString::fromLatin1(k.direction));
        EXPECT_EQ(p->child(2)->text(1), QString::fromLatin1(k.result));
        QTreeWidgetItem* c = findTop(o->clampTree(), "C1");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(c->childCount(), 2);
        EXPECT_EQ(c->child(1)->text(1), QString::fromLatin1(k.clampDirection));
    }
}

// ---------------------------------------------------------------------------
// Stage tree.

// Names (an empty one as "Stage#" and the position), the current stage
// selected, part rows, counts and the load row.
TEST(StageTree, RowsOfEachStage)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Opened o;
    ASSERT_TRUE(o.open("stagerows"));
    kyNetScene& scene = *o.scene;
    ASSERT_EQ(scene.stages.size(), 2);
    scene.stages[0]->name.clear();
    scene.stages[1]->setGravityLoadFile("g.dat");
    scene.stages[1]->gravity = kyV3d(0, -9.81f, 0.5f);
    o->rebuildStageTree();
    kyWinTreeOperation* tree = o->stageTree();
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Sequential stages"));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Stage#0"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), scene.stages[1]->name);
    EXPECT_TRUE(tree->topLevelItem(scene.currentStage)->isSelected());
    QTreeWidgetItem* stage = tree->topLevelItem(1);
    const int parts = scene.stages[1]->parts.size();
    ASSERT_EQ(stage->childCount(), parts + 5);
    for (int j = 0; j < parts; ++j) {
        EXPECT_EQ(stage->child(j)->text(0), scene.getPartName(j));
        EXPECT_EQ(stage->child(j)->text(1), QStringLiteral("included in computations"));
        EXPECT_EQ(stage->child(j)->flags(), Qt::ItemIsEnabled);
    }
    EXPECT_EQ(stage->child(parts)->text(0), QStringLiteral("Number of holes"));
    EXPECT_EQ(stage->child(parts + 4)->text(0), QStringLiteral("External load"));
    EXPECT_EQ(stage->child(parts + 4)->text(1), QStringLiteral("Gravity (0; -9.81; 0.5)"));
    EXPECT_EQ(tree->topLevelItem(0)->child(tree->topLevelItem(0)->childCount() - 1)->text(1),
              QStringLiteral("No load"));
    kytest::expectTreesMatchScene(*o.panel, scene);
}

// The load row switches the stage's load (indicator green); a part named
// "Payload" switches nothing; a click on another stage makes it current,
// relinks the holes and tells the window; clicking it again changes nothing.
TEST(StageTree, LoadRowAndStageClicks)
{
    Opened o;
    ASSERT_TRUE(o.open("stageclicks"));
    kyNetScene& scene = *o.scene;
    scene.project.partNames[0] = QStringLiteral("Payload");
    o->rebuildGeometryTree();
    o->rebuildInitGapTree();
    kyWinTreeOperation* tree = o->stageTree();
    const int current = scene.currentStage;
    QTreeWidgetItem* stage = tree->topLevelItem(current);
    stage->setExpanded(true);
    ASSERT_EQ(stage->child(0)->text(0), QStringLiteral("Payload"));
    click(tree, stage->child(0));
    EXPECT_FALSE(scene.stages[current]->loadIncluded);

    headlessServices().clearRecords();
    scene.calcOutdated = false;
    stage = tree->topLevelItem(current);
    stage->setExpanded(true);
    click(tree, stage->child(stage->childCount() - 1));
    EXPECT_TRUE(scene.stages[current]->loadIncluded);
    EXPECT_TRUE(scene.calcOutdated);
    EXPECT_EQ(headlessServices().calcState(), 1);
    // Rebuilt: collapsed, the current stage selected, the row checked.
    stage = tree->topLevelItem(current);
    EXPECT_FALSE(stage->isExpanded());
    EXPECT_TRUE(stage->isSelected());
    EXPECT_TRUE(checked(stage->child(stage->childCount() - 1)));
    stage->setExpanded(true);
    click(tree, stage->child(stage->childCount() - 1));
    EXPECT_FALSE(scene.stages[current]->loadIncluded);

    // The other stage (empty): current, holes relinked, trees rebuilt.
    const int other = 1 - current;
    ASSERT_GT(scene.stages[current]->termCount(), 0);
    click(tree, tree->topLevelItem(other));
    EXPECT_EQ(scene.currentStage, other);
    EXPECT_TRUE(scene.stages[other]->current);
    EXPECT_FALSE(scene.stages[current]->current);
    for (const kyHoleTerm* hole : scene.holes)
        EXPECT_EQ(hole->installedFixture, nullptr);
    EXPECT_EQ(o.host.stageChanges, 1);
    kytest::expectTreesMatchScene(*o.panel, scene);
    click(tree, tree->topLevelItem(other));
    EXPECT_EQ(o.host.stageChanges, 1);
    EXPECT_EQ(scene.currentStage, other);
}

// The stage menu: no menu over a child row; Copy, Rename, Delete over a
// stage; Copy appends a copy; Delete asks (No keeps it, Yes deletes and the
// first stage left is current); Rename to an empty name shows "Stage#".
TEST(StageTree, MenuCopyDeleteRename)
{
    Opened o;
    ASSERT_TRUE(o.open("stagemenu"));
    kyNetScene& scene = *o.scene;
    kyWinTreeOperation* tree = o->stageTree();
    QString choice;
    QStringList shown;
    tree->menuRunner = [&](QMenu* menu, const QPoint&) {
        shown.clear();
        for (QAction* a : menu->actions())
            shown << a->text();
        for (QAction* a : menu->actions())
            if (a->text() == choice)
                a->trigger();
    };
    QTreeWidgetItem* stage = tree->topLevelItem(0);
    stage->setExpanded(true);
    click(tree, stage->child(0), Qt::RightButton);
    EXPECT_TRUE(shown.isEmpty());

    choice = "Copy";
    const QString name0 = scene.stages[0]->name;
    click(tree, tree->topLevelItem(0), Qt::RightButton);
    EXPECT_EQ(shown, QStringList({"Copy", "Rename", "Delete"}));
    ASSERT_EQ(scene.stages.size(), 3);
    EXPECT_EQ(scene.stages[2]->name, name0);
    EXPECT_FALSE(scene.stages[2]->current);
    EXPECT_EQ(tree->topLevelItemCount(), 3);

    auto& prompts = unattendedPrompts();
    prompts.clearAnswers();
    prompts.queueAnswer(int(kyPromptService::No));
    choice = "Delete";
    click(tree, tree->topLevelItem(1), Qt::RightButton);
    EXPECT_EQ(scene.stages.size(), 3);
    prompts.queueAnswer(int(kyPromptService::Yes));
    const int current = scene.currentStage;
    click(tree, tree->topLevelItem(current), Qt::RightButton);
    ASSERT_EQ(scene.stages.size(), 2);
    EXPECT_EQ(scene.currentStage, 0);
    EXPECT_TRUE(scene.stages[0]->current);
    kytest::expectTreesMatchScene(*o.panel, scene);

    // Rename: the unattended prompts run the dialog; a service of our own
    // types into it first.
    struct Typing : kyUnattendedPrompts {
        QString text;
        bool escape = false; // Escape after typing, then the focus leaves
        using kyPromptService::exec;
        int exec(QDialog* dialog, int) override
        {
            auto* rename = qobject_cast<kyRenameStage*>(dialog);
            if (!rename)
                return 0;
            EXPECT_EQ(rename->windowTitle(), QStringLiteral("Rename stage"));
            EXPECT_EQ(rename->size(), QSize(317, 63));
            // The label's text is not hidden under the line edit.
            const QLabel* label = rename->findChild<QLabel*>();
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
            EXPECT_GT(rename->nameEdit()->geometry().left(), label->geometry().right());
            rename->nameEdit()->setText(text);
            if (escape) {
                rename->show();
                QTest::keyClick(rename->nameEdit(), Qt::Key_Escape);
                EXPECT_FALSE(rename->isVisible());
            }
            emit rename->nameEdit()->editingFinished();
            return rename->result();
        }
    } typing;
    const bool wasUnattended = kyPromptService::isUnattended();
    kyPromptService::setUnattended(false);
    kyPromptService::install(&typing);
    choice = "Rename";
    typing.text = "Wing box";
    click(tree, tree->topLevelItem(1), Qt::RightButton);
    EXPECT_EQ(scene.stages[1]->name, QStringLiteral("Wing box"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Wing box"));
    // Escape cancels: the name typed before it is not taken.
    typing.text = "Fuselage";
    typing.escape = true;
    click(tree, tree->topLevelItem(1), Qt::RightButton);
    EXPECT_EQ(scene.stages[1]->name, QStringLiteral("Wing box"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Wing box"));
    typing.escape = false;
    typing.text.clear();
    click(tree, tree->topLevelItem(1), Qt::RightButton);
    EXPECT_TRUE(scene.stages[1]->name.isEmpty());
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Stage#1"));
    kyPromptService::install(nullptr);
    kyPromptService::setUnattended(wasUnattended);
}

// ---------------------------------------------------------------------------
// Geometry and monitor trees.

// Nets as radio buttons; lines, nodes, rose, grid and projected points;
// hiding a part disables its neighbour rows; the range editors and legend
// follow every change.
TEST(GeometryTree, SwitchesWriteTheSceneAndTheView)
{
    Opened o;
    ASSERT_TRUE(o.open("geometry", {"--grid=5x4", "--nets=3"}));
    kyNetScene& scene = *o.scene;
    kyWinTreeGeometry* tree = o->geometryTree();
    QTreeWidgetItem* nets = findTop(tree, "Calculation nets");
    ASSERT_EQ(nets->childCount(), 3);
    EXPECT_TRUE(nets->child(0)->text(0).startsWith("Base net "));
    EXPECT_TRUE(nets->child(2)->text(0).startsWith("Multinet_2 "));
    nets->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(scene.shownCalcNet, 0);
    nets->child(2)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(scene.shownCalcNet, 2);
    EXPECT_FALSE(checked(nets->child(0)));
    EXPECT_TRUE(checked(nets->child(2)));
    nets->child(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(scene.shownCalcNet, -1);

    QTreeWidgetItem* rendering = findTop(tree, "Rendering options");
    findChild(rendering, "Lines")->setCheckState(0, Qt::Checked);
    findChild(rendering, "Nodes")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(scene.drawFlags() & 6, 6);
    findChild(rendering, "Lines")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(scene.drawFlags() & 6, 4);
    findTop(tree, "Coordinate grid")->setCheckState(0, Qt::Checked);
    findTop(tree, "Projected points")->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.coordinateGridShown && scene.projectedPointsShown);
    EXPECT_TRUE(checked(findTop(tree, "Directional rose")));

    o.host.legend.clear();
    scene.scaleMode = kySCALE_GLOBAL;
    findTop(tree, "Coordinate grid")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(o.host.globalRanges, 1);
    scene.scaleMode = kySCALE_LOCAL;
    findTop(tree, "Coordinate grid")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(o.host.localRanges, 1);
    scene.scaleMode = kySCALE_USER;
    findTop(tree, "Coordinate grid")->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(o.host.globalRanges + o.host.localRanges, 2);
    EXPECT_EQ(o.host.legend.size(), 3);

    // Part 0 is coloured against its first neighbour after the rebuild.
    QTreeWidgetItem* part0 = findTop(tree, "Parts")->child(0);
    ASSERT_GT(part0->childCount(), 0);
    EXPECT_TRUE(checked(part0->child(0)));
    EXPECT_EQ(scene.partDisplayLists[0].items, QVector<int>({treeItemIndex(part0->child(0))}));
    part0->child(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(scene.partDisplayLists[0].items.isEmpty());
    part0->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(scene.partVisible[0]);
    EXPECT_TRUE(part0->child(0)->isDisabled());
    part0->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.partDisplayLists[0].items.isEmpty()) << "a disabled row changes nothing";
    part0->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.partVisible[0]);
    EXPECT_FALSE(part0->child(0)->isDisabled());
}

// The monitor tree: per type Name, Position and its check entries (3-D
// points 28 entries of which six cover three values), the point rows with
// every value, only the reaction forces of node points checked; type
// switches write the shown-type flags; the view's labels and the report
// read the tree; inverting twice restores the checks; a click marks one
// point.
TEST(MonitorTree, TableRowsChecksAndClicks)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Opened o;
    ASSERT_TRUE(o.open("monitor"));
    kyNetScene& scene = *o.scene;
    ASSERT_GE(scene.monitorPoints.count(), 2);
    kyWinTreeMonitor* tree = o->monitorTree();
    ASSERT_EQ(tree->topLevelItemCount(), 7);
    QTreeWidgetItem* node = tree->topLevelItem(0);
    QTreeWidgetItem* solid = tree->topLevelItem(1);
    EXPECT_EQ(node->text(0), QStringLiteral("MP_NODE"));
    EXPECT_EQ(node->childCount(), 2 + 12);
    EXPECT_EQ(solid->childCount(), 2 + 28);
    int triples = 0;
    for (const kyMonitorComponentEntry& e : kyMonitorComponentTable::row(1))
        triples += e.count == 3;
    EXPECT_EQ(triples, 6);
    EXPECT_FALSE(checked(findChild(node, "Position")));
    EXPECT_TRUE(checked(findChild(solid, "Position")));
    for (int t = 0; t < 6; ++t)
        for (int v = 0; v < monitorComponentCount(t); ++v)
            EXPECT_EQ(isRenderOptionChecked(t, v), t == 0 && v >= 6 && v <= 8) << t << " " << v;
    ASSERT_NE(scene.monitorLabelChecks, nullptr);
    EXPECT_TRUE(scene.monitorLabelChecks->componentChecked(0, 7));
    EXPECT_FALSE(scene.monitorLabelChecks->positionChecked(0));

    QTreeWidgetItem* points = o->monitorPointsItem();
    ASSERT_EQ(points->childCount(), scene.monitorPoints.count());
    QTreeWidgetItem* mp = points->child(0);
    const auto* base = dynamic_cast<const kyMonitorPointBase*>(scene.monitorPoints.at(0));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(mp->childCount(), 3 + base->componentCount);
    EXPECT_EQ(mp->child(1)->text(1), QStringLiteral("MP_NODE"));
    EXPECT_EQ(mp->child(3 + 2)->text(1), QString::number(double(base->values[2]), 'f', 8));

    // Values follow the scene on request.
    auto* writable = dynamic_cast<kyMonitorPointBase*>(scene.monitorPoints.at(0));
    writable->values[2] = 0.25f;
    o->updateMonitorValues();
    EXPECT_EQ(mp->child(5)->text(1), QStringLiteral("0.25000000"));

    // Type switch; points switch; invert twice.
    node->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(scene.monitorTypesVisible[0]);
    node->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.monitorTypesVisible[0]);
    points->setCheckState(0, Qt::Unchecked);
    for (int k = 0; k < points->childCount(); ++k)
        EXPECT_FALSE(checked(points->child(k)));
    EXPECT_FALSE(scene.monitorLabelChecks->pointChecked(0));
    points->child(1)->setCheckState(0, Qt::Checked);
    o->invertMonitorChecks();
    EXPECT_TRUE(checked(points->child(0)) && !checked(points->child(1)));
    o->invertMonitorChecks();
    EXPECT_TRUE(!checked(points->child(0)) && checked(points->child(1)));

    // Clicks: a point marks itself only; the header marks none.
    click(tree, points->child(1));
    EXPECT_FALSE(scene.monitorPoints.at(0)->highlighted);
    EXPECT_TRUE(scene.monitorPoints.at(1)->highlighted);
    click(tree, points);
    for (int k = 0; k < scene.monitorPoints.count(); ++k)
        EXPECT_FALSE(scene.monitorPoints.at(k)->highlighted);

    // After a clear the labels and the report use their defaults again.
    o->clearAll();
    EXPECT_EQ(scene.monitorLabelChecks, nullptr);
    EXPECT_FALSE(isRenderOptionChecked(0, 7));
}

// ---------------------------------------------------------------------------
// Initial-gap tree.

namespace {

struct StencilTree {
    Opened& o;
    kyWinTreeInitGap* tree;
    explicit StencilTree(Opened& opened)
        : o(opened)
        , tree(opened->initGapTree())
    {
        o->tabWidget()->setCurrentWidget(tree);
        tree->expandAll();
    }
    QTreeWidgetItem* master(int stencil, int k) const { return tree->topLevelItem(stencil)->child(0)->child(k); }
    QTreeWidgetItem* slave(int stencil, int k) const { return tree->topLevelItem(stencil)->child(1)->child(k); }
    QPoint at(QTreeWidgetItem* item) const
    {
        tree->scrollToItem(item);
        return tree->visualItemRect(item).center();
    }
    QVector<int> masters(int stencil) const { return o.scene->stencils[stencil]->masterIndices; }
    QStringList masterNames(int stencil) const
    {
        QStringList out;
        for (int k = 0; k < tree->topLevelItem(stencil)->child(0)->childCount(); ++k)
            out << master(stencil, k)->text(0);
        return out;
    }
};

QByteArray dragBytes(int stencil, int point)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(stencil) << qint32(point);
    return bytes;
}

// Sends drag enter, move and drop of the data to the viewport position, as
// a drag from outside the tree delivers them; whether the tree accepted the
// enter.
bool dropFromOutside(QWidget* viewport, const QPoint& pos, const QByteArray& bytes)
{
    QMimeData data;
    data.setData(QStringLiteral("application/x-initgap"), bytes);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    return enter.isAccepted() || move.isAccepted() || drop.isAccepted();
}

} // namespace

// Five columns; point rows show name, value and coordinates; a rebuild
// leaves every stencil value exactly as it was; without stencils only the
// headers.
TEST(InitGapTree, RowsAndExactValues)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Opened o;
    ASSERT_TRUE(o.open("initgaprows"));
    kyWinTreeInitGap* tree = o->initGapTree();
    EXPECT_EQ(tree->columnCount(), 5);
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Stg point name"));
    EXPECT_EQ(tree->headerItem()->text(4), QStringLiteral("Z"));
    EXPECT_EQ(tree->columnWidth(1), 70);
    kyStencil& stencil = *o.scene->stencils[0];
    kyStgPoint p = stencil.masterPoint(0);
    p.value = 0.123456789f;
    stencil.setMasterPoint(0, p);
    o->rebuildInitGapTree();
    EXPECT_EQ(stencil.masterPoint(0).value, 0.123456789f);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->child(0)->text(1), QStringLiteral("0.123457"));
    EXPECT_FALSE(checked(tree->topLevelItem(0)));
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->data(0, Qt::CheckStateRole), QVariant());

    qDeleteAll(o.scene->stencils);
    o.scene->stencils.clear();
    o.scene->stencilFlags.clear();
    o->rebuildInitGapTree();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(tree->columnCount(), 5);
}

// Edits in place: a name (also empty), a value, a coordinate, in the C form
// or the user's locale's; a text that is no number leaves the point, the
// cell shows the point's value again and a box says so; a master value
// shows the stencil's slave values again; a slave edit stores the slave.
TEST(InitGapTree, EditsWriteThePoints)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Opened o;
    ASSERT_TRUE(o.open("initgapedit"));
    StencilTree s(o);
    kyStencil& stencil = *o.scene->stencils[0];
    const kyStgPoint before = stencil.masterPoint(1);
    s.master(0, 1)->setText(0, QStringLiteral("A9"));
    EXPECT_EQ(stencil.masterPoint(1).name, QStringLiteral("A9"));
    s.master(0, 1)->setText(0, QString());
    EXPECT_TRUE(stencil.masterPoint(1).name.isEmpty());
    s.master(0, 1)->setText(3, QStringLiteral("12.5"));
    EXPECT_EQ(stencil.masterPoint(1).y, 12.5f);
    unattendedPrompts().clearTranscript();
    s.master(0, 1)->setText(1, QStringLiteral("wide"));
    EXPECT_EQ(stencil.masterPoint(1).value, before.value);
    const QString held = QString::number(double(before.value), 'g', 6);
    EXPECT_EQ(s.master(0, 1)->text(1), held);
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Stencil points: \"wide\" is no number (type one such as ") + kyTypedNumberForms() + QStringLiteral("); the Init gap of ")
                          + stencil.masterPoint(1).name + QStringLiteral(" stays ") + held + QStringLiteral(".")});
    {
        const QLocale locale;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        s.master(0, 1)->setText(3, QStringLiteral("12,75"));
        EXPECT_EQ(stencil.masterPoint(1).y, 12.75f);
        QLocale::setDefault(locale);
    }
    s.master(0, 1)->setText(1, QStringLiteral("0.0375"));
    EXPECT_EQ(stencil.masterPoint(1).value, 0.0375f);
    for (int k = 0; k < stencil.slaveIndices.size(); ++k)
        EXPECT_EQ(s.slave(0, k)->text(1),
                  QString::number(double(stencil.pointAt(stencil.slaveIndices[k] - 1).value), 'g', 6));
    s.slave(0, 0)->setText(1, QStringLiteral("0.5"));
    EXPECT_EQ(stencil.pointAt(stencil.slaveIndices[0] - 1).value, 0.5f);
}

// Unchecking a stencil hides it and clears the test view; a click on a point
// of a hidden stencil does nothing, on a shown one leaves one sphere.
TEST(InitGapTree, ShowAndMarkPoints)
{
    Opened o;
    ASSERT_TRUE(o.open("initgapmark"));
    StencilTree s(o);
    kyNetScene& scene = *o.scene;
    click(s.tree, s.master(0, 0));
    EXPECT_TRUE(scene.secondDisplayObjects.isEmpty());
    s.tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.stencilFlags[0]);
    click(s.tree, s.master(0, 2));
    click(s.tree, s.slave(0, 1));
    ASSERT_EQ(scene.secondDisplayObjects.size(), 1);
    auto* sphere = qobject_cast<kyGlSphere*>(scene.secondDisplayObjects[0]);
    ASSERT_NE(sphere, nullptr);
    const kyStgPoint p = scene.stencils[0]->pointAt(scene.stencils[0]->slaveIndices[1] - 1);
    EXPECT_FLOAT_EQ(sphere->radius, 1.1f * scene.ballScale);
    EXPECT_EQ(sphere->slices, 16);
    EXPECT_FLOAT_EQ(sphere->modelMatrix.m[12], p.y);
    EXPECT_FLOAT_EQ(sphere->modelMatrix.m[13], p.z);
    EXPECT_FLOAT_EQ(sphere->modelMatrix.m[14], p.x);
    s.tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(scene.stencilFlags[0]);
    EXPECT_TRUE(scene.secondDisplayObjects.isEmpty());
}

// Ctrl+V pastes the clipboard's lines from the selected row down: a word
// names a point, an empty line skips a row, a number sets the value; extra
// lines are dropped; without a selected point row nothing changes; the tree
// takes every other key.
TEST(InitGapTree, PasteAndKeys)
{
    Opened o;
    ASSERT_TRUE(o.open("initgappaste"));
    StencilTree s(o);
    kyStencil& stencil = *o.scene->stencils[0];
    const QString thirdName = stencil.masterPoint(2).name;
    QApplication::clipboard()->setText(QStringLiteral("Corner\n\n1.5\n7\n8\n9\n10"));
    s.tree->clearSelection();
    QTest::keyClick(s.tree, Qt::Key_V, Qt::ControlModifier);
    EXPECT_NE(stencil.masterPoint(1).name, QStringLiteral("Corner"));
    s.tree->topLevelItem(0)->setSelected(true);
    QTest::keyClick(s.tree, Qt::Key_V, Qt::ControlModifier);
    EXPECT_NE(stencil.masterPoint(1).name, QStringLiteral("Corner"));

    s.tree->clearSelection();
    s.master(0, 1)->setSelected(true);
    QTest::keyClick(s.tree, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stencil.masterPoint(1).name, QStringLiteral("Corner"));
    EXPECT_EQ(stencil.masterPoint(2).name, thirdName);
    EXPECT_EQ(stencil.masterPoint(3).value, 1.5f);
    EXPECT_EQ(stencil.masterPoint(4).value, 7.0f);
    EXPECT_EQ(s.tree->topLevelItem(0)->child(0)->childCount(), stencil.masterIndices.size());

    // A number the value column refuses is refused out loud, not taken as
    // a name: "1e-50" would be 0.
    const QString secondName = stencil.masterPoint(2).name;
    const float secondValue = stencil.masterPoint(2).value;
    unattendedPrompts().clearTranscript();
    QApplication::clipboard()->setText(QStringLiteral("1e-50"));
    s.tree->clearSelection();
    s.master(0, 2)->setSelected(true);
    QTest::keyClick(s.tree, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(stencil.masterPoint(2).name, secondName);
    EXPECT_EQ(stencil.masterPoint(2).value, secondValue);
    ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
    EXPECT_TRUE(unattendedPrompts().transcript().first().contains(QStringLiteral("\"1e-50\" is too small")))
        << unattendedPrompts().transcript().first().toStdString();

    // Arrow keys move nothing.
    s.tree->setCurrentItem(s.master(0, 1));
    QTest::keyClick(s.tree, Qt::Key_Down);
    QTest::keyClick(s.tree, Qt::Key_PageDown);
    EXPECT_EQ(s.tree->currentItem(), s.master(0, 1));
}

// Drops that do not come from the tree's own running drag are refused,
// whatever they carry: positions in range, out of range or negative.
TEST(InitGapTree, DropsFromOutsideRefused)
{
    Opened o;
    ASSERT_TRUE(o.open("initgapoutside"));
    StencilTree s(o);
    const QVector<int> before = s.masters(0);
    const QStringList names = s.masterNames(0);
    for (const QByteArray& bytes : {dragBytes(0, 0), dragBytes(0, -1), dragBytes(0, 99), QByteArray("x")}) {
        EXPECT_FALSE(dropFromOutside(s.tree->viewport(), s.at(s.master(0, 2)), bytes));
        EXPECT_EQ(s.masters(0), before);
        EXPECT_EQ(s.masterNames(0), names);
    }
}

// A right-button press on a master point starts the tree's drag; its events
// are delivered to the viewport as Qt's drag loop delivers them. The first
// master point dropped on the third gives 2, 3, 1, 4, 5 in the tree and in
// the stencil's master list; a drop on itself, on a slave point or on
// another stencil, and a drop whose point left the list while the drag ran,
// change nothing; data of the same type from another drag is refused while
// the tree's own drag runs; a right press on a slave point or a stencil row,
// and a left press, start no drag.
TEST(InitGapTree, DragReordersMastersWithinTheTreeOnly)
{
    Opened o;
    ASSERT_TRUE(o.open("dragdrop", {"--grid=5x5", "--plates=3"}));
    ASSERT_GE(o.scene->stencils.size(), 2);
    StencilTree s(o);
    QWidget* viewport = s.tree->viewport();
    const QVector<int> before = s.masters(0);
    ASSERT_EQ(before.size(), 5);
    const QStringList names = s.masterNames(0);

    // Each drag is dropped at `target`, with the drag's own data or with a
    // copy of it (another drag of the same type).
    QPoint target;
    bool foreignData = false;
    int drags = 0;
    std::function<void()> whileDragging;
    s.tree->dragRunner = [&](QDrag* drag) {
        ++drags;
        if (whileDragging)
            whileDragging();
        QMimeData copy;
        for (const QString& format : drag->mimeData()->formats())
            copy.setData(format, drag->mimeData()->data(format));
        QMimeData* data = foreignData ? &copy : drag->mimeData();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(target, actions, data, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(target, actions, data, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QDropEvent drop(target, actions, data, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
    };
    auto drag = [&](QTreeWidgetItem* from, QTreeWidgetItem* to, Qt::MouseButton button = Qt::RightButton) {
        target = s.at(to);
        QTest::mousePress(viewport, button, Qt::NoModifier, s.at(from));
        QTest::mouseRelease(viewport, button, Qt::NoModifier, s.at(from));
    };

    drag(s.master(0, 0), s.master(0, 2));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(s.masters(0), QVector<int>({before[1], before[2], before[0], before[3], before[4]}));
    EXPECT_EQ(s.masterNames(0), QStringList({names[1], names[2], names[0], names[3], names[4]}));
    const QVector<int> moved = s.masters(0);
    const QStringList movedNames = s.masterNames(0);
    drag(s.master(0, 3), s.master(0, 3));
    drag(s.master(0, 0), s.slave(0, 0));
    drag(s.master(0, 0), s.master(1, 1));
    foreignData = true;
    drag(s.master(0, 0), s.master(0, 2));
    foreignData = false;
    EXPECT_EQ(drags, 5);
    EXPECT_EQ(s.masters(0), moved);
    EXPECT_EQ(s.masterNames(0), movedNames);
    // No drag from a slave point, a stencil row or a header, nor with the
    // left button.
    drag(s.slave(0, 0), s.master(0, 1));
    drag(s.tree->topLevelItem(0), s.master(0, 1));
    drag(s.tree->topLevelItem(0)->child(0), s.master(0, 1));
    drag(s.master(0, 0), s.master(0, 1), Qt::LeftButton);
    EXPECT_EQ(drags, 5);
    EXPECT_EQ(s.masters(0), moved);
    // The dragged point's position left the list meanwhile.
    whileDragging = [&] { o.scene->stencils[0]->masterIndices.resize(2); };
    drag(s.master(0, 4), s.master(0, 1));
    whileDragging = nullptr;
    EXPECT_EQ(s.masters(0), moved.mid(0, 2));
    EXPECT_EQ(s.masterNames(0), movedNames);
}

// ---------------------------------------------------------------------------
// Best-fit tree.

// Built from the scene's best-fit table, never shown; the extra nodes' gap
// rows are edited in place (a non-number is put back); clicks mark a point
// while the points are shown.
TEST(BestFitTree, RowsEditsAndMarkers)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    Opened o;
    ASSERT_TRUE(o.open("bestfit"));
    kyNetScene& scene = *o.scene;
    o->rebuildBestFitTree();
    EXPECT_EQ(o->bestFitTree()->topLevelItemCount(), 0);
    scene.bestFitPartIds = {1, 0};
    scene.bestFitNodeCount = 2;
    scene.additionalNodeCount = 1;
    for (int k = 0; k < 3; ++k) {
        kyBestFitPoint p;
        p.nodeID = 10 + k;
        p.position = kyV3d(1.0f + k, 2.0f, 3.0f);
        p.name = QStringLiteral("BF%1").arg(k);
        p.gap = 0.1f * k;
        scene.bestFitPoints.append(p);
    }
    o->rebuildBestFitTree();
    kyWinTreeBestFit* tree = o->bestFitTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* show = tree->topLevelItem(0);
    EXPECT_EQ(show->text(0), "Show BestFit points for " + scene.getPartName(1));
    ASSERT_EQ(show->childCount(), 2);
    EXPECT_EQ(show->child(1)->text(0), QStringLiteral("BF point 1"));
    EXPECT_EQ(show->child(1)->child(0)->text(1), QStringLiteral("BF1"));
    EXPECT_EQ(show->child(1)->child(2)->text(1), QStringLiteral(" 2.000,  2.000,  3.000"));
    QTreeWidgetItem* extras = tree->topLevelItem(1);
    EXPECT_TRUE(extras->isExpanded());
    ASSERT_EQ(extras->childCount(), 1);
    EXPECT_EQ(extras->child(0)->text(0), QStringLiteral("Extra node 0"));
    EXPECT_EQ(extras->child(0)->child(0)->text(1), QStringLiteral(" index = 2"));
    QTreeWidgetItem* gap = extras->child(0)->child(3);
    EXPECT_TRUE(gap->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(show->child(0)->child(3)->flags() & Qt::ItemIsEditable);
    gap->setText(1, QStringLiteral("0.75"));
    EXPECT_EQ(scene.bestFitPoints[2].gap, 0.75f);
    unattendedPrompts().clearTranscript();
    gap->setText(1, QStringLiteral("deep"));
    EXPECT_EQ(scene.bestFitPoints[2].gap, 0.75f);
    EXPECT_EQ(gap->text(1), QStringLiteral("0.75"));
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Best-fit points: \"deep\" is no number (type one such as ") + kyTypedNumberForms() + QStringLiteral("); the gap value stays 0.75.")});

    o->onItemClickBestFit(show->child(1), 0);
    EXPECT_TRUE(scene.displayObjects.isEmpty()) << "points not shown";
    show->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(scene.bestFitPointsShown);
    o->onItemClickBestFit(show->child(1), 0);
    o->onItemClickBestFit(extras->child(0), 0);
    ASSERT_EQ(scene.displayObjects.size(), 1);
    auto* sphere = qobject_cast<kyGlSphere*>(scene.displayObjects[0]);
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius, 3.0f * scene.testViewSize);
    show->setCheckState(0, Qt::Unchecked);
    EXPECT_TRUE(scene.displayObjects.isEmpty());
}
