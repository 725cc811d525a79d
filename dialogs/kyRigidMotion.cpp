/*
 * Lets the user choose how rigid motion is taken out of the results and starts its removal or
 * restoration for one part. The dialog is filled from the scene's problem set, and each switch or
 * part choice is written back there as it is made. The hole number alone waits for Apply, which
 * checks it, stores it and removes the motion; Restore undoes the motion without reading the hole
 * field. The rows of the part list match buttstrapParts by index, so both must keep the same
 * order.
 */
#include "kyRigidMotion.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"

namespace {

kyProblemSet* problems()
{
    kyNetScene* scene = dialogScene();
    return scene ? scene->problemSet : nullptr;
}

int currentNetIndex(const kyNetScene& scene)
{
    const kyCalcNet* net = scene.netSet ? scene.netSet->currentNet() : nullptr;
    // Net 0 stands in when there is no net set or no current net.
    return net ? net->index() : 0;
}

} // namespace

kyRigidMotion::kyRigidMotion(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    setModal(true);
    kyProblemSet* set = problems();
    // Without a problem set the dialog still opens, but its controls stay unconnected and do
    // nothing.
    if (!set)
        return;
    m_shift->setChecked(set->removeShift);
    m_rotation->setChecked(set->removeRotation);
    m_rotationZ->setChecked(set->rotationAboutZOnly);
    m_autoRotate->setChecked(set->automaticRotationCentre);
    m_holeRotate->setChecked(!set->automaticRotationCentre);
    m_butNames->clear();
    for (const kyProblemSet::ButtstrapRecord* part : set->buttstrapParts)
        m_butNames->addItem(part->partName);
    m_butNames->setCurrentIndex(set->selectedButtstrap);
    // Read back from the list because a stored index outside it leaves the combo box at -1.
    const int i = m_butNames->currentIndex();
    if (i >= 0 && i < set->buttstrapParts.size())
        m_holeIds->setText(QString::number(set->buttstrapParts.at(i)->holeIndex));

    // Connected only after the controls are filled. The first addItem makes row 0 current, and a
    // connection made earlier would write that 0 over selectedButtstrap before it is read.
    connect(m_butNames, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &kyRigidMotion::onHoleIndexChanged);
    connect(m_shift, &QCheckBox::stateChanged, this, &kyRigidMotion::onRemoveShift);
    connect(m_rotation, &QCheckBox::stateChanged, this, &kyRigidMotion::onRemoveRotation);
    connect(m_rotationZ, &QCheckBox::stateChanged, this, &kyRigidMotion::onRemoveRotationZ);
    connect(m_autoRotate, &QRadioButton::toggled, this, &kyRigidMotion::onToggledAutoRotate);
    // The two radio buttons write one flag from opposite sides. Switching to the hole sends false
    // from the automatic button and true from this one, and both store false, so the order of the
    // signals does not matter.
    connect(m_holeRotate, &QRadioButton::toggled, this, &kyRigidMotion::onToggledHoleRotate);
    connect(m_apply, &QPushButton::pressed, this, &kyRigidMotion::onApply);
    connect(m_restore, &QPushButton::pressed, this, &kyRigidMotion::onRestore);
}

int kyRigidMotion::run()
{
    kyRigidMotion dialog(mainServices().dialogParent());
    // Rejected is also the answer for a run without a user. Accepted means that Apply or Restore
    // went through.
    return prompts().exec(&dialog, QDialog::Rejected);
}

void kyRigidMotion::onRemoveShift(int state)
{
    // Takes effect at once, before Apply; a partly checked box would count as off.
    if (kyProblemSet* set = problems())
        set->removeShift = state == Qt::Checked;
}

void kyRigidMotion::onRemoveRotation(int state)
{
    if (kyProblemSet* set = problems())
        set->removeRotation = state == Qt::Checked;
}

void kyRigidMotion::onRemoveRotationZ(int state)
{
    if (kyProblemSet* set = problems())
        set->rotationAboutZOnly = state == Qt::Checked;
}

void kyRigidMotion::onToggledAutoRotate(bool on)
{
    if (kyProblemSet* set = problems())
        set->automaticRotationCentre = on;
}

void kyRigidMotion::onToggledHoleRotate(bool on)
{
    if (kyProblemSet* set = problems())
        set->automaticRotationCentre = !on;
}

void kyRigidMotion::onHoleIndexChanged(int index)
{
    kyProblemSet* set = problems();
    if (!set)
        return;
    // Stored even when it is -1 for no choice, hence the range check before the record is read.
    // The field then shows the new part's stored hole, and a number typed for the previous part
    // but not applied is lost.
    set->selectedButtstrap = index;
    if (index >= 0 && index < set->buttstrapParts.size())
        m_holeIds->setText(QString::number(set->buttstrapParts.at(index)->holeIndex));
}

void kyRigidMotion::onApply()
{
    kyNetScene* scene = dialogScene();
    kyProblemSet* set = problems();
    const int i = m_butNames->currentIndex();
    if (!scene || !set || i < 0 || i >= set->buttstrapParts.size())
        return;
    // A hole number, or nothing applied: the field says what it holds.
    int holeIndex = 0;
    QString why;
    // Checked before anything is written, so a refused text leaves the record and the results as
    // they were and the dialog open.
    if (!kyReadTypedInteger(m_holeIds->text(), &holeIndex, &why)) {
        prompts().warning(this, windowTitle(),
                          tr("The field \"Hole index for RC\" was not changed: %1. Nothing was applied.").arg(why));
        m_holeIds->setFocus();
        m_holeIds->selectAll();
        return;
    }
    kyProblemSet::ButtstrapRecord* part = set->buttstrapParts.at(i);
    part->holeIndex = holeIndex;
    // The record's hole number is set before this call, which is passed only the part and the net.
    // The part is looked up by name because its row in the list is not its index in the scene.
    set->removeRigidMotion(scene->partIndexByName(part->partName), currentNetIndex(*scene));
    accept();
}

void kyRigidMotion::onRestore()
{
    kyNetScene* scene = dialogScene();
    kyProblemSet* set = problems();
    const int i = m_butNames->currentIndex();
    if (!scene || !set || i < 0 || i >= set->buttstrapParts.size())
        return;
    // Uses the part selected now, which need not be the one last applied.
    set->restoreRigidMotion(scene->partIndexByName(set->buttstrapParts.at(i)->partName), currentNetIndex(*scene));
    accept();
}
