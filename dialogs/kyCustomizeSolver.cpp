#include "kyCustomizeSolver.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"

namespace {

// The open scene with its calculation marked outdated (indicator green);
// null without one.
kyNetScene* outdatedScene()
{
    kyNetScene* scene = dialogScene();
    if (scene)
        scene->setCalcOutdated(true);
    return scene;
}

} // namespace

kyCustomizeSolver::kyCustomizeSolver()
{
    setupUi(this);
    m_radioPrimal->setChecked(true);
    if (const kyNetScene* scene = dialogScene()) {
        if (scene->problemType == kyPRIMAL)
            m_radioPrimal->setChecked(true);
        else
            m_radioDual->setChecked(true);
        const bool has3D = !scene->project.rigidityMatrix3dFiles.isEmpty();
        m_chk3D->setChecked(scene->solve3d);
        m_chk3D->setEnabled(has3D);
        if (scene->relativeProblem)
            m_radioRelative->setChecked(true);
        QRadioButton* methods[] = {m_radio_ASM, m_radio_IPM, m_radio_GPM, m_radio_LM};
        if (scene->solverMethod >= kyASM && scene->solverMethod <= kyLM)
            methods[scene->solverMethod]->setChecked(true);
        m_chkRefine->setChecked(scene->refineLast);
        m_chkRefine->setEnabled(true);
        m_chkFastFix->setChecked(has3D && scene->fixTangentialInFasteners);
        m_chkDrillFix->setChecked(has3D && scene->fixTangentialInDrills);
        m_chkFriction->setChecked(has3D && scene->friction);
        m_tangLimit->setValue(scene->defaultTangentialGap);
        for (QWidget* w : {static_cast<QWidget*>(m_chkFastFix), static_cast<QWidget*>(m_chkDrillFix),
                           static_cast<QWidget*>(m_chkFriction), static_cast<QWidget*>(m_tangLimit)})
            w->setEnabled(has3D);
    }
    m_numThreads->setValue(mainServices().threadCount());

    connect(m_chkRefine, &QCheckBox::stateChanged, this, &kyCustomizeSolver::onCheckRefineLast);
    connect(m_chkFastFix, &QCheckBox::stateChanged, this, &kyCustomizeSolver::onCheckFastFix);
    connect(m_chkDrillFix, &QCheckBox::stateChanged, this, &kyCustomizeSolver::onCheckDrillFix);
    connect(m_chkFriction, &QCheckBox::stateChanged, this, &kyCustomizeSolver::onCheckFriction);
    connect(m_radioPrimal, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledPrimal);
    connect(m_radioDual, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledDual);
    connect(m_radioRelative, &QRadioButton::toggled, this, &kyCustomizeSolver::onCheckRelative);
    connect(m_chk3D, &QCheckBox::toggled, this, &kyCustomizeSolver::onCheck3D);
    connect(m_radio_ASM, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledASM);
    connect(m_radio_IPM, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledIPM);
    connect(m_radio_GPM, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledGPM);
    connect(m_radio_LM, &QRadioButton::toggled, this, &kyCustomizeSolver::onToggledLM);
    connect(m_numThreads, QOverload<int>::of(&QSpinBox::valueChanged), this, &kyCustomizeSolver::onSetNumThreads);
    connect(m_tangLimit, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &kyCustomizeSolver::onTangGapChanged);
}

bool kyCustomizeSolver::isValidCombination() const
{
    const int method = m_radio_IPM->isChecked()   ? kyIPM
                       : m_radio_GPM->isChecked() ? kyGPM
                       : m_radio_LM->isChecked()  ? kyLM
                                                  : kyASM;
    const bool relative = m_radioRelative->isChecked();
    return kyAcceptedSolverPair(relative || m_radioPrimal->isChecked() ? kyPRIMAL : kyDUAL, method, relative);
}

void kyCustomizeSolver::onToggledPrimal(bool on)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    if (on) {
        scene->problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->relativeProblem);
    } else {
        scene->problemType = kyDUAL;
    }
}

void kyCustomizeSolver::onToggledDual(bool on)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    if (on) {
        scene->problemType = kyDUAL;
    } else {
        scene->problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->relativeProblem);
    }
}

void kyCustomizeSolver::onToggledASM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solverMethod = on ? kyASM : kyIPM;
}

void kyCustomizeSolver::onToggledIPM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solverMethod = on ? kyIPM : kyASM;
}

void kyCustomizeSolver::onToggledGPM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solverMethod = on ? kyGPM : kyASM;
}

void kyCustomizeSolver::onToggledLM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solverMethod = on ? kyLM : kyASM;
}

void kyCustomizeSolver::onCheckRefineLast(int state)
{
    if (kyNetScene* scene = outdatedScene())
        scene->refineLast = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckRelative(bool on)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->relativeProblem = on;
    if (on)
        scene->problemType = kyPRIMAL;
}

void kyCustomizeSolver::onCheck3D(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solve3d = on;
}

void kyCustomizeSolver::onSetNumThreads(int count)
{
    mainServices().setThreadCount(count);
}

// The hole bounds of the calculation read the fixing options from the
// scene; the tangential gap limit is read from the problem set, so it goes
// there too.
void kyCustomizeSolver::onCheckFastFix(int state)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    scene->fixTangentialInFasteners = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckDrillFix(int state)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    scene->fixTangentialInDrills = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckFriction(int state)
{
    if (kyNetScene* scene = outdatedScene())
        scene->friction = state == Qt::Checked;
}

void kyCustomizeSolver::onTangGapChanged(double value)
{
    m_tangLimit->setValue(value);
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    scene->defaultTangentialGap = float(value);
    if (scene->problemSet)
        scene->problemSet->tangentialGapLimit = scene->defaultTangentialGap;
}
