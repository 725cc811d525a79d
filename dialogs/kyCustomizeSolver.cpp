/*
 * Shows the open scene's solve settings in the page's widgets and writes changes straight back
 * into them. The constructor fills the widgets first and connects the signals last, so that
 * filling runs no slot. A slot for a scene setting writes it within the life of a SettingChange,
 * whose destructor refreshes the calculation indicator; the thread count goes to the main services
 * instead. The formulation found at the start is remembered, so that the restore functions can
 * take back a switch to the relative problem. Without an open scene the slots for scene settings
 * change no setting.
 */
#include "kyCustomizeSolver.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"

namespace {

// A setting of the page changed by a slot: the open scene (null without
// one), whose calculation indicator shows, once the slot has changed the
// setting, whether the results held are those of the settings in force.
// The results' fingerprint lays out every setting a solve reads: a setting
// set back makes the results current again, and nothing asks for a
// calculation.
class SettingChange
{
public:
    SettingChange() : scene(dialogScene()) {}
    // Runs when the slot returns, on an early return as well, so a slot must declare its
    // SettingChange before it writes the setting.
    ~SettingChange()
    {
        if (scene)
            scene->showCalcState();
    }
    SettingChange(const SettingChange&) = delete;
    SettingChange& operator=(const SettingChange&) = delete;

    kyNetScene* const scene;
};

} // namespace

kyCustomizeSolver::kyCustomizeSolver()
{
    setupUi(this);
    m_radioPrimal->setChecked(true);
    if (const kyNetScene* scene = dialogScene()) {
        m_typeAtStart = scene->solveSettings.problemType == kyDUAL ? kyDUAL : kyPRIMAL;
        m_relativeAtStart = scene->solveSettings.relativeProblem;
        if (scene->solveSettings.problemType == kyPRIMAL)
            m_radioPrimal->setChecked(true);
        else
            m_radioDual->setChecked(true);
        const bool has3D = !scene->project.rigidityMatrix3dFiles.isEmpty();
        m_chk3D->setChecked(scene->solveSettings.solve3d);
        m_chk3D->setEnabled(has3D);
        if (scene->solveSettings.relativeProblem)
            m_radioRelative->setChecked(true);
        // The stored method number is the index, so the buttons must keep the order of the
        // constants from kyASM to kyLM; a number outside that range checks none of them here.
        QRadioButton* methods[] = {m_radio_ASM, m_radio_IPM, m_radio_GPM, m_radio_LM};
        if (scene->solveSettings.solverMethod >= kyASM && scene->solveSettings.solverMethod <= kyLM)
            methods[scene->solveSettings.solverMethod]->setChecked(true);
        m_chkRefine->setChecked(scene->solveSettings.refineLast);
        m_chkRefine->setEnabled(true);
        // Without 3-D matrices the three boxes show unchecked and disabled, but the scene keeps
        // its stored values: friction stored as true stays true, because no slot is connected yet.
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
    // kyASM is the fallback when none of the other three buttons is checked.
    const int method = m_radio_IPM->isChecked()   ? kyIPM
                       : m_radio_GPM->isChecked() ? kyGPM
                       : m_radio_LM->isChecked()  ? kyLM
                                                  : kyASM;
    const bool relative = m_radioRelative->isChecked();
    // Relative counts as primal with the flag set: the relative button together with m_radio_LM
    // asks about (kyPRIMAL, kyLM, true).
    return kyAcceptedSolverPair(relative || m_radioPrimal->isChecked() ? kyPRIMAL : kyDUAL, method, relative);
}

void kyCustomizeSolver::restoreFormulation()
{
    // The buttons' slots set the scene as they show it.
    (m_typeAtStart == kyDUAL ? m_radioDual : m_radioPrimal)->setChecked(true);
    // setChecked emits nothing when the button was checked already, so its slot may not have run;
    // the direct write covers that case and also clears the relative flag.
    restoreSceneFormulation();
}

// Writes the settings without touching a widget, so it runs no slot and has to refresh the
// calculation indicator itself.
void kyCustomizeSolver::restoreSceneFormulation()
{
    if (kyNetScene* scene = dialogScene()) {
        scene->solveSettings.relativeProblem = false;
        scene->solveSettings.problemType = m_typeAtStart;
        scene->showCalcState();
    }
}

QString kyCustomizeSolver::formulationAtStart() const
{
    return m_typeAtStart == kyDUAL ? tr("dual") : tr("primal");
}

void kyCustomizeSolver::onToggledPrimal(bool on)
{
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    if (on) {
        scene->solveSettings.problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->solveSettings.relativeProblem);
    } else {
        // In an exclusive group Qt unchecks the old button before the new one reports. Going from
        // primal to relative thus writes kyDUAL here first, and onCheckRelative then writes
        // kyPRIMAL.
        scene->solveSettings.problemType = kyDUAL;
    }
}

void kyCustomizeSolver::onToggledDual(bool on)
{
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    if (on) {
        scene->solveSettings.problemType = kyDUAL;
    } else {
        scene->solveSettings.problemType = kyPRIMAL;
        m_radioRelative->setChecked(scene->solveSettings.relativeProblem);
    }
}

// The four method slots rely on the same order of signals in an exclusive group. Going from IPM to
// LM, onToggledIPM(false) writes kyASM and onToggledLM(true) then writes kyLM, so the newly
// checked button has the last word.
void kyCustomizeSolver::onToggledASM(bool on)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.solverMethod = on ? kyASM : kyIPM;
}

void kyCustomizeSolver::onToggledIPM(bool on)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.solverMethod = on ? kyIPM : kyASM;
}

void kyCustomizeSolver::onToggledGPM(bool on)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.solverMethod = on ? kyGPM : kyASM;
}

void kyCustomizeSolver::onToggledLM(bool on)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.solverMethod = on ? kyLM : kyASM;
}

void kyCustomizeSolver::onCheckRefineLast(int state)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.refineLast = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckRelative(bool on)
{
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    scene->solveSettings.relativeProblem = on;
    // Replaces the kyDUAL that onToggledPrimal(false) may just have written. Switching relative
    // off clears the flag alone and leaves the type to the slot of the button chosen instead.
    if (on)
        scene->solveSettings.problemType = kyPRIMAL;
}

void kyCustomizeSolver::onCheck3D(bool on)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.solve3d = on;
}

// The count is not a scene setting: it is passed on without an open project too, and the
// calculation indicator is left alone.
void kyCustomizeSolver::onSetNumThreads(int count)
{
    mainServices().setThreadCount(count);
}

// The hole bounds of the calculation read the fixing options and the
// tangential gap limit from the scene's solve settings.
void kyCustomizeSolver::onCheckFastFix(int state)
{
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    scene->solveSettings.fixTangentialInFasteners = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckDrillFix(int state)
{
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    scene->solveSettings.fixTangentialInDrills = state == Qt::Checked;
}

void kyCustomizeSolver::onCheckFriction(int state)
{
    const SettingChange change;
    if (kyNetScene* scene = change.scene)
        scene->solveSettings.friction = state == Qt::Checked;
}

void kyCustomizeSolver::onTangGapChanged(double value)
{
    // When the box itself sent the signal, this changes nothing and emits nothing. On a direct
    // call it rounds and clamps the value to what the box can hold, 0.12346 to 0.1235 with four
    // decimals, and the scene receives that value below.
    m_tangLimit->setValue(value);
    const SettingChange change;
    kyNetScene* scene = change.scene;
    if (!scene)
        return;
    // Held as the page holds it (its four decimals), as an open sets it:
    // a value set back is the value the results were calculated with.
    scene->solveSettings.tangentialGapLimit = m_tangLimit->value();
}
