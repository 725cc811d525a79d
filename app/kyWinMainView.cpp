// The slots that act directly on the 3-D view, the scene and the workspace
// panel: mouse drag and camera presets, solid or wire drawing, the status
// bar, the colour legend, a new empty stage, test objects, undo and redo,
// zoom and projection, and the keyboard shortcuts that no menu carries.

#include "kyWinMain.h"

#include "common/kyCounted.h"

#include "kyLegendTicks.h"

#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "scripting/kyStageEdits.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QUndoStack>

#include <algorithm>

void kyWinMain::onActionGroupMouseTrig(QAction* action)
{
    if (action == leftToolBar->action(kyLeftToolBar::CameraRotate))
        glWidget->rightDragMode = 0;
    else if (action == leftToolBar->action(kyLeftToolBar::CameraPan))
        glWidget->rightDragMode = 1;
}

void kyWinMain::onActionGroupCamOrientation(QAction* action)
{
    // The presets of the view: 0 isometric, 1 front, 2 back, 3 left, 4 right,
    // 5 top, 6 bottom.
    const struct {
        kyLeftToolBar::ActionId id;
        int preset;
    } presets[] = {{kyLeftToolBar::CameraIsometric, 0}, {kyLeftToolBar::CameraFront, 1},
                   {kyLeftToolBar::CameraBack, 2},      {kyLeftToolBar::CameraLeft, 3},
                   {kyLeftToolBar::CameraRight, 4},     {kyLeftToolBar::CameraTop, 5},
                   {kyLeftToolBar::CameraBottom, 6}};
    int preset = 0;
    for (const auto& p : presets)
        if (action == leftToolBar->action(p.id))
            preset = p.preset;
    glWidget->setCameraOrientation(preset);
}

void kyWinMain::applySolidFlag(bool setWireLines)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    int flags = scene->drawFlags();
    if (glWidget->solidFlag)
        flags |= kyGlGeo::TRIANGLES;
    else
        flags &= ~kyGlGeo::TRIANGLES;
    if (setWireLines) {
        if (glWidget->solidFlag)
            flags &= ~kyGlGeo::LINES;
        else
            flags |= kyGlGeo::LINES;
    }
    scene->setDrawFlags(flags);
}

void kyWinMain::onActionSolidWire()
{
    glWidget->solidFlag = !glWidget->solidFlag;
    applySolidFlag(true);
    // The menu's check follows the view also when the W key switched it.
    if (QAction* entry = toolBar ? toolBar->action(kyToolBar::SolidWire) : nullptr)
        entry->setChecked(glWidget->solidFlag);
    glWidget->update();
}

void kyWinMain::onActionSeparateJunction()
{
    glWidget->separateJunction = !glWidget->separateJunction;
}

void kyWinMain::onStatusBarVis(bool visible)
{
    statusBar()->setVisible(visible);
}

namespace {

// The width the colour legend's label is made with.
constexpr int legendLabelWidth = 120;

} // namespace

void kyWinMain::onGapScaleVis(bool visible)
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    if (!visible) {
        scene->legendShown = false;
        glWidget->update();
        return;
    }
    QImage image(QStringLiteral(":/gapcolor_vert.png"));
    int textRight = 0;
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setFont(scene->legendFont());
        for (const kyLegendTick& tick :
             kyLegendTicks::ticks(minEdit->text(), maxEdit->text(), scene->legendInPercent, scene->legendLogScale,
                                  scene->displayedField, scene->legendDigits)) {
            painter.drawText(QPointF(tick.x, tick.y), tick.text);
            textRight = std::max(textRight, tick.x + painter.fontMetrics().horizontalAdvance(tick.text));
        }
    }
    if (QLabel* label = scene->resultLegendLabel) {
        label->setPixmap(QPixmap::fromImage(image));
        // The label is as wide as its longest number needs (exponent forms
        // and the decimals that keep the ticks apart are wider than the
        // usual 120 pixels), up to the whole legend image.
        const int width = std::max(legendLabelWidth, std::min(textRight + 8, image.width()));
        label->resize(width, label->height());
    }
    scene->legendShown = true;
    glWidget->update();
}

void kyWinMain::onActionCreateNewStage()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    const QString name = QStringLiteral("EmptyStage");
    scene->createStage(name);
    scene->relinkHolesToStage();
    kyStageEdits::record(kyStageEdits::newStageStatement(name));
    workPanel->rebuildStageTree();
    workPanel->rebuildFastenerTree();
    glWidget->update();
}

void kyWinMain::onInversShowMP()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    workPanel->updateMonitorValues();
    const int total = scene->monitorPoints.count();
    const int shown = workPanel->invertMonitorChecks();
    if (total == 0 || shown < 0) {
        reportDone(tr("Invert monitor points: the project has no monitor points"));
        return;
    }
    reportDone(tr("Monitor points inverted: %1 of %2 shown").arg(shown).arg(total));
}

void kyWinMain::onHideAllTestView()
{
    kyNetScene* scene = currentScene();
    if (!scene)
        return;
    // All of them: the normal and quadrangle tubes as well as the spheres.
    const int tubes = scene->testViewLines.size();
    const int markers = scene->displayObjects.size() + scene->secondDisplayObjects.size();
    scene->clearTestViewLines();
    scene->clearTestView();
    glWidget->update();
    if (tubes + markers == 0)
        reportDone(tr("Hide all test views: no test view was shown"));
    else
        reportDone(tr("Test views hidden: %1 and %2 removed from the view")
                       .arg(counted(tubes, QStringLiteral("tube")), counted(markers, QStringLiteral("marker"))));
}

void kyWinMain::onActionUndo()
{
    stepHistory(false);
}

void kyWinMain::onActionRedo()
{
    stepHistory(true);
}

void kyWinMain::stepHistory(bool redo)
{
    if (redo ? !undoStack->canRedo() : !undoStack->canUndo())
        return;
    // A step changes the fixtures and solves nothing, whatever it undoes (an
    // arrangement among them): the session's script log holds the step's
    // statements and no calculation, so a replay of the log gives what the
    // project holds. The results are out of date until Calculate.
    const QString step = redo ? undoStack->redoText() : undoStack->undoText();
    if (redo)
        undoStack->redo();
    else
        undoStack->undo();
    // The step asked for a calculation, as every edit does; what decides is
    // what the results were calculated for: a step back to that state makes
    // them current again, and the indicator says so.
    kyNetScene* scene = currentScene();
    bool current = false;
    if (scene) {
        scene->dropCalculationAsks();
        current = scene->resultsCurrent();
        setCalcState(current ? 0 : 1);
    }
    glWidget->update();
    QString said = (redo ? tr("Redone: %1") : tr("Undone: %1")).arg(step);
    if (scene)
        said += current ? tr("; the results shown are current") : tr("; the results are out of date (Calculate)");
    reportDone(said);
}

void kyWinMain::onActionCustomize()
{
    kyWinDialogCustomize::run();
}

void kyWinMain::onActionZoomFit()
{
    glWidget->zoomFit();
}

void kyWinMain::onActionChangeProjection()
{
    perspectiveOn = !perspectiveOn;
    glWidget->camera().perspective = perspectiveOn;
    glWidget->update();
}

void kyWinMain::chooseColour(QColor& colour, const QString& title)
{
    const QColor chosen = prompts().color(this, colour, title);
    if (chosen.isValid())
        colour = chosen;
}

void kyWinMain::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool ctrlOrAlt = mods & (Qt::ControlModifier | Qt::AltModifier);
    // A key held with Ctrl, Alt or Meta is never the plain key's action.
    // It is first the key of a menu or toolbar entry: the display hands the
    // window such a key, without its shortcut, when the window is not the
    // active one (no window manager, a box just gone), and it then does
    // what it does in the active window.
    const bool bare = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (!bare && triggerActionKey(event))
        return;
    kyNetScene* scene = currentScene();
    switch (bare ? event->key() : 0) {
    case Qt::Key_S:
        event->accept();
        writeViewPicture();
        return;
    case Qt::Key_W:
        // The same switch as the menu's solid or wire frame: the wire frame
        // draws the edges of every face (with the triangles gone and no
        // lines, the parts would vanish).
        event->accept();
        onActionSolidWire();
        return;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const bool up = event->key() == Qt::Key_PageUp;
        glWidget->setLightIntensity(glWidget->lightIntensity + (up ? 0.1f : -0.1f));
        QColor background = glWidget->backgroundColor;
        background.setBlue(qBound(0, background.blue() + (up ? 25 : -25), 255));
        glWidget->setBackgroundColor(background);
        return;
    }
    case Qt::Key_Escape:
        event->accept();
        // Escape in the view closes the window. An Escape that a tree, an
        // editor or a box of the window passed on (ending or refusing an
        // edit there) stops here.
        if (escapeFromView())
            close();
        return;
    default:
        break;
    }
    if (event->key() == Qt::Key_M && ctrlOrAlt) {
        onActionEditBalls();
        return;
    }
    if (ctrl) {
        switch (event->key()) {
        case Qt::Key_H:
            onShowHoleNormals();
            return;
        case Qt::Key_J:
            onShowNetNormals();
            return;
        case Qt::Key_I:
            onInversShowMP();
            return;
        case Qt::Key_K:
            onRigidMotionRemove();
            return;
        default:
            break;
        }
    }
    if (!ctrlOrAlt || !scene)
        return;
    switch (event->key()) {
    case Qt::Key_1:
    case Qt::Key_8:
        scene->showMeasurementPoints(scene->testViewSize, event->key() == Qt::Key_1);
        glWidget->update();
        return;
    case Qt::Key_0:
    case Qt::Key_7:
        scene->showTrialNodes(scene->testViewSize, event->key() == Qt::Key_0);
        glWidget->update();
        return;
    case Qt::Key_5:
        chooseColour(scene->trialNodeColor, tr(" trial Nodes color"));
        scene->showTrialNodes(scene->testViewSize, false);
        glWidget->update();
        return;
    case Qt::Key_6:
        chooseColour(scene->measurementPointColor, tr(" measurement points color"));
        scene->showMeasurementPoints(scene->testViewSize, false);
        glWidget->update();
        return;
    default:
        break;
    }
}

QList<QAction*> kyWinMain::keyedActions() const
{
    // The entries of the menus (with their submenus), of the toolbars and
    // the window's own.
    QList<QAction*> all = actions();
    QList<QMenu*> menus;
    if (mainMenu)
        for (QAction* a : mainMenu->actions())
            if (a->menu())
                menus.append(a->menu());
    while (!menus.isEmpty()) {
        QMenu* menu = menus.takeFirst();
        for (QAction* a : menu->actions()) {
            if (a->menu())
                menus.append(a->menu());
            else
                all.append(a);
        }
    }
    for (const QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        all.append(bar->actions());
    QList<QAction*> keyed;
    for (QAction* a : all)
        if (!a->shortcuts().isEmpty() && !keyed.contains(a))
            keyed.append(a);
    return keyed;
}

bool kyWinMain::triggerActionKey(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_unknown || key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt
        || key == Qt::Key_Meta || key == Qt::Key_AltGr)
        return false;
    const QKeySequence pressed(int(event->modifiers() & ~Qt::KeypadModifier) | key);
    for (QAction* a : keyedActions()) {
        if (!a->shortcuts().contains(pressed))
            continue;
        event->accept();
        QString name = a->text();
        name.remove(QLatin1Char('&'));
        if (a->isEnabled())
            a->trigger();
        else
            // Its entry comes on with a project (or with what the project
            // must hold): the word goes when the project changes.
            sayInStatusBar(tr("%1 (%2) is not available now")
                               .arg(name.trimmed(), pressed.toString(QKeySequence::NativeText)),
                           StatusTie::Project, 10000);
        return true;
    }
    return false;
}

void kyWinMain::writeViewPicture()
{
    // The picture belongs to the project open: it goes into the project's
    // folder, never into the folder the program was started in.
    const kyNetScene* scene = currentScene();
    const QString project = scene ? scene->projectPath() : QString();
    if (project.isEmpty()) {
        sayInStatusBar(tr("No project is open: the S key writes the view as shot.png into the project's folder"),
                       StatusTie::Project, 10000);
        return;
    }
    QString path, why;
    if (glWidget->saveScreenshot(QFileInfo(project).absolutePath(), &path, &why))
        reportDone(tr("View written to %1").arg(shownPath(path)));
    else
        prompts().warning(this, tr("Save the view"),
                          tr("The view could not be written to %1: %2").arg(shownPath(path), why));
}

bool kyWinMain::escapeFromView() const
{
    // A key that reaches the window while it is not the active one (the
    // display sends it to the window under the pointer when no window has
    // the keyboard, as after a box has gone) was not pressed in the view.
    if (!isActiveWindow())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return !focus || focus == this || focus == glWidget || (glWidget && glWidget->isAncestorOf(focus));
}

void kyWinMain::keyReleaseEvent(QKeyEvent* event)
{
    Q_UNUSED(event);
}
