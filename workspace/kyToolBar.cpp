/*
 * Builds the program's commands from a table indexed by ActionId and lays them out over this
 * toolbar and two more it creates, one for analysis and one for results. Triggers go by slot name
 * to the main window, the view or this toolbar, and names that find no slot are collected in
 * m_unconnected. The toolbar's own tool slots pass a code from 0 to 14 to applyMouseMode, which
 * toggles the scene's editMode and brings buttons, cursor and click mode in line. The scene's
 * selectionMode decides which tool groups are in view and what Select All covers. With no current
 * scene neither mode changes.
 */
#include "kyToolBar.h"

#include <algorithm>

#include "common/kyIconTable.h"
#include "kySlotConnection.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyMainServices.h"
#include "view3d/kyGlWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The platform's keys for Undo and Redo; Redo also takes the common
// Ctrl+Shift+Z and Ctrl+Y on every platform. Ctrl+Z is not an undo key here:
// it belongs to the view toolbar's "Camera Zoom to fit model", so Undo takes
// Alt+Backspace, the other common undo key, on every platform.
QList<QKeySequence> undoRedoKeys(bool undo)
{
    // The first key of the list is the one Qt shows beside the action, so further keys are
    // appended and the platform's own choice stays in front.
    QList<QKeySequence> keys = QKeySequence::keyBindings(undo ? QKeySequence::Undo : QKeySequence::Redo);
    if (undo) {
        // Two enabled actions on one key in the same window are ambiguous to Qt and neither is
        // triggered, so the key has to leave this list altogether.
        keys.removeAll(QKeySequence(Qt::CTRL + Qt::Key_Z));
        // On Windows the platform's list already holds Alt+Backspace, which becomes the first key
        // once Ctrl+Z is gone; the test keeps it from being listed twice.
        if (!keys.contains(QKeySequence(Qt::ALT + Qt::Key_Backspace)))
            keys.append(QKeySequence(Qt::ALT + Qt::Key_Backspace));
        return keys;
    }
    // On macOS, for example, the platform gives Ctrl+Shift+Z alone (Ctrl standing for Command in
    // Qt), so only Ctrl+Y is added.
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_Z), QKeySequence(Qt::CTRL + Qt::Key_Y)})
        if (!keys.contains(key))
            keys.append(key);
    return keys;
}

// How the Calculate button looks in one state: a picture from the Qt resources and a style sheet
// for the button. An empty style sheet takes an earlier colour away again.
struct CalcStateLook {
    const char* icon;
    const char* style;
};

// States 0 to 2, then the look with no project open (no results, nothing
// to calculate): the button's own colours.
const CalcStateLook calcLooks[4] = {
    {":tb_calc_grey.png", "background-color: rgb(196, 196, 196);"},
    {":tb_calc_green.png", "background-color: rgb(181, 230, 29);"},
    {":tb_calc_red.png", "background-color: rgb(255, 174, 201);"},
    {":tb_calc_grey.png", ""},
};

// Bits, combined with | in the table. An entry without Shown still gets its QAction, but
// createAction puts it in no toolbar; an entry without Disabled can be used before a project is
// open.
enum Flag : unsigned { Checkable = 1, Disabled = 2, Shown = 4, Checked = 8 };
// Who takes the trigger: the parent widget, this toolbar, or the 3D view as view() finds it at the
// moment the action is created.
enum Receiver { MainWindow, Self, View };

// One row of the table below. createAction reads the row at the action's id, so rows and ActionId
// must change together: a row put in at the wrong place gives every later action its neighbour's
// text and slot.
struct ActionSpec {
    const char* text;
    const char* statusTip; // null: the text
    int icon;              // -1: none
    const char* shortcut;  // null: none
    unsigned flags;
    Receiver receiver;
    // Looked up by text at run time, so a misspelt name still compiles; it turns up in
    // m_unconnected instead.
    const char* slot; // signature of the slot taking triggered()
};

// Indexed by kyToolBar::ActionId, in the order of creation.
const ActionSpec actionSpecs[kyToolBar::ActionCount] = {
    {"Open project", nullptr, 23, "Ctrl+O", Shown, MainWindow, "onActionOpenProject()"},
    {"Close project", nullptr, 24, nullptr, Disabled | Shown, MainWindow, "onActionCloseProject()"},
    {"Save project", nullptr, 26, "Ctrl+S", Disabled | Shown, MainWindow, "onActionSaveProject()"},
    {"Save project as...", nullptr, -1, nullptr, Disabled, MainWindow, "onActionSaveProjectAs()"},
    {"Load coordinate grid", nullptr, -1, nullptr, Disabled, MainWindow, "onActionLoadGrid()"},
    {"Load fastenings", nullptr, -1, nullptr, Disabled, MainWindow, "onActionLoadFastenings()"},
    {"Run fastening command", "Run file with fastening command", -1, nullptr, Disabled, MainWindow,
     "onActionRunFastCommand()"},
    {"Export fast data in Excel", "Export fastening data in CSV format", -1, nullptr, Disabled, MainWindow,
     "onActionSaveFastInExcel()"},
    {"Export net", nullptr, 86, nullptr, Disabled | Shown, MainWindow, "onActionExportNet()"},
    {"Export contact zone", nullptr, 87, nullptr, Disabled, MainWindow, "onActionExportContact()"},
    {"Export model for cluster version", "Export model for Cluster", -1, nullptr, Disabled, MainWindow,
     "onActionExportBinModel()"},
    {"Undo", nullptr, 28, nullptr, Disabled | Shown, MainWindow, "onActionUndo()"},
    {"Redo", nullptr, 25, nullptr, Disabled | Shown, MainWindow, "onActionRedo()"},
    {"Help", nullptr, 35, nullptr, Shown, MainWindow, "onHelpTopics()"},
    {"Add Fastener", nullptr, 36, nullptr, Checkable | Disabled | Shown, Self, "onActionAddFastener()"},
    {"Add Rivet", nullptr, 37, nullptr, Checkable | Disabled | Shown, Self, "onActionAddRivet()"},
    {"Add Drill", nullptr, 40, nullptr, Checkable | Disabled | Shown, Self, "onActionAddSwirl()"},
    {"Add Clamp", nullptr, 38, nullptr, Checkable | Disabled | Shown, Self, "onActionAddClamp()"},
    {"Add Probe", nullptr, 39, nullptr, Checkable | Disabled | Shown, Self, "onActionAddProbe()"},
    {"Select All", nullptr, 73, nullptr, Checkable | Disabled | Shown, Self, "onActionSelectAll()"},
    {"Unselect All", nullptr, 74, nullptr, Checkable | Disabled | Shown, Self, "onActionUnselectAll()"},
    {"Select identical", nullptr, 75, nullptr, Checkable | Disabled | Shown, Self, "onActionSelectIdentical()"},
    {"Unselect identical", nullptr, 76, nullptr, Checkable | Disabled | Shown, Self,
     "onActionUnselectIdentical()"},
    {"Select single", nullptr, 77, nullptr, Checkable | Disabled | Shown, Self, "onActionSelectSingle()"},
    {"Unselect single", nullptr, 78, nullptr, Checkable | Disabled | Shown, Self, "onActionUnselectSingle()"},
    {"Select quad", nullptr, 79, nullptr, Checkable | Disabled | Shown, Self, "onActionSelectQuad()"},
    {"Unselect quad", nullptr, 80, nullptr, Checkable | Disabled | Shown, Self, "onActionUnselectQuad()"},
    {"Finish group", "Finish group management", 81, nullptr, Checkable | Disabled | Shown, Self,
     "onActionFinishGroup()"},
    {"Point explore", nullptr, 43, nullptr, Checkable | Disabled | Shown, Self, "onActionPointExplore()"},
    {"Arrange by number", nullptr, 45, nullptr, Disabled | Shown, MainWindow, "onActionArrangeByNumber()"},
    {"Arrange by gap", nullptr, 46, nullptr, Disabled | Shown, MainWindow, "onActionArrangeByGap()"},
    {"Arrange by probability", nullptr, 4, nullptr, Disabled | Shown, MainWindow,
     "onActionArrangeByProbability()"},
    {"Random gap generator", nullptr, 89, nullptr, Disabled | Shown, MainWindow, "onActionTestFastenersGap()"},
    {"Random force generator", nullptr, 99, nullptr, Disabled | Shown, MainWindow,
     "onActionTestFastenersForce()"},
    {"Calculate forces", nullptr, 94, nullptr, Disabled | Shown, MainWindow, "onActionCalculateForces()"},
    {"Calculate forces in nodes", nullptr, 96, nullptr, Disabled | Shown, MainWindow,
     "onActionCalculateForcesInNodes()"},
    {"Calculate pressure", nullptr, 95, nullptr, Disabled | Shown, MainWindow, "onActionCalculatePressure()"},
    {"Create empty stage", nullptr, 42, nullptr, Disabled | Shown, MainWindow, "onActionCreateNewStage()"},
    {"Customize", nullptr, 98, nullptr, 0, MainWindow, "onActionCustomize()"},
    {"Report monitor results", nullptr, -1, nullptr, Disabled, MainWindow, "onActionReportMonitor()"},
    {"Load Init gap from bin file", "Load initial gap from bin file", -1, nullptr, 0, MainWindow,
     "onActionLoadGapFromBin()"},
    {"Save Init gap to bin file", "Save initial gap to bin file", -1, nullptr, 0, MainWindow,
     "onActionSaveGapToBin()"},
    {"Load statistics", "Load statistics after verification", -1, nullptr, 0, MainWindow,
     "onActionLoadStatisticFromBin()"},
    {"Load Init gap from txt file", nullptr, -1, nullptr, 0, MainWindow, "onActionLoadGapFromTxt()"},
    {"Load Init gaps based on stg points", "Load init gaps from stg points and interpolate it", -1, nullptr, 0,
     MainWindow, "onActionReadStgData()"},
    {"Compare Init gaps", "Compare two clouds with init gaps", -1, nullptr, Disabled, MainWindow,
     "onActionCompareGaps()"},
    {"Reset stg template", "Reset Init gap with stg template", -1, nullptr, Disabled, MainWindow,
     "onActionResetGapWithStencil()"},
    {"Save stg template", nullptr, -1, nullptr, Disabled, MainWindow, "onActionSaveGapStencil()"},
    {"Save Init gap to txt file", "Save initial gap to txt files for all nets", -1, nullptr, Disabled, MainWindow,
     "onActionSaveInitGapToFile()"},
    {"Save current gap to txt file", nullptr, -1, nullptr, Disabled, MainWindow,
     "onActionSaveCurrentGapToFile()"},
    {"Save cloud of current gaps", "Save cloud of current gaps to txt files", -1, nullptr, Disabled, MainWindow,
     "onActionSaveCloudOfGaps()"},
    {"Export Init gaps for cluster version", nullptr, -1, nullptr, Disabled, MainWindow,
     "onActionTranslateGaps()"},
    {"Load tangential gap in holes", nullptr, -1, nullptr, Disabled, MainWindow, "onActionReadTangGap()"},
    {"Generate tangential gap in holes", nullptr, -1, nullptr, Disabled, MainWindow, "onActionGenTangGap()"},
    {"Solid/wire", nullptr, -1, nullptr, Checkable, MainWindow, "onActionSolidWire()"},
    {"Separate junction area", nullptr, -1, nullptr, Checkable, MainWindow, "onActionSeparateJunction()"},
    {"Light on/off", nullptr, -1, nullptr, Checkable, View, "onActionLighting()"},
    {"Fastening library", nullptr, -1, nullptr, 0, MainWindow, "onActionLibrary()"},
    {"Default fasteners", nullptr, -1, nullptr, 0, MainWindow, "onActionDefaultFasteners()"},
    {"Remove fastenings", nullptr, -1, nullptr, 0, MainWindow, "onActionRemoveFastenings()"},
    {"Load force results", "Load forces after calculation", -1, nullptr, 0, MainWindow, "onActionLoadForces()"},
    {"Change forces in fasteners", "Load forces from txt file to fasteners", -1, nullptr, 0, MainWindow,
     "onActionLoadForcesFromFile()"},
    {"Load force by diameters", "Load forces from file with loads and diameters", -1, nullptr, 0, MainWindow,
     "onActionLoadForcesForDiam()"},
    {"Save current fastenings", "Save currently installed fastenings to DAT file", -1, nullptr, 0, MainWindow,
     "onActionSaveCurrentFixinst()"},
    {"Save SLV file", "Save current fastener indexes to slv file", -1, nullptr, 0, MainWindow,
     "onActionSaveCurrentSLV()"},
    {"Save screenshot", nullptr, -1, nullptr, Disabled, MainWindow, "onActionSaveScreenshot()"},
    {"Save list of screenshots", nullptr, -1, nullptr, Disabled, MainWindow, "onActionSaveListOfScreenshots()"},
    {"Plot statistics", nullptr, -1, nullptr, Disabled, MainWindow, "onActionPrintPlot()"},
    {"Export node indices for holes", nullptr, -1, nullptr, Disabled, MainWindow, "onActionExportHoleInd()"},
    {"Add contact MPC to bdf file", "Add contact MPC to BDF file", -1, nullptr, Disabled, MainWindow,
     "onActionContactBDF()"},
    {"Add contact forces to bdf file", "Add contact forces to BDF file", -1, nullptr, Disabled, MainWindow,
     "onActionContactForces()"},
    {"Load gravity", nullptr, -1, nullptr, Disabled, MainWindow, "onActionGravityLoad()"},
};

// The mouse-mode tools, indexed by their code.
const kyToolBar::ActionId modeActionIds[kyToolBar::modeCount] = {
    kyToolBar::AddFastener, kyToolBar::AddRivet,          kyToolBar::AddDrill,           kyToolBar::AddClamp,
    kyToolBar::AddProbe,    kyToolBar::PointExplore,      kyToolBar::SelectAll,          kyToolBar::UnselectAll,
    kyToolBar::SelectIdentical, kyToolBar::UnselectIdentical, kyToolBar::SelectSingle, kyToolBar::UnselectSingle,
    kyToolBar::SelectQuad,  kyToolBar::UnselectQuad,      kyToolBar::FinishGroup};

// The cursor (kyCursorType of the main window) of a tool switched on: -1
// keeps the arrow.
const int modeCursors[kyToolBar::modeCount] = {0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 6, 7, 6, 7, -1};

// The view's click modes.
constexpr int clickRectangle = 1;
// The mode applyMouseMode falls back to when no tool is on, and for the tools without a click mode
// of their own.
constexpr int clickNodeHover = 12;
// Used while the clamp or the probe tool (codes 3 and 4) is on.
constexpr int clickRay = 13;

// May be null, so the slots below test the result before they touch the scene.
kyNetScene* currentScene()
{
    return mainServices().currentScene();
}

} // namespace

// The order of the steps matters. The action groups and the bars must exist before createAction
// files entries in them, and the mode actions can be gathered only after the last action is made.
// A null parent is possible: the main window's slots then stay unconnected and are noted in
// m_unconnected.
kyToolBar::kyToolBar(QWidget* parent)
    : QToolBar(parent)
    , m_mainWindow(parent)
{
    setWindowTitle(tr("Main Tool Bar"));
    setObjectName(tr("Main Tool Bar"));
    setMovable(true);
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    setIconSize(QSize(24, 24));

    // The loops over id ranges rely on the order of ActionId. Of this range only Open, Close and
    // Save carry Shown; the others are created without a button.
    for (int id = OpenProject; id <= ExportFastInExcel; ++id)
        createAction(ActionId(id));
    addSeparator();
    for (int id = ExportNet; id <= Redo; ++id)
        createAction(ActionId(id));
    addSeparator();
    createAction(Help);
    addSeparator();

    // QActionGroup keeps at most one of its actions checked. Fixtures have a group apart from
    // clamps and probes because the hole group mode shows the first and hides the second
    // (onActionSelectionMode).
    m_fixtureGroup = new QActionGroup(this);
    for (ActionId id : {AddFastener, AddRivet, AddDrill})
        createAction(id);
    m_clampProbeGroup = new QActionGroup(this);
    for (ActionId id : {AddClamp, AddProbe})
        createAction(id);
    m_selectionGroup = new QActionGroup(this);
    for (int id = SelectAll; id <= FinishGroup; ++id)
        createAction(ActionId(id));
    // Matches selection mode 0 (Single), in which these tools are hidden; onActionSelectionMode
    // brings them into view for the group modes.
    m_selectionGroup->setVisible(false);
    // Belongs to none of the three groups, so its button stays in view whatever the selection
    // mode.
    createAction(PointExplore);

    // The entries that follow (the arrangement, random and force tools,
    // then the result boxes and Calculate) form toolbars of their own, in
    // this order: all entries side by side are wider than many screens, and
    // the main window puts each toolbar in the row before it where that row
    // holds it, else in a row of its own. Each is hidden and shown with this
    // toolbar (the Customize dialog's switch).
    auto followingBar = [this, parent](const char* name) {
        auto* bar = new QToolBar(tr(name), parent ? parent : this);
        // The untranslated name: QMainWindow's saveState and restoreState know a toolbar by its
        // objectName, which therefore must not change with the language.
        bar->setObjectName(QString::fromLatin1(name));
        bar->setMovable(true);
        bar->setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
        bar->setIconSize(QSize(24, 24));
        // Keeps a right click from reaching the main window, whose standard menu would offer to
        // hide single toolbars. contextMenuEvent does the same for this toolbar.
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        if (!parent)
            bar->hide();
        // Hiding or showing this toolbar carries the other bar along, so the three behave as one.
        connect(this, &QToolBar::visibilityChanged, bar, &QWidget::setVisible);
        return bar;
    };
    m_analysisBar = followingBar("Analysis Tool Bar");
    // createAction adds Shown entries to the bar named here, so the actions up to the reset below
    // land in the analysis bar. They remain children of this toolbar all the same.
    m_shownIn = m_analysisBar;
    for (ActionId id : {ArrangeByNumber, ArrangeByGap, ArrangeByProbability})
        createAction(id);
    m_analysisBar->addSeparator();
    for (ActionId id : {RandomGapGenerator, RandomForceGenerator})
        createAction(id);
    m_analysisBar->addSeparator();
    for (ActionId id : {CalculateForces, CalculateForcesInNodes, CalculatePressure})
        createAction(id);
    m_analysisBar->addSeparator();
    createAction(CreateEmptyStage);
    m_shownIn = this;

    m_resultBar = followingBar("Result Tool Bar");

    // The receiving slot gets only the position in this list, so the order of the entries is part
    // of the contract with the main window: Gap is 0, Pressure is 9.
    m_resultType = createCombo(tr("Result type"),
                               {tr("Gap"), tr("Initial gap"), tr("Rel tang displacement"), tr("Displacement X"),
                                tr("Displacement Y"), tr("Displacement Z"), tr("Displacement normal"),
                                tr("Absolute displacement"), tr("Displacement tang"), tr("Pressure"),
                                tr("Tang force"), tr("Normal force"), tr("Mean force"), tr("Max force"),
                                tr("Force in nodes"), tr("Geodesic Distance")});
    // Connected after the box is filled: adding items to an empty combo box moves its index from
    // -1 to 0 and emits the signal, which would call the slot during construction.
    connectTo(m_resultType, "currentIndexChanged(int)", m_mainWindow,
              "onActionVisualizeDisplacementIndex(int)");
    m_resultBar->addSeparator();
    // The positions are the values of the scene's selectionMode, 0 for Single up to 4 for Clamp
    // group, as applyMouseMode reads them.
    m_selectionMode = createCombo(
        tr("Selection mode"), {tr("Single"), tr("Hole group"), tr("FFE group"), tr("Probe group"), tr("Clamp group")});
    connectTo(m_selectionMode, "currentIndexChanged(int)", this, "onActionSelectionMode(int)");
    m_resultBar->addSeparator();
    m_visualizationMode = createCombo(tr("Visualization mode"), {tr("Nodes"), tr("Holes"), tr("Empty holes")});
    connectTo(m_visualizationMode, "currentIndexChanged(int)", this, "onActionVisualizationMode(int)");

    // None of these carries Shown, so they get no button in a toolbar and are reached through
    // m_actions.
    for (int id = Customize; id < ActionCount; ++id)
        createAction(ActionId(id));
    // The view's switches start as the view does.
    const kyGlWidget* w = view();
    // setChecked emits toggled() but not triggered(), so setting the initial state runs none of
    // the connected slots. Without a view the switches start as solid, not separated and lit.
    m_actions[SolidWire]->setChecked(w ? w->solidFlag : true);
    m_actions[SeparateJunction]->setChecked(w ? w->separateJunction : false);
    m_actions[LightOnOff]->setChecked(w ? w->lightingFlag : true);

    // From here on a tool's code finds its action directly. The codes do not follow ActionId:
    // PointExplore has code 5 but is created after the selection tools.
    for (int code = 0; code < modeCount; ++code)
        m_modeActions[code] = m_actions[modeActionIds[code]];

    // Tested here so that a toolbar without a parent does not list onNewScene() among its
    // unconnected slots.
    if (m_mainWindow)
        connectTo(m_mainWindow, "newScene()", this, "onNewScene()");
    m_resultBar->addSeparator();

    // The calculation indicator.
    m_calcAction = new QAction(tr("Calculate "), this);
    m_calcAction->setStatusTip(tr("Gap calculations for current arrangement"));
    m_calcAction->setCheckable(false);
    // Stays off until onNewScene turns it on.
    m_calcAction->setEnabled(false);
    connectTo(m_calcAction, "triggered()", m_mainWindow, "onActionCalculate()");
    m_calcButton = new QToolButton(m_resultBar);
    m_calcButton->resize(152, 24);
    m_calcButton->setText(tr("Calculate "));
    m_calcButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_calcButton->setStatusTip(tr("Calculate Gap for current arrangement"));
    // The button now takes its text, icon and enabled state from the action, which is why
    // setCalcState sets the icon on the action. The background is not part of an action and goes
    // to the button itself.
    m_calcButton->setDefaultAction(m_calcAction);
    m_resultBar->addWidget(m_calcButton);
    // No project yet: no results to call current or out of date.
    setCalcState(NoProject);

    // The buttons stay left-aligned.
    auto* spacer = new QWidget(m_resultBar);
    // An empty widget that takes up the spare width at the end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_resultBar->addWidget(spacer);
}

// The combo boxes, the Calculate button and the spacer are children of the result bar and go with
// it. A bar whose parent is this toolbar is left to Qt's deletion of children.
kyToolBar::~kyToolBar()
{
    // The following toolbars go with this one (they belong to the main
    // window).
    for (QToolBar* bar : {m_analysisBar, m_resultBar})
        if (bar && bar->parent() != this)
            delete bar;
}

// Connects by name and notes what failed without stopping, so one missing slot does not keep the
// rest of the toolbar from being built. A null receiver counts as a failure too, for instance when
// there is no view for "Light on/off".
void kyToolBar::connectTo(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    if (!connectToSlot(sender, signal, receiver, slot))
        m_unconnected.append(QString::fromLatin1(QMetaObject::normalizedSignature(slot)));
}

// Makes the action of one table row, files it in its group, connects it and puts it in the current
// bar if it is Shown. Must run once for an id before anything reads m_actions at that id, and for
// grouped ids after their group is made.
void kyToolBar::createAction(ActionId id)
{
    const ActionSpec& s = actionSpecs[id];
    auto* a = new QAction(tr(s.text), this);
    if (s.icon >= 0)
        a->setIcon(QIcon(iconPixmap32(s.icon)));
    // Undo and Redo have no shortcut in the table because theirs depend on the platform and are
    // several keys, which one string could not hold.
    if (s.shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(s.shortcut)));
    else if (id == Undo || id == Redo)
        a->setShortcuts(undoRedoKeys(id == Undo));
    a->setStatusTip(tr(s.statusTip ? s.statusTip : s.text));
    a->setEnabled(!(s.flags & Disabled));
    a->setCheckable(s.flags & Checkable);
    // The ranges lean on neighbouring ids: the fixtures run from AddFastener to AddDrill, the
    // selection tools from SelectAll to FinishGroup. A new id placed between them joins that
    // group.
    if (id >= AddFastener && id <= AddDrill)
        m_fixtureGroup->addAction(a);
    else if (id == AddClamp || id == AddProbe)
        m_clampProbeGroup->addAction(a);
    else if (id >= SelectAll && id <= FinishGroup)
        m_selectionGroup->addAction(a);
    // Resolved once, at creation: a view made the central widget later would not be connected.
    QObject* receiver = s.receiver == Self ? static_cast<QObject*>(this)
                        : s.receiver == View ? static_cast<QObject*>(view())
                                             : m_mainWindow;
    connectTo(a, "triggered()", receiver, s.slot);
    if (s.flags & Shown)
        m_shownIn->addAction(a);
    m_actions[id] = a;
}

// Makes a disabled box in the result bar, so m_resultBar must exist by now. onNewScene enables the
// boxes.
QComboBox* kyToolBar::createCombo(const QString& name, const QStringList& items)
{
    auto* box = new QComboBox(m_resultBar);
    box->setEditable(false);
    box->setStatusTip(name);
    box->setToolTip(name);
    box->addItems(items);
    box->setEnabled(false);
    m_resultBar->addWidget(box);
    return box;
}

// Looks the view up afresh on each call. The result is null when the parent is no QMainWindow or
// its central widget is no kyGlWidget, and callers must allow for that.
kyGlWidget* kyToolBar::view() const
{
    auto* window = qobject_cast<QMainWindow*>(m_mainWindow);
    return window ? qobject_cast<kyGlWidget*>(window->centralWidget()) : nullptr;
}

// Null for a code outside 0 to 14, including the -1 that stands for no tool.
QAction* kyToolBar::modeAction(int code) const
{
    return code >= 0 && code < modeCount ? m_modeActions[code] : nullptr;
}

void kyToolBar::contextMenuEvent(QContextMenuEvent* event)
{
    // An accepted event goes no further up, so the main window's menu of toolbars does not open.
    event->accept();
}

// Shows whether results are current by icon and colour, and remembers the state. Needs the button
// and its action, so the constructor calls it only after both are made.
void kyToolBar::setCalcState(int state)
{
    // An unknown state leaves the look and the remembered state as they were, and keeps the index
    // below within the four looks.
    if (state < NoProject || state > 2)
        return;
    // NoProject has the last row, 3; states 0 to 2 are their own row numbers.
    const CalcStateLook& look = calcLooks[state == NoProject ? 3 : state];
    QPixmap pixmap(32, 32);
    pixmap.load(QString::fromLatin1(look.icon));
    m_calcButton->setStyleSheet(QString::fromLatin1(look.style));
    m_calcAction->setIcon(QIcon(pixmap));
    m_state = state;
}

// Ids must be ones createAction has already handled, as the entries are used without a null test.
void kyToolBar::enableActions(std::initializer_list<ActionId> ids, bool on)
{
    for (ActionId id : ids)
        m_actions[id]->setEnabled(on);
}

// Turns on what needs a project. It changes neither the selection mode, the active tool nor the
// look of the Calculate button. Undo and Redo are left alone both here and in
// disableProjectActions.
void kyToolBar::onNewScene()
{
    enableActions({CloseProject, PointExplore, SaveProject, SaveInitGapToTxt, SaveCurrentGapToTxt, SaveCloudOfGaps,
                   SaveProjectAs, ReportMonitor, SelectAll, UnselectAll, SelectIdentical, UnselectIdentical,
                   SelectSingle, UnselectSingle, SelectQuad, UnselectQuad, FinishGroup, SaveScreenshot,
                   SaveListOfScreenshots, PlotStatistics, LoadGravity},
                  true);
    enableActions({ExportNet, ExportContact, ExportBinModel, TranslateGaps, LoadTangGap, GenerateTangGap,
                   LoadFastenings, RunFastCommand, ExportFastInExcel, LoadGrid, AddFastener, AddRivet, AddDrill,
                   AddClamp, AddProbe, ArrangeByNumber, ArrangeByGap, ArrangeByProbability, RandomGapGenerator,
                   RandomForceGenerator, CalculateForces, CalculateForcesInNodes, CalculatePressure,
                   CreateEmptyStage, Customize, ExportHoleIndices, AddContactMpc, AddContactForces},
                  true);
    m_resultType->setEnabled(true);
    m_selectionMode->setEnabled(true);
    m_visualizationMode->setEnabled(true);
    m_calcAction->setEnabled(true);
}

// Turns off the actions that work on a project. Disabling a QAction silences its shortcut as well,
// so Ctrl+S does nothing afterwards, not just the button.
void kyToolBar::disableProjectActions()
{
    enableActions({CloseProject, SaveProject, SaveProjectAs, AddFastener, AddRivet, AddDrill, AddClamp, AddProbe,
                   ExportNet, ExportContact, ExportBinModel, TranslateGaps, LoadTangGap, GenerateTangGap,
                   PointExplore, ArrangeByNumber, ArrangeByGap, ArrangeByProbability, RandomGapGenerator, RandomForceGenerator,
                   CalculateForces, CalculateForcesInNodes, CalculatePressure, CreateEmptyStage, SelectAll,
                   UnselectAll, SelectIdentical, UnselectIdentical, SelectSingle, UnselectSingle, SelectQuad,
                   UnselectQuad, FinishGroup, SaveScreenshot, SaveListOfScreenshots, PlotStatistics, LoadGravity,
                   ExportHoleIndices, AddContactMpc, AddContactForces, FasteningLibrary, DefaultFasteners,
                   RemoveFastenings, LoadFastenings, RunFastCommand, ExportFastInExcel, LoadForces,
                   LoadForcesFromFile, LoadForcesForDiam, SaveCurrentFixinst, SaveCurrentSlv, LoadGapFromBin,
                   SaveGapToBin, LoadGapFromTxt, SaveInitGapToTxt, SaveCurrentGapToTxt, SaveCloudOfGaps, ReadStgData,
                   CompareGaps, LoadStatistics, ResetStgTemplate, SaveStgTemplate, ReportMonitor, LoadGrid},
                  false);
    m_resultType->setEnabled(false);
    m_selectionMode->setEnabled(false);
    m_visualizationMode->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Mouse modes and the selection mode.

void kyToolBar::applyMouseMode(int code)
{
    // The modes live in the scene, so without one there is nothing to switch.
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // A group releases only its own buttons, and PointExplore has no group. Releasing all of them
    // first means a tool from another group cannot stay pressed beside the new one.
    for (QAction* a : m_modeActions)
        a->setChecked(false);
    bool switchedOn = false;
    // Choosing the active tool again switches it off: with editMode 3, code 3 leads to -1 while
    // code 4 leads to 4. Code -1 ends with editMode -1 whatever was active, which is how
    // onActionSelectionMode drops a tool.
    if (scene->editMode == -1 || scene->editMode != code) {
        scene->editMode = code;
        // Select All and Unselect All do their work in this call, so their buttons do not stay
        // pressed, though editMode does record them. The range test keeps -1 from being used as an
        // index.
        if (code != 6 && code != 7 && code >= 0 && code < modeCount)
            m_modeActions[code]->setChecked(true);
        switchedOn = true;
    } else {
        scene->editMode = -1;
    }
    // Back to the arrow first, so that switching a tool off, or choosing one without a cursor,
    // does not leave the previous tool's cursor behind.
    mainServices().setViewCursor(-1);
    if (scene->valueLabel)
        scene->valueLabel->hide();
    // Select identical (8), for example, gets cursor 6 and Unselect identical (9) cursor 7; codes
    // 6, 7 and 14 hold -1 and keep the arrow.
    if (switchedOn && code >= 0 && code < modeCount && modeCursors[code] >= 0)
        mainServices().setViewCursor(modeCursors[code]);

    // Tests the code and not switchedOn, so a second click on Select All selects again although it
    // has just set editMode back to -1. In Single mode (0) there is no group to select.
    if ((code == 6 || code == 7) && scene->selectionMode != 0) {
        QVector<int> indices;
        // Hole group mode takes every hole of the scene; the other group modes take the connection
        // terms of the current stage, and nothing if there is no current stage.
        if (scene->selectionMode == 1) {
            for (int i = 0; i < scene->holes.size(); ++i)
                indices.append(i);
        } else if (kyStage* stage = scene->currentStagePtr()) {
            const QVector<kyThroughConnectionTerm*> terms = stage->terms();
            for (int i = 0; i < terms.size(); ++i) {
                const int kind = terms[i]->type;
                // Mode 2 takes rivets, fasteners and drills together, mode 3 probes, and what
                // remains, mode 4, clamps.
                const bool wanted = scene->selectionMode == 2
                                        ? (kind == kyTERM_RIVET || kind == kyTERM_FASTENER || kind == kyTERM_DRILL)
                                    : scene->selectionMode == 3 ? kind == kyTERM_PROBE
                                                                : kind == kyTERM_CLAMP;
                // The index is the place in the stage's full list of terms, not among the matches:
                // probe, rivet, probe in mode 3 gives 0 and 2.
                if (wanted)
                    indices.append(i);
            }
        }
        // The last argument tells selecting (true, code 6) from unselecting (false, code 7). The
        // handler is not called with an empty list.
        if (!indices.isEmpty() && selectSetHandler)
            selectSetHandler(indices, scene->selectionMode, code == 6);
    }

    if (kyGlWidget* w = view()) {
        int click = clickNodeHover;
        // Only a tool that was just switched on changes the click mode: the clamp tool chosen
        // twice gives clickRay, then clickNodeHover again.
        if (switchedOn && (code == 3 || code == 4))
            click = clickRay;
        else if (switchedOn && (code == 12 || code == 13))
            click = clickRectangle;
        w->setClickMode(click);
    }
}

// Reads the buttons, not the scene's editMode. The two can differ: after Select All editMode may
// be 6 while no button is pressed and the result is -1.
int kyToolBar::checkedModeIndex() const
{
    for (int code = 0; code < modeCount; ++code)
        if (m_modeActions[code]->isChecked())
            return code;
    return -1;
}

// This slot and the ones that follow only name their tool's code; the numbers must agree with the
// order of modeActionIds and modeCursors.
void kyToolBar::onActionAddFastener()
{
    applyMouseMode(0);
}

void kyToolBar::onActionAddRivet()
{
    applyMouseMode(1);
}

void kyToolBar::onActionAddSwirl()
{
    applyMouseMode(2);
}

void kyToolBar::onActionAddClamp()
{
    applyMouseMode(3);
}

void kyToolBar::onActionAddProbe()
{
    applyMouseMode(4);
}

void kyToolBar::onActionPointExplore()
{
    applyMouseMode(5);
}

void kyToolBar::onActionSelectAll()
{
    applyMouseMode(6);
}

void kyToolBar::onActionUnselectAll()
{
    applyMouseMode(7);
}

void kyToolBar::onActionSelectIdentical()
{
    applyMouseMode(8);
}

void kyToolBar::onActionUnselectIdentical()
{
    applyMouseMode(9);
}

void kyToolBar::onActionSelectSingle()
{
    applyMouseMode(10);
}

void kyToolBar::onActionUnselectSingle()
{
    applyMouseMode(11);
}

void kyToolBar::onActionSelectQuad()
{
    applyMouseMode(12);
}

void kyToolBar::onActionUnselectQuad()
{
    applyMouseMode(13);
}

void kyToolBar::onActionFinishGroup()
{
    applyMouseMode(14);
    // The button springs back at once, as finishing a group is a single act, while editMode keeps
    // what applyMouseMode made of it.
    m_actions[FinishGroup]->setChecked(false);
}

// Reached from the combo box and callable directly with a mode. Stores it in the scene, shows the
// tool groups that fit and ends the active tool unless it makes sense in the new mode as well.
void kyToolBar::onActionSelectionMode(int mode)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    scene->selectionMode = mode;
    {
        // The box follows; its change would only repeat these steps.
        const QSignalBlocker block(m_selectionMode);
        m_selectionMode->setCurrentIndex(mode);
    }
    // Single shows fixtures, clamps and probes; Hole group shows fixtures and the selection tools;
    // the other group modes show the selection tools alone. widestWidth repeats these combinations
    // in a table, so a change here belongs there too.
    m_fixtureGroup->setVisible(mode == 0 || mode == 1);
    m_clampProbeGroup->setVisible(mode == 0);
    m_selectionGroup->setVisible(mode != 0);
    // The single and rectangle tools survive a change between group modes.
    const int tool = scene->editMode;
    // Going from Hole group to Probe group with Select single (10) active keeps button, cursor and
    // editMode untouched. Going to Single does not, since the selection tools are hidden there.
    if (mode != 0 && tool >= 10 && tool <= 13)
        return;
    if (mode != 0)
        mainServices().setViewCursor(-1);
    applyMouseMode(-1);
}

// Measures the width this toolbar needs in its widest selection mode, so that room can be planned
// which holds after a mode change. It does so by really switching the groups and asking for the
// size hint each time.
int kyToolBar::widestWidth()
{
    // The groups as the selection modes show them: Single, Hole group, the
    // other group modes (onActionSelectionMode).
    const bool shown[3] = {m_fixtureGroup->isVisible(), m_clampProbeGroup->isVisible(),
                           m_selectionGroup->isVisible()};
    const bool modes[3][3] = {{true, true, false}, {true, false, true}, {false, false, true}};
    int widest = 0;
    for (const auto& mode : modes) {
        m_fixtureGroup->setVisible(mode[0]);
        m_clampProbeGroup->setVisible(mode[1]);
        m_selectionGroup->setVisible(mode[2]);
        widest = std::max(widest, sizeHint().width());
    }
    // The measuring loop leaves the groups as the last mode has them, so the visibility noted at
    // the start is put back.
    m_fixtureGroup->setVisible(shown[0]);
    m_clampProbeGroup->setVisible(shown[1]);
    m_selectionGroup->setVisible(shown[2]);
    return widest;
}

void kyToolBar::onActionVisualizationMode(int index)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // Stored before the calculation is asked for, so that the main window's slot finds the new
    // mode in the scene.
    scene->visualizationMode = index;
    // Called by name because the main window is known here only as a plain widget.
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow, "onActionCalculate");
}
