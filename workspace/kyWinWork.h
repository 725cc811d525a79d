#pragma once
// The workspace panel: the dock widget at the left edge of the main window
// whose tab widget holds the model trees of the open project (geometry,
// initial-gap stencils, fasteners, stages, holes, clamps, probes, monitor
// points) and the Script page. A ninth tree, the best-fit tree, is kept up to
// date like the others but never shown.
//
// The panel holds no model data: whoever changes the model calls the rebuild
// entry points, which read the scene through the main-window services; the
// trees' handlers write display settings straight into the scene and the
// view, or change the scene and rebuild the trees they touch.

#include <QDockWidget>

class QListWidget;
class QResizeEvent;
class QStackedWidget;
class QTabWidget;
class kyCompactTabStyle;
class kyDialogScript;
class QTreeWidgetItem;
class kyMonitorTreeChecks;
class kyNetScene;
class kyWinTree;
class kyWinTreeBestFit;
class kyWinTreeClump;
class kyWinTreeFFE;
class kyWinTreeGeometry;
class kyWinTreeHole;
class kyWinTreeInitGap;
class kyWinTreeMonitor;
class kyWinTreeOperation;
class kyWinTreeProbe;
class kyWorkspaceHost;

class kyWinWork : public QDockWidget
{
    Q_OBJECT
public:
    // The parent is the main window; when it is a kyWorkspaceHost the panel
    // asks it for the steps the panel cannot take itself.
    explicit kyWinWork(QWidget* parent = nullptr);
    ~kyWinWork() override;

    QTabWidget* tabWidget() const { return m_tabs; }
    kyWinTreeGeometry* geometryTree() const { return m_geometry; }
    kyWinTreeInitGap* initGapTree() const { return m_initGap; }
    kyWinTreeHole* holeTree() const { return m_hole; }
    kyWinTreeFFE* fastenerTree() const { return m_fastener; }
    kyWinTreeClump* clampTree() const { return m_clamp; }
    kyWinTreeProbe* probeTree() const { return m_probe; }
    kyWinTreeMonitor* monitorTree() const { return m_monitor; }
    kyWinTreeOperation* stageTree() const { return m_stage; }
    kyWinTreeBestFit* bestFitTree() const { return m_bestFit; }
    QWidget* scriptPage() const { return m_scriptPage; }
    // The script runner, on page 0 of the Script page's stack (in a scroll area).
    kyDialogScript* scriptRunner() const { return m_script; }
    QListWidget* scriptIconList() const { return m_scriptIcons; }
    kyWorkspaceHost* host() const { return m_host; }
    void setHost(kyWorkspaceHost* host) { m_host = host; }

    // Empties all nine trees and forgets the monitor tree's check items.
    void clearAll();

    // Rebuild entry points: each refreshes its trees from the current scene;
    // without one it only clears the rebuilding flag. rebuildGeometryTree
    // is the full refresh (every tree but the initial-gap tree).
    void rebuildGeometryTree();
    void rebuildFastenerTree();
    void rebuildProbeTree();
    void rebuildHoleTree();
    void rebuildStageTree();
    void rebuildBestFitTree();
    void rebuildInitGapTree();
    // Rewrites the value rows of the monitor points; inverts their checks.
    void updateMonitorValues();
    // The number of monitor points checked afterwards, -1 without a scene
    // or tree.
    int invertMonitorChecks();

    // The monitor tree's items the view's labels read: the "Monitor points"
    // item and, per type, the type's "Name" and "Position" items (null
    // before the first rebuild).
    QTreeWidgetItem* monitorPointsItem() const { return m_monitorPoints; }
    QTreeWidgetItem* monitorNameItem(int type) const;
    QTreeWidgetItem* monitorPositionItem(int type) const;

    // Set while a rebuilder fills its tree: the item-changed handlers then
    // ignore the signals the filling emits.
    bool rebuilding = false;
    // Set once the trees of the open project have been built; until then
    // the view does not use the trees' per-group display switches.
    bool treesReady = false;

public slots:
    void onItemChangedFastener(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onItemChangedGeometry(QTreeWidgetItem* item, int column);
    void onItemChangedMonitor(QTreeWidgetItem* item, int column);
    void onItemChangedBestFit(QTreeWidgetItem* item, int column);
    void onItemClickBestFit(QTreeWidgetItem* item, int column);
    void onItemClickInitGap(QTreeWidgetItem* item, int column);
    void onItemChangedInitGap(QTreeWidgetItem* item, int column);
    void onItemClickOperations(QTreeWidgetItem* item, int column);
    void onDblClickBestFit(QTreeWidgetItem* item, int column);
    void onClickMonitor(QTreeWidgetItem* item, int column);
    void onClickFastener(QTreeWidgetItem* item, int column);
    void onDblClickFastener(QTreeWidgetItem* item, int column);
    void onClickProbe(QTreeWidgetItem* item, int column);
    void onDblClickProbe(QTreeWidgetItem* item, int column);
    void onClickHole(QTreeWidgetItem* item, int column);
    void onDblClickHole(QTreeWidgetItem* item, int column);
    void onClickClump(QTreeWidgetItem* item, int column);
    void onDblClickClump(QTreeWidgetItem* item, int column);
    void onTabActivated(int index);
    void onNotifyNewScene();
    void notifyNewCalcNet();
    void hideCFEMPoints();
    void onPressedScript(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildTabs();
    // The click handler shared by the fixture, probe, clamp and hole trees.
    void onClickFixtureItem(QTreeWidgetItem* item, int column);
    // The right click on an item of the fastener tree.
    void onRightClickFastener(QTreeWidgetItem* item, int column);
    // Fillers of the trees (the rebuilders set the flag around them).
    void fillFastenerTree(kyNetScene& scene);
    void fillClampTree(kyNetScene& scene);
    void fillGeometryTree(kyNetScene& scene);
    void fillMonitorTree(kyNetScene& scene);
    // Step 10 and 11 of the geometry handler: range editors, legend, repaint.
    void refreshResultDisplays(kyNetScene& scene);
    void updateView();
    // The initial-gap edit of a point row.
    void editStencilPoint(kyNetScene& scene, QTreeWidgetItem* item, int column);

    QTabWidget* m_tabs = nullptr;
    kyCompactTabStyle* m_tabStyle = nullptr; // child of the panel
    kyWinTreeGeometry* m_geometry = nullptr;
    kyWinTreeInitGap* m_initGap = nullptr;
    kyWinTreeHole* m_hole = nullptr;
    kyWinTreeFFE* m_fastener = nullptr;
    kyWinTreeClump* m_clamp = nullptr;
    kyWinTreeProbe* m_probe = nullptr;
    kyWinTreeMonitor* m_monitor = nullptr;
    kyWinTreeOperation* m_stage = nullptr;
    kyWinTreeBestFit* m_bestFit = nullptr;
    QWidget* m_scriptPage = nullptr;
    kyDialogScript* m_script = nullptr;
    QStackedWidget* m_scriptStack = nullptr;
    QListWidget* m_scriptIcons = nullptr;
    kyWorkspaceHost* m_host = nullptr;
    kyMonitorTreeChecks* m_monitorChecks = nullptr;

    // Items of the trees the handlers and the view come back to (replaced
    // by every rebuild of their tree).
    QTreeWidgetItem* m_monitorPoints = nullptr;
    QTreeWidgetItem* m_monitorTypes[6] = {};
    QTreeWidgetItem* m_monitorNames[6] = {};
    QTreeWidgetItem* m_monitorPositions[6] = {};
    QTreeWidgetItem* m_projectedPoints = nullptr;
};
