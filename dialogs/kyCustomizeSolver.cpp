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
        if (scene->solveSettings.problemType == kyPRIMAL)
            m_radioPrimal->setChecked(true);
        else
            m_radioDual->setChecked(true);
        const bool has3D = !scene->project.rigidityMatrix3dFiles.isEmpty();
        m_chk3D->setChecked(scene->solveSettings.solve3d);
        m_chk3D->setEnabled(has3D);
        if (scene->solveSettings.relativeProblem)
            m_radioRelative->setChecked(true);
        QRadioButton* methods[] = {m_radio_ASM, m_radio_IPM, m_radio_GPM, m_radio_LM};
        if (scene->solveSettings.solverMethod >= kyASM && scene->solveSettings.solverMethod <= kyLM)
            methods[scene->solveSettings.solverMethod]->setChecked(true);
        m_chkRefine->setChecked(scene->solveSettings.refineLast);
        m_chkRefine->setEnabled(true);
        m_chkFastFix->setChecked(has3D && scene->solveSettings.fixTangentialInFasteners);
        m_chkDrillFix->setChecked(has3D && scene->solveSettings.fixTangentialInDrills);
        m_chkFriction->setChecked(has3D && scene->solveSettings.friction);
        m_tangLimit->setValue(scene->solveSettings.tangentialGapLimit);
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
        scene->solveSettings.problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->solveSettings.relativeProblem);
    } else {
        scene->solveSettings.problemType = kyDUAL;
    }
}

void kyCustomizeSolver::onToggledDual(bool on)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    if (on) {
        scene->solveSettings.problemType = kyDUAL;
    } else {
        scene->solveSettings.problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->solveSettings.relativeProblem);
    }
}

void kyCustomizeSolver::onToggledASM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.solverMethod = on ? kyASM : kyIPM;
}

void kyCustomizeSolver::onToggledIPM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.solverMethod = on ? kyIPM : kyASM;
}

void kyCustomizeSolver::onToggledGPM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.solverMethod = on ? kyGPM : kyASM;
}

void kyCustomizeSolver::onToggledLM(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.solverMethod = on ? kyLM : kyASM;
}

void kyCustomizeSolver::onCheckRefineLast(int state)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.refineLast = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckRelative(bool on)
{
    kyNetScene* scene = dialogScene();
    if (!scene)
        return;
    scene->solveSettings.relativeProblem = on;
    if (on)
        scene->solveSettings.problemType = kyPRIMAL;
}

void kyCustomizeSolver::onCheck3D(bool on)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.solve3d = on;
}

void kyCustomizeSolver::onSetNumThreads(int count)
{
    mainServices().setThreadCount(count);
}

// The hole bounds of the calculation read the fixing options and the
// tangential gap limit from the scene's solve settings.
void kyCustomizeSolver::onCheckFastFix(int state)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    scene->solveSettings.fixTangentialInFasteners = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckDrillFix(int state)
{
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    scene->solveSettings.fixTangentialInDrills = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckFriction(int state)
{
    if (kyNetScene* scene = outdatedScene())
        scene->solveSettings.friction = state == Qt::Checked;
}

void kyCustomizeSolver::onTangGapChanged(double value)
{
    m_tangLimit->setValue(value);
    kyNetScene* scene = outdatedScene();
    if (!scene)
        return;
    // Held as the page shows it, in single precision.
    scene->solveSettings.tangentialGapLimit = double(float(value));
}
