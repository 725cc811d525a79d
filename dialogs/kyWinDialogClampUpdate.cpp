/*
 * Edits clamps through one form with two modes, chosen by the constructor and kept in isGroup. For
 * a single clamp the fields are filled from the clamp itself and Update writes typed values
 * straight back into it. For a group, Update collects typed forces in a template and leaves the
 * clamps alone, and fieldMaskChanged tells what the template holds. Both modes tie the force field
 * to the current row of the force list, so changing that row refills it. Setup fills the widgets
 * before connecting signals, and OK is a checked Update followed by closing with Apply.
 */
#include "kyWinDialogClampUpdate.h"

#include "kyDialogSupport.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"

namespace {

// Gives the signed component of b along a when a has unit length: a = (0, 0, 1) and b = (3, 0, 4)
// give 4.
float dot(const kyV3d& a, const kyV3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// False without a scene, so the force is then edited along the normal. setUpSingle picks the
// enabled force fields by this switch and updateSingle picks the ones to read, so both must ask
// the same question.
bool threeDSwitch()
{
    const kyNetScene* scene = dialogScene();
    return scene && scene->solveSettings.solve3d;
}

} // namespace

kyWinDialogClampUpdate::kyWinDialogClampUpdate(kyThroughConnectionTerm* term, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyClampTerm)
{
    setupUi(this);
    setModal(true);
    // isGroup later decides which update runs, what a change of force row shows and whether the
    // name is checked.
    isGroup = false;
    editedTerm = term;
    setUpSingle();
}

kyWinDialogClampUpdate::kyWinDialogClampUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyClampTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = true;
    groupTerms = terms;
    setUpGroup();
}

kyWinDialogClampUpdate::~kyWinDialogClampUpdate()
{
    delete termModified;
}

const kyThroughConnectionTerm* kyWinDialogClampUpdate::groupTemplate() const
{
    // The caller gets the dialog's own template, not a copy. The destructor deletes it, so it has
    // to be read while the dialog still exists.
    return termModified;
}

void kyWinDialogClampUpdate::showForce(const kyV3d& force, const kyV3d& normal)
{
    showVector(m_force_X, m_force_Y, m_force_Z, force);
    showText(m_forceNormal, fieldText(dot(normal, force)));
}

void kyWinDialogClampUpdate::setUpSingle()
{
    // The cast gives null for a null term as well as for one of another kind, so one test covers
    // both.
    auto* clamp = dynamic_cast<kyClampTerm*>(editedTerm);
    if (!clamp)
        return;
    showText(m_name, clamp->name);
    const QStringList names = partNames(*clamp);
    m_comboPartPos->addItems(names);
    // Without parts there is no position to move, and the force list below stays at row -1.
    // updateSingle then skips both the position and the force.
    if (names.isEmpty()) {
        m_comboPartPos->setEnabled(false);
        m_posX->setEnabled(false);
        m_posY->setEnabled(false);
        m_posZ->setEnabled(false);
    } else {
        const int r = firstPositionRow(*clamp, names.size());
        m_comboPartPos->setCurrentIndex(r);
        showVector(m_posX, m_posY, m_posZ, clamp->startPositions.value(r));
    }
    showVector(m_dirX, m_dirY, m_dirZ, clamp->normal);
    showForce(clamp->forces.value(0), clamp->normal);
    m_comboForce->addItems(names);
    m_comboForce->setCurrentIndex(names.isEmpty() ? -1 : 0);
    m_checkName->setChecked(clamp->fieldMask & NameBit);
    m_checkPos->setChecked(clamp->fieldMask & PositionBit);
    m_checkDir->setChecked(clamp->fieldMask & DirectionBit);
    m_checkNormalForce->setChecked(clamp->fieldMask & ForceValuesBit);
    m_checkForce3D->setChecked(clamp->fieldMask & Force3DBit);
    // In three dimensions the force is edited as a vector, otherwise along
    // the normal.
    if (threeDSwitch()) {
        m_forceNormal->setEnabled(false);
    } else {
        m_force_X->setEnabled(false);
        m_force_Y->setEnabled(false);
        m_force_Z->setEnabled(false);
    }

    // Connected last, so that filling the lists and ticking the boxes above does not run the slots
    // as if the user had made the changes.
    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedRemove);
    connect(m_buttonOK, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedOK);
    connect(m_checkName, &QCheckBox::stateChanged, this, &kyWinDialogClampUpdate::onChangedName);
    connect(m_checkPos, &QCheckBox::stateChanged, this, &kyWinDialogClampUpdate::onChangedPos);
    connect(m_checkDir, &QCheckBox::stateChanged, this, &kyWinDialogClampUpdate::onChangedDir);
    connect(m_checkNormalForce, &QCheckBox::stateChanged, this, &kyWinDialogClampUpdate::onChangedNormalForce);
    connect(m_checkForce3D, &QCheckBox::stateChanged, this, &kyWinDialogClampUpdate::onChangedForce3D);
    connect(m_comboPartPos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogClampUpdate::onChangePartIndex);
    connect(m_comboForce, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogClampUpdate::onChangeForceIndex);
}

void kyWinDialogClampUpdate::setUpGroup()
{
    m_name->setText(joinedNames(groupTerms));
    m_name->setEnabled(false);
    m_comboPartPos->setEnabled(false);
    m_posX->setEnabled(false);
    m_posY->setEnabled(false);
    m_posZ->setEnabled(false);
    m_force_X->setEnabled(false);
    m_force_Y->setEnabled(false);
    m_force_Z->setEnabled(false);

    // Terms of other kinds are dropped here, which is what allows the unchecked static_casts
    // below. groupTerms still holds them, so showGroupForce has to test each term again.
    QVector<kyThroughConnectionTerm*> clamps;
    for (kyThroughConnectionTerm* t : groupTerms)
        if (dynamic_cast<kyClampTerm*>(t))
            clamps.append(t);
    const auto* first = clamps.isEmpty() ? nullptr : static_cast<const kyClampTerm*>(clamps.first());
    // With no clamps this starts false and the loop visits nothing, so first is not read while it
    // is null.
    bool sameApplied = first != nullptr;
    for (const kyThroughConnectionTerm* t : clamps)
        sameApplied = sameApplied && static_cast<const kyClampTerm*>(t)->appliedPartIndex == first->appliedPartIndex;
    for (const PartRow& r : groupPartRows(clamps)) {
        m_comboForce->addItem(r.name);
        // Added together with the list row, so that a row number finds its part. Parts 2 and 5,
        // for example, sit at rows 0 and 1.
        m_rowParts.append(r.part);
    }
    // The template's forces are the values typed, along its normal, the z
    // axis (so that each reads back as typed, whatever the clamps' normals).
    termModified->normal = kyV3d(0.0f, 0.0f, 1.0f);
    const int row = sameApplied ? first->appliedPartIndex : -1;
    m_comboForce->setCurrentIndex(row >= 0 && row < m_comboForce->count() ? row : -1);
    // Called directly because the list's signal is not connected yet.
    showGroupForce();

    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedRemove);
    connect(m_buttonOK, &QPushButton::pressed, this, &kyWinDialogClampUpdate::onPressedOK);
    connect(m_comboForce, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogClampUpdate::onChangeForceIndex);
}

void kyWinDialogClampUpdate::showGroupForce()
{
    const int row = m_comboForce->currentIndex();
    QVector<float> values;
    if (row >= 0 && row < m_rowParts.size()) {
        const int p = m_rowParts.at(row);
        // An entry found here has the same place in m_typedForces, and its value stands in for
        // each clamp's own. Two clamps with 10 and 12 along their normals give differing values at
        // first; once 20 is taken by Update they give 20 twice.
        const int typed = termModified->partIndices.indexOf(p);
        for (const kyThroughConnectionTerm* t : groupTerms) {
            const auto* clamp = dynamic_cast<const kyClampTerm*>(t);
            // A term that is no clamp gets -1 like a clamp without the part, so the test below
            // leaves before clamp is used.
            const int k = clamp ? clamp->partIndices.indexOf(p) : -1;
            if (k < 0 || k >= clamp->forces.size())
                continue;
            values.append(typed >= 0 ? m_typedForces.at(typed) : dot(clamp->normal, clamp->forces.at(k)));
        }
    }
    showGroupValues(m_forceNormal, values);
}

void kyWinDialogClampUpdate::onPressedOK()
{
    // onPressedUpdate makes the same check but returns nothing, so it is made here first to keep
    // the dialog open when an entry is refused.
    if (!numbersRead())
        return;
    onPressedUpdate();
    done(Apply);
}

bool kyWinDialogClampUpdate::numbersRead()
{
    // The name field of a group shows joined names and is disabled, so a name is checked for a
    // single term. A refused name ends the check before the numbers are looked at.
    if (!isGroup && editedTerm && typedInto(m_name)
        && !typedNameKept(m_name, editedTerm->name, kyKeptValues::fixtureNameProblem))
        return false;
    return typedNumbersRead({{m_posX, tr("Position x")},
                             {m_posY, tr("Position y")},
                             {m_posZ, tr("Position z")},
                             {m_forceNormal, tr("Force normal, daN")},
                             {m_force_X, tr("Force 3D x")},
                             {m_force_Y, tr("Force 3D y")},
                             {m_force_Z, tr("Force 3D z")}});
}

void kyWinDialogClampUpdate::onPressedRemove()
{
    done(Remove);
}

void kyWinDialogClampUpdate::onChangedNormalForce(int state)
{
    setSwitch(ForceValuesBit, state);
}

void kyWinDialogClampUpdate::onChangedForce3D(int state)
{
    setSwitch(Force3DBit, state);
}

void kyWinDialogClampUpdate::onChangePartIndex(int partIndex)
{
    // Qt reports -1 when a list loses its current row.
    if (!editedTerm || partIndex < 0)
        return;
    showVector(m_posX, m_posY, m_posZ, editedTerm->startPositions.value(partIndex));
}

// The new row's force replaces what the fields show, so a number typed for the previous row is
// lost unless Update took it first.
void kyWinDialogClampUpdate::onChangeForceIndex(int partIndex)
{
    if (isGroup) {
        showGroupForce();
        return;
    }
    const auto* clamp = dynamic_cast<const kyClampTerm*>(editedTerm);
    if (clamp && partIndex >= 0)
        showForce(clamp->forces.value(partIndex), clamp->normal);
}

void kyWinDialogClampUpdate::onPressedUpdate()
{
    // Checked before anything is stored, so that a bad number cannot leave a clamp half changed.
    if (!numbersRead())
        return;
    if (isGroup)
        updateGroup();
    else
        updateSingle();
}

void kyWinDialogClampUpdate::updateSingle()
{
    auto* clamp = dynamic_cast<kyClampTerm*>(editedTerm);
    if (!clamp)
        return;
    // Only what the user typed is taken (see showText).
    if (typedInto(m_name))
        clamp->name = m_name->text();
    if (m_comboPartPos->count() > 0)
        moveTermToFields(*clamp, m_comboPartPos->currentIndex(), m_posX, m_posY, m_posZ);
    const int a = m_comboForce->currentIndex();
    if (a >= 0) {
        clamp->appliedPartIndex = a;
        // Copied before setForce replaces the entry. A list shorter than the row yields a default
        // vector here.
        const kyV3d old = clamp->forces.value(a);
        if (threeDSwitch()) {
            // The vector as typed, a component left as shown as it was.
            if (typedInto(m_force_X) || typedInto(m_force_Y) || typedInto(m_force_Z)) {
                const kyV3d typed = readVector(m_force_X, m_force_Y, m_force_Z);
                // With (1, 2, 3) stored and 5 typed for y alone, f is (1, 5, 3); x and z come from
                // the stored force, not from their texts.
                const kyV3d f(typedInto(m_force_X) ? typed.x : old.x, typedInto(m_force_Y) ? typed.y : old.y,
                              typedInto(m_force_Z) ? typed.z : old.z);
                setForce(*clamp, a, f);
                showVector(m_force_X, m_force_Y, m_force_Z, f);
                showText(m_forceNormal, fieldText(f.length()));
            }
        } else if (typedInto(m_forceNormal)) {
            // The force along the normal as typed, the force across it kept.
            const kyV3d f = withForceAlong(old, clamp->normal, fieldValue(m_forceNormal->text()));
            // With normal (0, 0, 1), a stored force of (3, 4, 5) and 50 typed, f is (3, 4, 50).
            setForce(*clamp, a, f);
            showVector(m_force_X, m_force_Y, m_force_Z, f);
            // The field's own text is put back, so the number stays written as the user typed it.
            showText(m_forceNormal, m_forceNormal->text());
        }
    }
    uint32_t checked = 0;
    if (m_checkName->isChecked())
        checked |= NameBit;
    if (m_checkPos->isChecked())
        checked |= PositionBit;
    if (m_checkDir->isChecked())
        checked |= DirectionBit;
    if (m_checkForce3D->isChecked())
        checked |= Force3DBit;
    if (m_checkNormalForce->isChecked())
        checked |= ForceValuesBit;
    // The bits that have a box are passed apart from the ticked ones, so that an unticked box can
    // be told from a bit this dialog does not show.
    clamp->fieldMask =
        maskWithBoxes(clamp->fieldMask, NameBit | PositionBit | DirectionBit | Force3DBit | ForceValuesBit, checked);
    showSwitchesOnItem();
}

void kyWinDialogClampUpdate::setForce(kyClampTerm& clamp, int row, const kyV3d& force)
{
    // A list of one force and row 2 grow to three entries, the one between them a default vector.
    if (clamp.forces.size() <= row)
        clamp.forces.resize(row + 1);
    clamp.forces[row] = force;
}

void kyWinDialogClampUpdate::updateGroup()
{
    // The force typed for the part of the row goes into the template, which
    // keeps what earlier Updates took; each clamp with the part takes it
    // along its own normal. Nothing else of a clamp changes.
    fieldMaskChanged = 0;
    const int row = m_comboForce->currentIndex();
    // The mark for differing values is not a number to take, and the field is off when no clamp
    // has the part.
    if (row >= 0 && row < m_rowParts.size() && m_forceNormal->isEnabled() && m_forceNormal->text() != differs
        && typedInto(m_forceNormal)) {
        const int p = m_rowParts.at(row);
        const float value = fieldValue(m_forceNormal->text());
        int k = termModified->partIndices.indexOf(p);
        if (k < 0) {
            // The three lists grow together, so that one index k serves them all.
            termModified->partIndices.append(p);
            termModified->forces.append(kyV3d());
            m_typedForces.append(0.0f);
            k = termModified->partIndices.size() - 1;
        }
        termModified->forces[k] = withForceAlong(kyV3d(), termModified->normal, value);
        m_typedForces[k] = value;
        termModified->appliedPartIndex = p;
        showText(m_forceNormal, m_forceNormal->text());
    }
    // Tests the whole template, not this press: an OK after an earlier Update may have nothing
    // newly typed, yet the forces already collected must still be reported.
    if (!termModified->partIndices.isEmpty())
        fieldMaskChanged |= ForceValuesBit | ForceAlongNormalBit;
}
