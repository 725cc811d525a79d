/*
 * Edits the quadrangle tolerances and the choice of interpolation with its parameters, all kept in
 * the scene. A tolerance change recomputes the nets at once through setTolerance(), while the
 * type, degree and spline options are only stored. The type is 0, 1 or 2 for the three radio
 * buttons in order, and it decides which parameter controls are enabled. Without a scene the slots
 * do nothing.
 */
#include "kyCustomizeInterpolation.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"

kyCustomizeInterpolation::kyCustomizeInterpolation()
{
    setupUi(this);
    const kyNetScene* scene = dialogScene();
    if (scene) {
        m_quadSpinX->setValue(scene->quadTolerance.x);
        m_quadSpinY->setValue(scene->quadTolerance.y);
        m_quadSpinZ->setValue(scene->quadTolerance.z);
    }
    // Connected after the boxes are filled; otherwise loading each tolerance could start a
    // recomputation through setTolerance().
    connect(m_quadSpinX, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyCustomizeInterpolation::onQuadToleranceXChanged);
    connect(m_quadSpinY, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyCustomizeInterpolation::onQuadToleranceYChanged);
    connect(m_quadSpinZ, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyCustomizeInterpolation::onQuadToleranceZChanged);
    if (scene) {
        QRadioButton* types[] = {m_radio_lin, m_radio_trig, m_radio_spline};
        const int type = scene->interpolationType;
        for (int i = 0; i < 3; ++i)
            types[i]->setChecked(i == type);
        m_degree->setEnabled(type == 1);
        // Type 1 enables the degree box alone, type 0 nothing, and every other value the three
        // spline controls.
        const bool spline = type != 0 && type != 1;
        m_spline_grid_factor->setEnabled(spline);
        m_naturalSpline->setEnabled(spline);
        m_exclBoundPoints->setEnabled(spline);
        m_degree->setValue(scene->polynomialDegree);
        m_spline_grid_factor->setValue(scene->splineGridFactor);
        m_naturalSpline->setChecked(scene->naturalSpline);
        m_exclBoundPoints->setChecked(scene->excludeEdgePoints);
    }
    // The toggled signals are connected after the radio buttons are set, because the slots
    // overwrite interpolationType and would change the scene while the page is still loading from
    // it.
    connect(m_radio_lin, &QRadioButton::toggled, this, &kyCustomizeInterpolation::onToggledLin);
    connect(m_radio_trig, &QRadioButton::toggled, this, &kyCustomizeInterpolation::onToggledTrig);
    connect(m_radio_spline, &QRadioButton::toggled, this, &kyCustomizeInterpolation::onToggledSpline);
    connect(m_degree, QOverload<int>::of(&QSpinBox::valueChanged), this, &kyCustomizeInterpolation::onSetDegree);
    connect(m_spline_grid_factor, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &kyCustomizeInterpolation::onSetSplineGridFactor);
    connect(m_naturalSpline, &QCheckBox::stateChanged, this, &kyCustomizeInterpolation::onCheckNaturalSpline);
    connect(m_exclBoundPoints, &QCheckBox::stateChanged, this, &kyCustomizeInterpolation::onCheckExclBoundPoints);
}

// Sets one tolerance and re-interpolates the nets with it. The axis is 0, 1 or 2 for x, y or z and
// is not checked, so callers must keep to that range; the three slots below pass constants.
void kyCustomizeInterpolation::setTolerance(int axis, double value)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    float* t[] = {&scene->quadTolerance.x, &scene->quadTolerance.y, &scene->quadTolerance.z};
    *t[axis] = float(value);
    scene->reinterpolateNets();
}

void kyCustomizeInterpolation::onQuadToleranceXChanged(double value) { setTolerance(0, value); }
void kyCustomizeInterpolation::onQuadToleranceYChanged(double value) { setTolerance(1, value); }
void kyCustomizeInterpolation::onQuadToleranceZChanged(double value) { setTolerance(2, value); }

// Only stores the degree; unlike setTolerance(), it starts no re-interpolation. The same holds for
// the spline options below.
void kyCustomizeInterpolation::onSetDegree(int degree)
{
    if (kyNetScene* scene = dialogScene())
        scene->polynomialDegree = degree;
}

void kyCustomizeInterpolation::onSetSplineGridFactor(int factor)
{
    if (kyNetScene* scene = dialogScene())
        scene->splineGridFactor = factor;
}

void kyCustomizeInterpolation::onCheckNaturalSpline(int state)
{
    if (kyNetScene* scene = dialogScene())
        scene->naturalSpline = state == Qt::Checked;
}

void kyCustomizeInterpolation::onCheckExclBoundPoints(int state)
{
    if (kyNetScene* scene = dialogScene())
        scene->excludeEdgePoints = state == Qt::Checked;
}

void kyCustomizeInterpolation::enableControls(bool degree, bool spline)
{
    m_degree->setEnabled(degree);
    m_spline_grid_factor->setEnabled(spline);
    m_naturalSpline->setEnabled(spline);
    m_exclBoundPoints->setEnabled(spline);
}

// A change of type calls two of these slots, since exclusive radio buttons emit toggled(false) for
// the old button before toggled(true) for the new one. The second call therefore decides. From
// linear to spline, this slot first writes 1 and disables all parameters, then onToggledSpline()
// writes 2 and enables the spline controls.
void kyCustomizeInterpolation::onToggledLin(bool on)
{
    if (kyNetScene* scene = dialogScene()) {
        scene->interpolationType = on ? 0 : 1;
        enableControls(false, false);
    }
}

void kyCustomizeInterpolation::onToggledTrig(bool on)
{
    if (kyNetScene* scene = dialogScene()) {
        // The value written on switching off is a passing one. From this button to spline, 0 is
        // written here and then 2 by onToggledSpline(), which also disables the degree box that
        // the next line enables.
        scene->interpolationType = on ? 1 : 0;
        enableControls(true, false);
    }
}

void kyCustomizeInterpolation::onToggledSpline(bool on)
{
    if (kyNetScene* scene = dialogScene()) {
        // Going back to the second button writes 0 here, then 1 in onToggledTrig().
        scene->interpolationType = on ? 2 : 0;
        enableControls(false, true);
    }
}
