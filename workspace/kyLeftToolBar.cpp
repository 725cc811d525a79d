/*
 * Builds two vertical columns of view actions from one table and switches them on and off as
 * projects open and close. The constructor makes both bars and both action groups, then turns each
 * table row into an action whose signal goes to the main window, to this object or to the central
 * view. The main window's newScene() signal leads to onNewScene, which enables the tools;
 * onNoProject disables the ones that need a project. The slots here that work on a scene fetch the
 * current one on each call and return at once when there is none.
 */
#include "kyLeftToolBar.h"

#include "common/kyIconTable.h"
#include "kySlotConnection.h"
#include "kyCfemRunAction.h"
#include "kyGapVerifyAction.h"

#include "arrangement/kyCloudForces.h"
#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlWidget.h"

#include <QAction>
#include <QFileInfo>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMainWindow>

#include <algorithm>

namespace {

// Bits that combine in ActionSpec::flags: Checkable | Disabled is 1 | 4 = 5, an action that can
// hold a check mark but starts switched off. A row with 0 gives a plain enabled push action.
enum Flag : unsigned { Checkable = 1, Checked = 2, Disabled = 4 };
enum Group { NoGroup, DragGroup, OrientationGroup };
// Who owns the slot named in a row; createAction turns it into an object pointer. Rows without a
// slot also carry MainWindow, but it is not read for them.
enum Receiver { MainWindow, Self, View };

// One row of the table below. Rows are found by position, so a new ActionId needs its row at the
// same place, or every later action gets its neighbour's text, icon and slot.
struct ActionSpec {
    const char* text;
    int icon;
    const char* shortcut;
    unsigned flags;
    Group group;
    Receiver receiver;
    const char* signal; // null for group members (their group signals)
    const char* slot;
    bool separatorAfter;
};

// Indexed by kyLeftToolBar::ActionId, in toolbar order.
const ActionSpec actionSpecs[kyLeftToolBar::ActionCount] = {
    {"Camera rotate", 19, "Ctrl+T", Checkable | Checked, DragGroup, MainWindow, nullptr, nullptr, false},
    {"Camera pan", 17, "Ctrl+P", Checkable, DragGroup, MainWindow, nullptr, nullptr, true},
    {"Camera save", 100, nullptr, Disabled, NoGroup, MainWindow, "triggered(bool)", "onTriggeredCameraSave(bool)",
     false},
    {"Camera load", 101, nullptr, Disabled, NoGroup, MainWindow, "triggered(bool)", "onTriggeredCameraLoad(bool)",
     true},
    {"Camera isometric", 15, "Ctrl+I", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera front", 14, "Ctrl+F", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera back", 12, "Ctrl+B", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera top", 20, "Ctrl+U", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera bottom", 13, "Ctrl+D", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera left", 16, "Ctrl+L", 0, OrientationGroup, MainWindow, nullptr, nullptr, false},
    {"Camera right", 18, "Ctrl+R", 0, OrientationGroup, MainWindow, nullptr, nullptr, true},
    {"Perspective/Orthogonal projection", 68, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionChangeProjection()", true},
    {"Camera Zoom to fit model", 21, "Ctrl+Z", Disabled, NoGroup, MainWindow, "triggered()", "onActionZoomFit()",
     true},
    {"No texture", 47, nullptr, Checkable | Checked | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionNoTexture()", false},
    {"Texture rainbow", 48, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionTextureRainbow()", false},
    {"Texture binary", 49, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionTextureBinary()", false},
    {"Rainbow balls", 50, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()", "onActionBallsRainbow()",
     false},
    {"Vectors on/off", 102, nullptr, Checkable | Disabled, NoGroup, View, "triggered()", "onActionVectorVis()", false},
    {"Global scale range", 51, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionGlobalScale()", false},
    {"Local scale range", 52, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionLocalScale()", false},
    {"User scale range", 62, nullptr, Checkable | Disabled, NoGroup, MainWindow, "triggered()",
     "onActionUserScale()", false},
    {"Display info", 85, nullptr, Checkable | Disabled, NoGroup, Self, "triggered()", "onActionFasteningInfo()",
     true},
    {"Monitor points", 71, nullptr, Checkable | Disabled, NoGroup, Self, "triggered()", "onActionMonitorPoints()",
     true},
    {"Interpolate initial gap", 97, nullptr, Checkable | Disabled, NoGroup, Self, "triggered()",
     "onActionInterpInitGap()", true},
    {"Verify arrangement for gap cloud", 6, nullptr, Disabled, NoGroup, Self, "triggered()",
     "onActionVerifyGapArrange()", true},
    {"Calculate forces for gap cloud", 5, nullptr, Disabled, NoGroup, Self, "triggered()", "onActionCalcForces()",
     false},
};

} // namespace

kyLeftToolBar::kyLeftToolBar(QWidget* parent)
    : QToolBar(parent)
    , m_mainWindow(parent)
{
    setWindowTitle(tr("View Tool Bar"));
    setObjectName(tr("View Tool Bar"));
    setMovable(false);
    setAllowedAreas(Qt::LeftToolBarArea);
    setOrientation(Qt::Vertical);
    setIconSize(QSize(24, 24));

    // The display and gap-cloud tools, from "No texture" on, form a second
    // column of their own that the main window puts beside this one when
    // one column is taller than the window can hold.
    m_displayBar = new QToolBar(tr("Display Tool Bar"), parent ? parent : this);
    // The name is a fixed, untranslated string because QMainWindow identifies toolbars by object
    // name when it saves and restores their layout.
    m_displayBar->setObjectName(QStringLiteral("Display Tool Bar"));
    m_displayBar->setMovable(false);
    m_displayBar->setAllowedAreas(Qt::LeftToolBarArea);
    m_displayBar->setOrientation(Qt::Vertical);
    m_displayBar->setIconSize(QSize(24, 24));
    // This bar is a plain QToolBar without the contextMenuEvent override below, so the policy
    // keeps a right click here from being passed on to the main window.
    m_displayBar->setContextMenuPolicy(Qt::PreventContextMenu);
    if (!parent)
        m_displayBar->hide();
    // Hidden and shown with this toolbar (the Customize dialog's switch).
    connect(this, &QToolBar::visibilityChanged, m_displayBar, &QWidget::setVisible);

    // The groups and the display bar must exist before the loop, since createAction adds to them.
    // A QActionGroup is exclusive by default, so checking pan unchecks rotate.
    m_dragGroup = new QActionGroup(this);
    m_orientationGroup = new QActionGroup(this);
    for (int id = 0; id < ActionCount; ++id)
        createAction(ActionId(id));
    // Group members have no slot of their own in the table; one connection per group passes the
    // triggered action along, and the receiver tells from it which one was chosen.
    connectToSlot(m_dragGroup, "triggered(QAction*)", m_mainWindow, "onActionGroupMouseTrig(QAction*)");
    connectToSlot(m_orientationGroup, "triggered(QAction*)", m_mainWindow, "onActionGroupCamOrientation(QAction*)");
    // The group rows carry no Disabled flag; disabling the group switches off its members together
    // until onNewScene enables it again.
    m_dragGroup->setEnabled(false);
    m_orientationGroup->setEnabled(false);
    if (m_mainWindow)
        connectToSlot(m_mainWindow, "newScene()", this, "onNewScene()");
}

// Without a parent the display bar was made a child of this toolbar, and Qt deletes it along with
// the other children, so only a bar with another parent is deleted here.
kyLeftToolBar::~kyLeftToolBar()
{
    // The display toolbar goes with this one (it belongs to the main window).
    if (m_displayBar && m_displayBar->parent() != this)
        delete m_displayBar;
}

// Makes the action of one table row, connects it, puts it in its column and stores it under its
// id. Called once per id in rising order, which is what gives the buttons their order on the bars.
void kyLeftToolBar::createAction(ActionId id)
{
    const ActionSpec& s = actionSpecs[id];
    auto* a = new QAction(QIcon(iconPixmap32(s.icon)), tr(s.text), this);
    if (s.shortcut)
        a->setShortcut(QKeySequence(QString::fromLatin1(s.shortcut)));
    // The two camera file actions are left without a status tip of their own.
    if (id != CameraSave && id != CameraLoad)
        a->setStatusTip(tr(s.text));
    a->setCheckable(s.flags & Checkable);
    a->setChecked(s.flags & Checked);
    a->setEnabled(!(s.flags & Disabled));
    if (s.group == DragGroup)
        m_dragGroup->addAction(a);
    else if (s.group == OrientationGroup)
        m_orientationGroup->addAction(a);
    // The receiver is resolved once, at construction. For a View row the main window must
    // therefore already have its kyGlWidget as central widget; one set later is not connected to
    // the action.
    if (s.slot) {
        QObject* receiver = s.receiver == Self ? static_cast<QObject*>(this)
                            : s.receiver == View ? static_cast<QObject*>(view())
                                                 : m_mainWindow;
        connectToSlot(a, s.signal, receiver, s.slot);
    }
    // The enum order decides the column: ids 0 to 12, CameraRotate to ZoomFit, go on this bar, and
    // NoTexture, id 13, starts the display bar. Moving an id across that point moves its button.
    QToolBar* column = id < NoTexture ? static_cast<QToolBar*>(this) : m_displayBar;
    column->addAction(a);
    if (s.separatorAfter)
        column->addSeparator();
    m_actions[id] = a;
}

// Looks the view up afresh on each call. Null when the parent is missing or no QMainWindow, or
// when its central widget is of another type, so callers test the result.
kyGlWidget* kyLeftToolBar::view() const
{
    auto* window = qobject_cast<QMainWindow*>(m_mainWindow);
    return window ? qobject_cast<kyGlWidget*>(window->centralWidget()) : nullptr;
}

void kyLeftToolBar::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepting the event stops it from travelling up to QMainWindow, which would otherwise open
    // its menu for showing and hiding toolbars.
    event->accept();
}

void kyLeftToolBar::onNewScene()
{
    for (ActionId id : {NoTexture, TextureRainbow, TextureBinary, RainbowBalls, Vectors, GlobalScale, LocalScale,
                        UserScale})
        m_actions[id]->setEnabled(true);
    // setChecked emits toggled but not triggered, so these two lines change only the check marks
    // and do not run the slots connected in createAction.
    m_actions[UserScale]->setChecked(true);
    m_actions[DisplayInfo]->setChecked(false);
    for (ActionId id : {CameraSave, CameraLoad})
        m_actions[id]->setEnabled(true);
    m_orientationGroup->setEnabled(true);
    m_dragGroup->setEnabled(true);
    for (ActionId id : {ZoomFit, Projection, DisplayInfo, MonitorPoints, InterpInitGap, CalcForces, VerifyGapArrange})
        m_actions[id]->setEnabled(true);
}

// Changes only whether the actions are enabled; their check marks stay as they were.
void kyLeftToolBar::onNoProject()
{
    for (ActionId id : {ZoomFit, NoTexture, TextureRainbow, TextureBinary, RainbowBalls, Vectors, GlobalScale,
                        LocalScale, UserScale, DisplayInfo, MonitorPoints, InterpInitGap, VerifyGapArrange, CalcForces})
        m_actions[id]->setEnabled(false);
}

void kyLeftToolBar::onActionFasteningInfo()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The scene's flag is flipped, not copied from the action's check mark, so code that changes
    // one of them must change the other too.
    scene->fasteningInfoShown = !scene->fasteningInfoShown;
    if (kyGlWidget* w = view())
        w->update();
}

void kyLeftToolBar::onActionMonitorPoints()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    scene->monitorPointsShown = !scene->monitorPointsShown;
    if (kyGlWidget* w = view())
        w->update();
}

void kyLeftToolBar::onActionInterpInitGap()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The action is checkable, so the click has just checked it; clearing the mark makes it behave
    // as a one-time command. This does not emit triggered, so the slot is not entered again.
    m_actions[InterpInitGap]->setChecked(false);
    if (scene->stencils.isEmpty()) {
        prompts().warning(mainServices().dialogParent(), tr("Warning"),
                          tr("No stg points.") + QStringLiteral("\r\n") + tr("Reload stg template"));
        return;
    }
    // The stencil interpolation is applied first, then the gap is filled from the stencils. The
    // second call returns the number of pairs left without a value and fills in the number set and
    // the copy results for the message below.
    scene->applyStencilInterpolation();
    int set = 0;
    QStringList copies;
    QString notCopied;
    const int missing = scene->interpolateGapFromStencils(&set, &copies, &notCopied);
    // A project without a stencil file gets one beside it, named after it
    // (after the file a Save as wrote, once it did).
    QString& stencilFile = scene->project.initGapStencilFile;
    // stencilFile is a reference into the project, so a name made here stays with the project and
    // is used again on the next run.
    if (stencilFile.isEmpty()) {
        const QFileInfo project(scene->projectPath());
        const QString name = project.fileName();
        // Cuts four characters, a dot and a three-letter extension: "wing.abc" has 8, keeps 4 and
        // gives "wing_initGapStencil.bin". For a name shorter than four, max keeps the length at 0
        // instead of a negative number, which left() would take as the whole name.
        stencilFile = project.absolutePath() + QLatin1Char('/') + name.left(std::max(0, name.size() - 4))
                      + QStringLiteral("_initGapStencil.bin");
    }
    // Comes before the save, so the view is updated even when the file cannot be written. A failed
    // save does not take the interpolated gap back; it only ends with the warning instead of the
    // report.
    mainServices().updateView();
    if (!scene->saveStencils(stencilFile)) {
        prompts().warning(mainServices().dialogParent(), tr("Warning"),
                          tr("The stencil file %1 could not be written.").arg(shownPath(stencilFile)));
        return;
    }
    // The copies go to "BestFit/" only when that folder is there: said when
    // they were written, or when it is there and they failed.
    QString text = tr("Initial gap of %1 interpolated; stencils written to %2")
                       .arg(counted(set, QStringLiteral("layer pair")), shownPath(stencilFile));
    if (!copies.isEmpty())
        text += tr("; copies: %1").arg(shownFileCount(copies));
    else if (!notCopied.isEmpty() && QFileInfo(mainServices().dataPath() + QStringLiteral("/BestFit")).isDir())
        text += tr("; no copies: %1").arg(notCopied);
    if (missing > 0)
        text += tr("; %1 without a value (-5000)").arg(counted(missing, QStringLiteral("pair")));
    mainServices().reportDone(text);
}

void kyLeftToolBar::onActionRunCFEM()
{
    kyCfemRunAction::run(m_mainWindow);
}

void kyLeftToolBar::onActionVerifyGapArrange()
{
    if (!mainServices().currentScene())
        return;
    // The verification solves over the cloud's members (and fastener sets).
    mainServices().runTrials([this] { kyGapVerifyAction::run(this); });
}

void kyLeftToolBar::onActionCalcForces()
{
    kyNetScene* scene = mainServices().currentScene();
    if (!scene)
        return;
    // The lambda holds the plain scene pointer fetched above, so that scene must stay alive until
    // the lambda has run.
    mainServices().runTrials(
        [scene] { kyCloudForces::askAndRun(*scene, mainServices().dataPath(), mainServices().dialogParent()); });
}

void kyLeftToolBar::onActionCalc3DForces()
{
}
