#pragma once
// The workspace panel: the dock widget at the left edge of the main window
// whose tab widget holds the model trees of the open project. The panel
// holds no model data; whoever changes the model calls the rebuild entry
// points, which read the scene through the main window.

#include <QDockWidget>

class QResizeEvent;
class QStackedWidget;
class QTabWidget;
class kyDialogScript;

class kyWinWork : public QDockWidget
{
    Q_OBJECT
public:
    explicit kyWinWork(QWidget* parent = nullptr);
    ~kyWinWork() override;

    QTabWidget* tabWidget() const { return m_tabs; }
    // The script runner, on page 0 of the "Script" tab (in a scroll area).
    kyDialogScript* scriptRunner() const { return m_script; }

    // Empties every tree.
    void clearAll();

    // Rebuild entry points: each refreshes its trees from the current scene
    // and does nothing without one.
    void rebuildGeometryTree();
    void rebuildFastenerTree();
    void rebuildProbeTree();
    void rebuildHoleTree();
    void rebuildStageTree();
    void rebuildBestFitTree();
    void rebuildInitGapTree();
    void updateMonitorValues();
    void invertMonitorChecks();

    // Set while a rebuilder fills its tree.
    bool rebuilding = false;
    // Set once the trees of the open project have been built; until then
    // the view does not use the trees' per-group display switches.
    bool treesReady = false;

public slots:
    void onTabActivated(int index);
    void onNotifyNewScene();
    void notifyNewCalcNet();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabWidget* m_tabs = nullptr;
    QStackedWidget* m_scriptPages = nullptr;
    kyDialogScript* m_script = nullptr;
};
