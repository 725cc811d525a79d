/*
 * Copies the scene's drawing sizes and legend settings into the controls, then writes each edit
 * straight back to the scene, or to the view's gizmo for the axis size. The controls are filled
 * before the signals are connected, so opening the page changes nothing in the scene. The slots
 * fetch the scene and the view anew through dialogScene() and dialogView(), and skip the part that
 * needs one when it is null. Most sizes need only a repaint after the write, while the ball and
 * grid scales first rebuild what is drawn. The legend slots redraw the legend instead.
 */
#include "kyCustomizeBalls.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyMainServices.h"
#include "common/kyPromptService.h"
#include "view3d/kyGlAxisGizmo.h"
#include "view3d/kyGlWidget.h"

#include <QFont>

#include <cmath>

namespace {

// Takes the flag from the scene, so a slot that changes a legend setting leaves legendShown itself
// as it is.
void redrawLegend(const kyNetScene& scene)
{
    mainServices().redrawLegend(scene.legendShown);
}

} // namespace

kyCustomizeBalls::kyCustomizeBalls(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setModal(true);
    // Fallback for a page opened without a scene; with one, the scene's value replaces it before
    // it reaches the spin box.
    ballScale = 0.6f;
    if (kyNetScene* scene = dialogScene()) {
        m_nodeSizeScale->setValue(scene->netNodeScale);
        m_stgScaleVal->setValue(scene->stencilPointScale);
        m_gridScale->setValue(scene->gridScale);
        // The box shows twice the gizmo's size and onAxisScale() halves it again: a size of 1.5 is
        // shown as 3.0, and 3.0 is written back as 1.5. Both factors must change together.
        if (const kyGlWidget* view = dialogView())
            if (view->gizmo())
                m_spinScale->setValue(2.0 * view->gizmo()->size());
        m_vectorWidth->setValue(scene->vectorWidth);
        m_selBoxScale->setValue(scene->boxScale);
        // QFont::pointSize() is -1 for a font sized in pixels; setValue() clamps that to the box's
        // range.
        m_mainFontSize->setValue(scene->mainFont().pointSize());
        m_percent->setChecked(scene->legendInPercent);
        m_logScale->setChecked(scene->legendLogScale);
        m_fontSize->setValue(scene->legendFont().pointSize());
        m_digitNum->setValue(scene->legendDigits);
        ballScale = scene->ballScale;
    }
    m_spinLineScale->setValue(ballScale);

    using Real = QOverload<double>;
    using Whole = QOverload<int>;
    // Connected only now, because setValue() and setChecked() above emit their change signals.
    // Connected earlier, filling the page would rebuild balls and redraw the legend for values
    // that came from the scene.
    connect(m_spinLineScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onBallScale);
    connect(m_nodeSizeScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onNetNodescaleChanged);
    connect(m_stgScaleVal, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onStgScale);
    connect(m_gridScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onGridScale);
    connect(m_spinScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onAxisScale);
    connect(m_vectorWidth, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onVectorWidthChanged);
    connect(m_selBoxScale, Real::of(&QDoubleSpinBox::valueChanged), this, &kyCustomizeBalls::onBoxScale);
    connect(m_mainFontSize, Whole::of(&QSpinBox::valueChanged), this, &kyCustomizeBalls::onMainFontSizeChanged);
    connect(m_percent, &QCheckBox::stateChanged, this, &kyCustomizeBalls::onPercentScaleVis);
    connect(m_logScale, &QCheckBox::stateChanged, this, &kyCustomizeBalls::onLogScaleVis);
    connect(m_fontSize, Whole::of(&QSpinBox::valueChanged), this, &kyCustomizeBalls::onFontSizeChanged);
    connect(m_digitNum, Whole::of(&QSpinBox::valueChanged), this, &kyCustomizeBalls::onDigitNumberChanged);
}

int kyCustomizeBalls::run()
{
    // The edits reach the scene while exec() runs, so the result does not decide whether they
    // stay.
    kyCustomizeBalls dialog(mainServices().dialogParent());
    const int result = prompts().exec(&dialog, QDialog::Rejected);
    mainServices().forceRepaint();
    return result;
}

void kyCustomizeBalls::onNetNodescaleChanged(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->netNodeScale = float(value);
        repaintDialogView();
    }
}

void kyCustomizeBalls::onVectorWidthChanged(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->vectorWidth = float(value);
        repaintDialogView();
    }
}

void kyCustomizeBalls::onStgScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->stencilPointScale = float(value);
        repaintDialogView();
    }
}

void kyCustomizeBalls::onBoxScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->boxScale = float(value);
        repaintDialogView();
    }
}

void kyCustomizeBalls::onGridScale(double value)
{
    if (kyNetScene* scene = dialogScene()) {
        const float old = scene->gridScale;
        scene->gridScale = float(value);
        // The new scale is stored in either case, but the balls are rebuilt only for a change
        // above 1e-5: 0.5 to 0.6 rebuilds, writing 0.5 again only repaints.
        if (std::fabs(scene->gridScale - old) > 1e-5f)
            scene->rebuildBalls();
    }
    repaintDialogView();
}

void kyCustomizeBalls::onAxisScale(double value)
{
    if (kyGlWidget* view = dialogView())
        if (view->gizmo())
            view->gizmo()->setSize(float(0.5 * value));
    repaintDialogView();
}

// Stores the scale and rebuilds the balls that the current display mode shows. The member is set
// even without a scene; the rest needs one. A missing view counts as balls switched off.
void kyCustomizeBalls::onBallScale(double value)
{
    ballScale = float(value);
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->ballScale = float(value);
    const kyGlWidget* view = dialogView();
    const bool balls = view && view->ballsFlag;
    const int field = scene->displayedField;
    // Fields below kyFIELD_MEAN_FORCE go by visualizationMode: 0 updates the node balls, any other
    // mode the hole balls, with mode 1 passing true as the last argument.
    if (balls && field < kyFIELD_MEAN_FORCE) {
        if (scene->visualizationMode == 0) {
            scene->updateNodeBalls(true);
        } else {
            // The call needs both variables as arguments; their values are not used afterwards.
            float minimum = 0.0f, maximum = 0.0f;
            scene->updateHoleBalls(minimum, maximum, scene->visualizationMode == 1);
        }
    } else {
        // Reached for the fields from kyFIELD_MEAN_FORCE up, and for every field when balls are
        // off. With balls on and kyFIELD_MAX_FORCE, this call runs first and the hole force balls
        // are shown after it.
        scene->updateNodeBalls(false);
    }
    // The force fields show the lists the window's display shows.
    if (balls && (field == kyFIELD_MEAN_FORCE || field == kyFIELD_MAX_FORCE))
        scene->showHoleForceBalls(scene->holeForceList(field));
    repaintDialogView();
}

void kyCustomizeBalls::onPercentScaleVis(int state)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->legendInPercent = state == Qt::Checked;
    // Percent and logarithmic range exclude each other. Clearing a checked box runs
    // onLogScaleVis() at once, which resets legendLogScale and redraws the legend; its own flag is
    // then false, so it does not call back here.
    if (scene->legendInPercent)
        m_logScale->setChecked(false);
    redrawLegend(*scene);
}

void kyCustomizeBalls::onLogScaleVis(int state)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->legendLogScale = state == Qt::Checked;
    // Mirror of the rule in onPercentScaleVis(): the nested call clears legendInPercent before the
    // redraw below.
    if (scene->legendLogScale)
        m_percent->setChecked(false);
    redrawLegend(*scene);
}

void kyCustomizeBalls::onFontSizeChanged(int size)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    // QFont accepts only point sizes above 0; for other values the font stays as it is and the
    // legend is still redrawn.
    if (size > 0)
        scene->legendFont().setPointSize(size);
    redrawLegend(*scene);
}

void kyCustomizeBalls::onDigitNumberChanged(int digits)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->legendDigits = digits;
    redrawLegend(*scene);
}

// Works on the main font, not the legend's, so the change is passed on by updateLabelStyle() and
// the legend is not redrawn.
void kyCustomizeBalls::onMainFontSizeChanged(int size)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    if (size > 0)
        scene->mainFont().setPointSize(size);
    scene->updateLabelStyle();
}
