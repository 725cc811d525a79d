#pragma once
// The main toolbar: the owner of most of the main window's actions (those it
// shows as buttons and those only the menus show), the three combo boxes of
// result type, selection mode and visualization mode, the fifteen mouse-mode
// tools and the calculation indicator (the Calculate action and the button
// that shows it: grey up to date, green inputs changed, red while a
// calculation runs, its plain colours while no project is open).
//
// Every action is wired once, at construction, to a slot of its parent (the
// main window, by the slot's name), of the main window's view widget or of
// the toolbar itself. The project actions are enabled when the main window
// announces a new scene and disabled again when the project is closed.

#include <QStringList>
#include <QToolBar>
#include <QVector>

#include <functional>
#include <initializer_list>

class QAction;
class QActionGroup;
class QComboBox;
class QContextMenuEvent;
class QToolButton;
class kyGlWidget;
class kyNetScene;

class kyToolBar : public QToolBar
{
    Q_OBJECT
public:
    // The actions in their order of creation.
    enum ActionId {
        OpenProject, CloseProject, SaveProject, SaveProjectAs, LoadGrid, LoadFastenings, RunFastCommand,
        ExportFastInExcel, ExportNet, ExportContact, ExportBinModel, Undo, Redo, Help,
        AddFastener, AddRivet, AddDrill, AddClamp, AddProbe,
        SelectAll, UnselectAll, SelectIdentical, UnselectIdentical, SelectSingle, UnselectSingle, SelectQuad,
        UnselectQuad, FinishGroup, PointExplore,
        ArrangeByNumber, ArrangeByGap, ArrangeByProbability, RandomGapGenerator, RandomForceGenerator,
        CalculateForces, CalculateForcesInNodes, CalculatePressure, CreateEmptyStage,
        Customize, ReportMonitor, LoadGapFromBin, SaveGapToBin, LoadStatistics, LoadGapFromTxt, ReadStgData,
        CompareGaps, ResetStgTemplate, SaveStgTemplate, SaveInitGapToTxt, SaveCurrentGapToTxt,
        SaveCloudOfGaps, TranslateGaps, LoadTangGap, GenerateTangGap, SolidWire, SeparateJunction,
        LightOnOff, FasteningLibrary, DefaultFasteners, RemoveFastenings, LoadForces, LoadForcesFromFile,
        LoadForcesForDiam, SaveCurrentFixinst, SaveCurrentSlv, SaveScreenshot, SaveListOfScreenshots,
        PlotStatistics, ExportHoleIndices, AddContactMpc, AddContactForces, LoadGravity,
        ActionCount
    };
    // Number of mouse-mode tools (codes 0 .. 14; -1 is no tool).
    static constexpr int modeCount = 15;

    explicit kyToolBar(QWidget* parent = nullptr);
    ~kyToolBar() override;

    QAction* action(ActionId id) const { return m_actions[id]; }
    // The action of a mouse-mode code (0 .. 14).
    QAction* modeAction(int code) const;
    // The width the toolbar needs in the selection mode that shows the most
    // tools (its tool groups as each mode shows them; left as they are).
    int widestWidth();
    // The toolbar of the arrangement, random and force tools and "Create
    // empty stage", which follows this one.
    QToolBar* analysisBar() const { return m_analysisBar; }
    // The toolbar of the result boxes and the Calculate button, which
    // follows that one.
    QToolBar* resultBar() const { return m_resultBar; }
    QComboBox* resultTypeBox() const { return m_resultType; }
    QComboBox* selectionModeBox() const { return m_selectionMode; }
    QComboBox* visualizationModeBox() const { return m_visualizationMode; }
    QActionGroup* fixtureGroup() const { return m_fixtureGroup; }
    QActionGroup* clampProbeGroup() const { return m_clampProbeGroup; }
    QActionGroup* selectionGroup() const { return m_selectionGroup; }

    // 0 up to date, 1 inputs changed, 2 running, NoProject (-1) no project
    // open (the button without a state colour, as at the start); any other
    // value is ignored.
    static constexpr int NoProject = -1;
    void setCalcState(int state);
    int calcState() const { return m_state; }

    QAction* calculateAction() const { return m_calcAction; }
    QToolButton* calculateButton() const { return m_calcButton; }

    // The project actions and the combo boxes go off when the project closes.
    void disableProjectActions();

    // Switches the mouse tool (code -1 .. 14): a second choice of the active
    // tool switches it off; Select All and Unselect All act at once in the
    // group selection modes.
    void applyMouseMode(int code);
    // The code of the first checked mode action, -1 when none is checked.
    int checkedModeIndex() const;

    // Applies a selection of the listed holes (selection mode 1) or
    // current-stage terms (modes 2 to 4), as an undoable command of the main
    // window. Called by Select All and Unselect All with a non-empty list.
    std::function<void(const QVector<int>& indices, int selectionMode, bool select)> selectSetHandler;

    // Slots the constructor could not connect (receiver without such a slot,
    // e.g. a toolbar made without the main window).
    QStringList unconnectedSlots() const { return m_unconnected; }

public slots:
    void onNewScene();
    void onActionAddFastener();
    void onActionAddRivet();
    void onActionAddClamp();
    void onActionAddProbe();
    void onActionAddSwirl();
    void onActionPointExplore();
    void onActionSelectAll();
    void onActionUnselectAll();
    void onActionSelectIdentical();
    void onActionUnselectIdentical();
    void onActionSelectSingle();
    void onActionUnselectSingle();
    void onActionSelectQuad();
    void onActionUnselectQuad();
    void onActionFinishGroup();
    void onActionSelectionMode(int mode);
    void onActionVisualizationMode(int index);

protected:
    // Right clicks open no menu over the toolbar.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void createAction(ActionId id);
    void connectTo(QObject* sender, const char* signal, QObject* receiver, const char* slot);
    QComboBox* createCombo(const QString& name, const QStringList& items);
    kyGlWidget* view() const;
    void enableActions(std::initializer_list<ActionId> ids, bool on);

    QAction* m_actions[ActionCount] = {};
    QActionGroup* m_fixtureGroup = nullptr;
    QActionGroup* m_clampProbeGroup = nullptr;
    QActionGroup* m_selectionGroup = nullptr;
    QToolBar* m_analysisBar = nullptr;
    QToolBar* m_resultBar = nullptr;
    // Where createAction puts the actions shown as buttons.
    QToolBar* m_shownIn = this;
    QComboBox* m_resultType = nullptr;
    QComboBox* m_selectionMode = nullptr;
    QComboBox* m_visualizationMode = nullptr;
    QAction* m_modeActions[modeCount] = {};
    QAction* m_calcAction = nullptr;
    QToolButton* m_calcButton = nullptr;
    QWidget* m_mainWindow = nullptr;
    QStringList m_unconnected;
    int m_state = -1;
};
