// The workspace panel's construction, tabs, connections, clearing and the
// slots without an effect of their own. The trees' rebuilders and handlers
// live in kyWinWorkFixtures.cpp, kyWinWorkGeometry.cpp, kyWinWorkStages.cpp
// and kyWinWorkGaps.cpp.

#include "kyWinWork.h"

#include "common/kyIconTable.h"
#include "kyCompactTabStyle.h"
#include "kyMonitorComponentTable.h"
#include "kyMonitorTreeChecks.h"
#include "kySlotConnection.h"
#include "kyWinTreeBestFit.h"
#include "kyWinTreeClump.h"
#include "kyWinTreeFFE.h"
#include "kyWinTreeGeometry.h"
#include "kyWinTreeHole.h"
#include "kyWinTreeInitGap.h"
#include "kyWinTreeMonitor.h"
#include "kyWinTreeOperation.h"
#include "kyWinTreeProbe.h"
#include "kyWorkspaceHost.h"

#include "assembly/kyNetScene.h"
#include "scripting/kyDialogScript.h"
#include "common/kyMainServices.h"
#include "view3d/kyGlWidget.h"

#include <QGridLayout>
#include <QIcon>
#include <QListWidget>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

// Builds the panel once, then keeps it sized, emptied and repainted. The constructor makes the
// check object and calls buildTabs, which creates the trees and the Script page, puts them on tabs
// and then connects the trees' signals to the slots. clearAll is the counterpart: it deletes the
// items and drops what the panel, the component table and the scene still hold of them, and the
// destructor runs it before deleting anything. The host is null when the parent is not a
// kyWorkspaceHost, so its users must test it.
kyWinWork::kyWinWork(QWidget* parent)
    : QDockWidget(parent)
    , m_host(dynamic_cast<kyWorkspaceHost*>(parent))
{
    m_monitorChecks = new kyMonitorTreeChecks(this);
    buildTabs();
    setWindowTitle(QStringLiteral(" "));
    setObjectName(tr("Workspace window"));
    // With no features set, the user cannot close, move or float the dock.
    setFeatures(QDockWidget::NoDockWidgetFeatures);
}

kyWinWork::~kyWinWork()
{
    // Runs first, while the trees still exist: it also takes m_monitorChecks out of the current
    // scene, so the scene is not left with a pointer to the object deleted below.
    clearAll();
    // The shown trees and the script page belong to the tab widget, which
    // the dock deletes; the best-fit tree has no parent.
    delete m_bestFit;
    m_bestFit = nullptr;
    delete m_monitorChecks;
}

void kyWinWork::buildTabs()
{
    setMinimumSize(250, 350);
    m_tabs = new QTabWidget(this);
    m_tabs->setMinimumSize(100, 150);
    m_tabs->setTabPosition(QTabWidget::South);
    QPalette palette(Qt::white);
    // QPalette keeps a colour per group, so the base is set in all three to stay white when the
    // window is inactive or the panel disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::white);
    m_tabs->setPalette(palette);
    // Connected before any page exists, so adding the first tab already calls the slot.
    connect(m_tabs, &QTabWidget::currentChanged, this, &kyWinWork::onTabActivated);

    // Created without parents because addTab takes over each page it is given. A tree left out of
    // the tab table below gets no owner that way.
    m_geometry = new kyWinTreeGeometry;
    m_initGap = new kyWinTreeInitGap;
    m_hole = new kyWinTreeHole;
    m_fastener = new kyWinTreeFFE;
    m_clamp = new kyWinTreeClump;
    m_probe = new kyWinTreeProbe;
    m_monitor = new kyWinTreeMonitor;
    m_stage = new kyWinTreeOperation;
    m_bestFit = new kyWinTreeBestFit;

    // The Script page: the (empty) icon list above the script runner.
    m_scriptPage = new QWidget;
    auto* grid = new QGridLayout(m_scriptPage);
    grid->setContentsMargins(2, 2, 2, 2);
    m_scriptIcons = new QListWidget(m_scriptPage);
    m_scriptIcons->setViewMode(QListView::IconMode);
    m_scriptIcons->setIconSize(QSize(32, 32));
    m_scriptIcons->setMovement(QListView::Static);
    m_scriptIcons->setFlow(QListView::LeftToRight);
    m_scriptIcons->setSpacing(2);
    m_scriptIcons->setFrameShape(QFrame::NoFrame);
    m_scriptIcons->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scriptIcons->setMaximumHeight(40);
    // Allows 40 pixels per icon. No entry has been added yet, so this gives 40 * 0 = 0 and the
    // list has no width; the limit is not recalculated when entries are added later.
    m_scriptIcons->setMaximumWidth(40 * m_scriptIcons->count());
    connect(m_scriptIcons, &QListWidget::currentRowChanged, this, &kyWinWork::onPressedScript);
    // On an empty list there is no row 0 to select, so this changes nothing.
    m_scriptIcons->setCurrentRow(0);
    m_scriptStack = new QStackedWidget(m_scriptPage);
    // The script runner lives on the page, not in a window of its own: its
    // form follows the panel's size, and only a panel lower or narrower than
    // the form's smallest size scrolls it.
    m_script = new kyDialogScript(this);
    m_script->setWindowFlags(Qt::Widget);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Reparents the runner into the scroll area, which owns it from here on instead of the panel
    // passed to its constructor. The stack takes over the scroll area in the same way.
    scroll->setWidget(m_script);
    m_scriptStack->addWidget(scroll);
    m_scriptStack->setCurrentIndex(0);
    grid->addWidget(m_scriptIcons, 0, 0);
    grid->addWidget(m_scriptStack, 1, 0);

    // Row order is tab order. Each row gives the page, its number in the icon table and the label,
    // which is translated when the tab is added.
    const struct {
        QWidget* page;
        int icon;
        const char* label;
    } tabs[] = {{m_geometry, 1, "Geometry"}, {m_initGap, 97, "InitGap"}, {m_fastener, 0, "FFE"},
                {m_stage, 41, "Operations"}, {m_hole, 82, "Hole"},       {m_clamp, 83, "Clamp"},
                {m_probe, 2, "Probe"},       {m_monitor, 69, "Monitor"}, {m_scriptPage, 90, "Script"}};
    for (const auto& t : tabs) {
        const int i = m_tabs->addTab(t.page, QIcon(iconPixmap32(t.icon)), tr(t.label));
        // The tooltip repeats the label so that a tab can still be identified when only its icon
        // shows.
        m_tabs->setTabToolTip(i, tr(t.label));
    }
    m_tabs->setCurrentIndex(0);
    // A panel too narrow for the labels shows the tabs' icons only.
    m_tabStyle = new kyCompactTabStyle;
    // QWidget::setStyle does not take ownership of the style, so the panel becomes its parent and
    // deletes it.
    m_tabStyle->setParent(this);
    m_tabs->tabBar()->setStyle(m_tabStyle);

    // The main window's news of an opened project (a panel without it has
    // no such signal to listen to).
    if (QWidget* window = parentWidget())
        if (window->metaObject()->indexOfSignal("newScene()") >= 0)
            connectToSlot(window, "newScene()", this, "onNotifyNewScene()");
    connect(m_geometry, &QTreeWidget::itemChanged, this, &kyWinWork::onItemChangedGeometry);
    // Bound to currentItemChanged, unlike the other ItemChanged slots, so it receives the new and
    // the previous current item and also follows keyboard movement.
    connect(m_fastener, &QTreeWidget::currentItemChanged, this, &kyWinWork::onItemChangedFastener);
    connect(m_fastener, &QTreeWidget::itemClicked, this, &kyWinWork::onClickFastener);
    connect(m_fastener, &QTreeWidget::itemDoubleClicked, this, &kyWinWork::onDblClickFastener);
    connect(m_hole, &QTreeWidget::itemDoubleClicked, this, &kyWinWork::onDblClickHole);
    connect(m_hole, &QTreeWidget::itemClicked, this, &kyWinWork::onClickHole);
    // Activation covers the keyboard as well. Where one mouse action raises both signals, the
    // handler runs twice and writes the same state again.
    connect(m_hole, &QTreeWidget::itemActivated, this, &kyWinWork::onClickHole);
    connect(m_clamp, &QTreeWidget::itemClicked, this, &kyWinWork::onClickClump);
    connect(m_clamp, &QTreeWidget::itemDoubleClicked, this, &kyWinWork::onDblClickClump);
    connect(m_probe, &QTreeWidget::itemClicked, this, &kyWinWork::onClickProbe);
    connect(m_probe, &QTreeWidget::itemDoubleClicked, this, &kyWinWork::onDblClickProbe);
    connect(m_bestFit, &QTreeWidget::itemChanged, this, &kyWinWork::onItemChangedBestFit);
    connect(m_bestFit, &QTreeWidget::itemClicked, this, &kyWinWork::onItemClickBestFit);
    connect(m_bestFit, &QTreeWidget::itemDoubleClicked, this, &kyWinWork::onDblClickBestFit);
    connect(m_monitor, &QTreeWidget::itemChanged, this, &kyWinWork::onItemChangedMonitor);
    connect(m_monitor, &QTreeWidget::itemClicked, this, &kyWinWork::onClickMonitor);
    connect(m_initGap, &QTreeWidget::itemChanged, this, &kyWinWork::onItemChangedInitGap);
    connect(m_initGap, &QTreeWidget::itemClicked, this, &kyWinWork::onItemClickInitGap);
    connect(m_stage, &QTreeWidget::itemClicked, this, &kyWinWork::onItemClickOperations);
}

void kyWinWork::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // The full width, below the strip that the dock's title bar uses.
    if (m_tabs) {
        // Built from inclusive corner points, hence the -1. A panel of 300 x 400 gives corners (0,
        // 16) and (299, 399), so the tabs are 300 wide and 384 high. This comes before fitTabs,
        // which is given the new width.
        m_tabs->setGeometry(QRect(QPoint(0, 16), QPoint(event->size().width() - 1, event->size().height() - 1)));
        if (m_tabStyle)
            m_tabStyle->fitTabs(m_tabs->tabBar(), m_tabs->width());
    }
}

// Can run on a partly built panel, since trees and icon list are tested for null. It leaves
// treesReady as it is; notifyNewCalcNet is what resets that flag here.
void kyWinWork::clearAll()
{
    for (kyWinTree* tree : std::initializer_list<kyWinTree*>{m_geometry, m_initGap, m_hole, m_fastener, m_clamp,
                                                             m_probe, m_monitor, m_stage, m_bestFit})
        if (tree)
            tree->deleteAllItems();
    // The clear deleted the check items the table pointed at.
    kyMonitorComponentTable::reset();
    // The cached item pointers are dropped together with the items, so the accessors and
    // hideCFEMPoints find null instead of deleted objects.
    m_monitorPoints = nullptr;
    for (int t = 0; t < 6; ++t)
        m_monitorTypes[t] = m_monitorNames[t] = m_monitorPositions[t] = nullptr;
    m_projectedPoints = nullptr;
    // The monitor labels and the report go back to their defaults.
    if (kyNetScene* scene = mainServices().currentScene())
        if (scene->monitorLabelChecks == m_monitorChecks)
            scene->monitorLabelChecks = nullptr;
    // A static call, so it is made even when there is no current scene.
    kyNetScene::setMonitorComponentCheck(nullptr);
    if (m_scriptIcons)
        m_scriptIcons->clear();
}

QTreeWidgetItem* kyWinWork::monitorNameItem(int type) const
{
    // A type outside 0 to 5 gives null, the same answer as an item not built yet, so one null test
    // covers both cases.
    return type >= 0 && type < 6 ? m_monitorNames[type] : nullptr;
}

QTreeWidgetItem* kyWinWork::monitorPositionItem(int type) const
{
    return type >= 0 && type < 6 ? m_monitorPositions[type] : nullptr;
}

// Does nothing without a scene or a view, so handlers can call it without tests of their own.
void kyWinWork::updateView()
{
    if (kyNetScene* scene = mainServices().currentScene())
        if (kyGlWidget* view = scene->view())
            view->update();
}

void kyWinWork::onTabActivated(int)
{
}

void kyWinWork::onNotifyNewScene()
{
}

void kyWinWork::notifyNewCalcNet()
{
    // Only the flag changes; the trees keep their old items until a rebuild or clearAll.
    treesReady = false;
}

void kyWinWork::hideCFEMPoints()
{
    // The row is hidden, not deleted, so the pointer stays usable. After clearAll it is null and
    // the call has no effect.
    if (m_projectedPoints)
        m_projectedPoints->setHidden(true);
}

void kyWinWork::onPressedScript(int)
{
}

void kyWinWork::onDblClickBestFit(QTreeWidgetItem*, int)
{
}

void kyWinWork::onDblClickFastener(QTreeWidgetItem*, int)
{
}

void kyWinWork::onDblClickProbe(QTreeWidgetItem*, int)
{
}

void kyWinWork::onDblClickHole(QTreeWidgetItem*, int)
{
}

void kyWinWork::onDblClickClump(QTreeWidgetItem*, int)
{
}
