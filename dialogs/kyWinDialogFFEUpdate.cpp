/*
 * Edits rivets, fasteners and drills, either one term that the caller lends or a whole group.
 * Single mode fills the fields from the term, and Update writes the typed values straight into it.
 * Group mode leaves the force, diameter and kind of the terms alone: Update gathers them in
 * termModified, and fieldMaskChanged says which of them count. The label switches of a group do
 * reach its terms at once, so their masks are kept from the start and Cancel puts them back.
 * Signals are connected after the fields are filled, because the slots write to the terms.
 */
#include "kyWinDialogFFEUpdate.h"

#include "kyDialogSupport.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"

#include <algorithm>

namespace {

// Null for a null term as well as for one that is no fixture, so a single test by the caller
// covers both.
kyFixtureTerm* asFixture(kyThroughConnectionTerm* t)
{
    return dynamic_cast<kyFixtureTerm*>(t);
}

} // namespace

// The row order is that of the addItems calls in setUpSingle and setUpGroup; a kind added or moved
// there has to change here and in rowOfKind too. A combo with nothing chosen, row -1, gives -1,
// which both update methods take as leaving the type alone.
int kyWinDialogFFEUpdate::kindOfRow(int row)
{
    switch (row) {
    case 0: return kyTERM_RIVET;
    case 1: return kyTERM_FASTENER;
    case 2: return kyTERM_DRILL;
    default: return -1;
    }
}

int kyWinDialogFFEUpdate::rowOfKind(int kind)
{
    switch (kind) {
    case kyTERM_RIVET: return 0;
    case kyTERM_FASTENER: return 1;
    case kyTERM_DRILL: return 2;
    default: return -1;
    }
}

kyWinDialogFFEUpdate::kyWinDialogFFEUpdate(kyThroughConnectionTerm* term, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyDrillTerm)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setupUi(this);
    setModal(true);
    isGroup = false;
    // setUpSingle reads editedTerm, so it has to be set first. The pointer is borrowed: the
    // destructor deletes termModified and not the term, which must outlive the dialog.
    editedTerm = term;
    setUpSingle();
}

kyWinDialogFFEUpdate::kyWinDialogFFEUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyDrillTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = true;
    groupTerms = terms;
    setUpGroup();
}

kyWinDialogFFEUpdate::~kyWinDialogFFEUpdate()
{
    // The template dies with the dialog, so whoever calls groupTemplate must be done with the
    // result before that.
    delete termModified;
}

const kyThroughConnectionTerm* kyWinDialogFFEUpdate::groupTemplate() const
{
    return termModified;
}

void kyWinDialogFFEUpdate::setUpSingle()
{
    m_posX->setEnabled(false);
    m_posY->setEnabled(false);
    m_posZ->setEnabled(false);
    kyFixtureTerm* term = asFixture(editedTerm);
    if (!term)
        return;
    showText(m_name, term->name);
    m_comboType->addItems({tr("Rivet"), tr("Fastener"), tr("Drill")});
    m_comboType->setCurrentIndex(term->type == kyTERM_DRILL ? 2 : term->type == kyTERM_FASTENER ? 1 : 0);

    // The part lists and the hole name come from the hole the fixture sits
    // in; a fixture whose hole index names no hole shows its own parts.
    const kyNetScene* scene = dialogScene();
    const kyHoleTerm* hole = scene ? scene->holeAt(term->holeIndex) : nullptr;
    const kyThroughConnectionTerm& parts = hole ? static_cast<const kyThroughConnectionTerm&>(*hole) : *term;
    const QStringList names = partNames(parts);
    m_comboPartPos->addItems(names);
    m_comboPartPos->setCurrentIndex(term->drawPartSlot);
    if (!names.isEmpty()) {
        // A term without a start position at this row shows the one from parts, and value() yields
        // a default vector when that is lacking as well.
        const int r = firstPositionRow(*term, names.size());
        showVector(m_posX, m_posY, m_posZ, term->startPositions.value(r, parts.startPositions.value(r)));
    }
    showVector(m_dirX, m_dirY, m_dirZ, term->normal);

    // A drill keeps one force per part, so the field shows an entry of partForces rather than
    // forceN. A negative partIndex reads entry 0, and value() gives 0 for an entry past the end,
    // so a drill with an empty list shows 0. The vector shown is the normal times that force: 20
    // along (0, 0, 1) gives (0, 0, 20).
    if (auto* drill = dynamic_cast<kyDrillTerm*>(term)) {
        m_comboPartToDrill->addItems(names);
        m_comboPartToDrill->setCurrentIndex(names.isEmpty() ? -1 : 0);
        const float f = drill->partForces.value(drill->partIndex < 0 ? 0 : drill->partIndex);
        showText(m_forceNormal, fieldText(f));
        showVector(m_forceX, m_forceY, m_forceZ, term->normal * f);
    } else {
        showText(m_forceNormal, fieldText(term->forceN));
        showVector(m_forceX, m_forceY, m_forceZ, term->force);
    }
    m_holeName->setText(hole ? hole->name : QString());
    showText(m_D, fieldText(term->diameter));

    m_checkName->setChecked(term->fieldMask & NameBit);
    m_checkPos->setChecked(term->fieldMask & PositionBit);
    m_checkDir->setChecked(term->fieldMask & DirectionBit);
    m_checkForceNormal->setChecked(term->fieldMask & FixtureForceBit);
    m_checkForce3D->setChecked(term->fieldMask & Force3DBit);
    m_checkResult->setChecked(term->fieldMask & ResultBit);

    // Connecting has to come after the filling. addItems on an empty combo selects row 0, and with
    // onChangePartIndex already connected that would write 0 into drawPartSlot before
    // setCurrentIndex had read it.
    connectButtons();
    connect(m_checkName, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedName);
    connect(m_checkPos, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedPos);
    connect(m_checkDir, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedDir);
    connect(m_checkResult, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedResult);
    connect(m_comboPartPos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogFFEUpdate::onChangePartIndex);
    connect(m_comboPartToDrill, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogFFEUpdate::onChangeDrillIndex);
}

void kyWinDialogFFEUpdate::setUpGroup()
{
    // Taken before the switches are connected, so that onPressedCancel has the masks from before
    // the user's first click. Entry i belongs to groupTerms[i].
    for (const kyThroughConnectionTerm* t : groupTerms)
        m_groupMasksAtStart.append(t->fieldMask);
    m_name->setText(joinedNames(groupTerms));
    const kyFixtureTerm* first = groupTerms.isEmpty() ? nullptr : asFixture(groupTerms.first());
    // The flags start false when the group is empty or its first term is no fixture. The loop is
    // then skipped, and the uses of first below stop at the flag before they reach the null
    // pointer.
    bool sameKind = first != nullptr, sameDiameter = first != nullptr;
    bool sameForceBit = first != nullptr, sameResultBit = first != nullptr;
    for (int i = 1; i < groupTerms.size() && first; ++i) {
        const kyFixtureTerm* t = asFixture(groupTerms.at(i));
        if (!t) {
            sameKind = sameDiameter = sameForceBit = sameResultBit = false;
            break;
        }
        sameKind = sameKind && t->type == first->type;
        sameDiameter = sameDiameter && t->diameter == first->diameter;
        sameForceBit = sameForceBit && (t->fieldMask & FixtureForceBit) == (first->fieldMask & FixtureForceBit);
        sameResultBit = sameResultBit && (t->fieldMask & ResultBit) == (first->fieldMask & ResultBit);
    }
    m_name->setEnabled(false);
    m_comboPartPos->setEnabled(false);
    m_posX->setEnabled(false);
    m_posY->setEnabled(false);
    m_posZ->setEnabled(false);
    showText(m_D, sameDiameter ? fieldText(first->diameter) : differs);
    m_comboType->addItems({tr("Rivet"), tr("Fastener"), tr("Drill")});
    // With mixed kinds no row is chosen; kindOfRow then gives -1 and an Update raises no KindBit
    // unless the user picks a row.
    m_comboType->setCurrentIndex(sameKind ? rowOfKind(first->type) : -1);

    // The part-to-drill rows: every part of the drills, once each.
    QVector<kyThroughConnectionTerm*> drills;
    for (kyThroughConnectionTerm* t : groupTerms)
        if (dynamic_cast<kyDrillTerm*>(t))
            drills.append(t);
    for (const PartRow& r : groupPartRows(drills)) {
        // Row and entry are added in step, so m_rowParts.at(row) is the part behind a combo row.
        m_comboPartToDrill->addItem(r.name);
        m_rowParts.append(r.part);
    }
    // The first addItem has selected row 0. Clearing it keeps a typed force away from the drills
    // until the user picks a part, and doing so before the connect below keeps the slot from
    // running early.
    m_comboPartToDrill->setCurrentIndex(-1);
    showGroupForce();

    // Checked when all terms have the bit; a mixed group shows the box clear. It is set before the
    // connects, since the change of state would otherwise run setSwitch on the group.
    m_checkForceNormal->setChecked(sameForceBit && (first->fieldMask & FixtureForceBit));
    m_checkResult->setChecked(sameResultBit && (first->fieldMask & ResultBit));

    connect(m_checkForceNormal, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedGroupForceNormal);
    connect(m_checkResult, &QCheckBox::stateChanged, this, &kyWinDialogFFEUpdate::onChangedGroupResult);
    connectButtons();
    connect(m_comboPartToDrill, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogFFEUpdate::onChangeDrillIndex);
}

// Collects one value per term that a typed force would reach and hands them to showGroupValues.
// Say the row stands for part 5 and a drill has partIndices {3, 5} and partForces {10, 20}: k is 1
// and 20 is added, or the template's value once one was typed for part 5. Without a row k stays -1
// and the drills add nothing.
void kyWinDialogFFEUpdate::showGroupForce()
{
    const int row = m_comboPartToDrill->currentIndex();
    const bool hasRow = row >= 0 && row < m_rowParts.size();
    const int p = hasRow ? m_rowParts.at(row) : -1;
    const int typedAt = hasRow ? termModified->partIndices.indexOf(p) : -1;
    QVector<float> values;
    for (const kyThroughConnectionTerm* t : groupTerms) {
        if (const auto* drill = dynamic_cast<const kyDrillTerm*>(t)) {
            const int k = hasRow ? drill->partIndices.indexOf(p) : -1;
            if (k < 0 || k >= drill->partForces.size())
                continue;
            // Typed values sit in the template while the terms still hold their old forces;
            // without this choice the field would go back to the old figures after an Update.
            values.append(typedAt >= 0 ? termModified->partForces.at(typedAt) : drill->partForces.at(k));
        } else if (const auto* f = dynamic_cast<const kyFixtureTerm*>(t)) {
            values.append(m_forceTyped ? termModified->forceN : f->forceN);
        }
    }
    showGroupValues(m_forceNormal, values);
}

void kyWinDialogFFEUpdate::connectButtons()
{
    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogFFEUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogFFEUpdate::onPressedRemove);
    connect(m_buttonOK, &QPushButton::pressed, this, &kyWinDialogFFEUpdate::onPressedOK);
    connect(m_buttonCancel, &QPushButton::clicked, this, &kyWinDialogFFEUpdate::onPressedCancel);
    m_buttonCancel->setToolTip(tr("Closes the dialog with nothing changed: no value typed is taken, and the label "
                                  "switches go back as they were when it opened"));
}

void kyWinDialogFFEUpdate::onPressedOK()
{
    // Tested here as well as in onPressedUpdate, which has no result to pass on: without it a
    // field that holds no number would still close the dialog with Apply.
    if (!numbersRead())
        return;
    onPressedUpdate();
    done(Apply);
}

bool kyWinDialogFFEUpdate::numbersRead()
{
    if (!isGroup && editedTerm && typedInto(m_name)
        && !typedNameKept(m_name, editedTerm->name, kyKeptValues::fixtureNameProblem))
        return false;
    // The position fields are off: the dialog reads the force and the
    // diameter.
    return typedNumbersRead({{m_forceNormal, tr("Force normal, daN")}, {m_D, tr("D, mm")}});
}

void kyWinDialogFFEUpdate::onPressedRemove()
{
    done(Remove);
}

void kyWinDialogFFEUpdate::onPressedCancel()
{
    if (isGroup) {
        // Both sizes bound the loop, which pairs a term with the mask saved at the same place. The
        // masks are all that needs restoring: force, diameter and kind went no further than the
        // template.
        for (int i = 0; i < groupTerms.size() && i < m_groupMasksAtStart.size(); ++i)
            groupTerms[i]->fieldMask = m_groupMasksAtStart.at(i);
        repaintDialogView();
    }
    reject();
}

void kyWinDialogFFEUpdate::onChangedGroupForceNormal(int state)
{
    setSwitch(FixtureForceBit, state);
}

void kyWinDialogFFEUpdate::onChangedGroupResult(int state)
{
    setSwitch(ResultBit, state);
}

void kyWinDialogFFEUpdate::onChangedResult(int state)
{
    setSwitch(ResultBit, state);
}

// A negative row, sent when the combo loses its selection, is ignored. The choice takes effect at
// once and not at Update: drawPartSlot is written here, though just for a row the term has a part
// for, since the list may name parts of the hole that the term lacks. Where the term has no
// position, the hole's is shown.
void kyWinDialogFFEUpdate::onChangePartIndex(int partIndex)
{
    if (!editedTerm || partIndex < 0)
        return;
    const kyNetScene* scene = dialogScene();
    const kyFixtureTerm* term = asFixture(editedTerm);
    const kyHoleTerm* hole = scene && term ? scene->holeAt(term->holeIndex) : nullptr;
    const kyV3d fallback = hole ? hole->startPositions.value(partIndex) : kyV3d();
    showVector(m_posX, m_posY, m_posZ, editedTerm->startPositions.value(partIndex, fallback));
    if (partIndex < editedTerm->partIndices.size())
        editedTerm->drawPartSlot = partIndex;
}

// In single mode the row itself is the place in partForces, and a row past the list leaves the
// fields as they are. In group mode the row goes through m_rowParts, because the drills may hold
// the same part at different places.
void kyWinDialogFFEUpdate::onChangeDrillIndex(int partIndex)
{
    if (!isGroup) {
        const auto* drill = dynamic_cast<const kyDrillTerm*>(editedTerm);
        if (!drill || partIndex < 0 || partIndex >= drill->partForces.size())
            return;
        const float f = drill->partForces.at(partIndex);
        showText(m_forceNormal, fieldText(f));
        showVector(m_forceX, m_forceY, m_forceZ, drill->normal * f);
        return;
    }
    showGroupForce();
}

void kyWinDialogFFEUpdate::onPressedUpdate()
{
    if (!numbersRead())
        return;
    if (isGroup)
        updateGroup();
    else
        updateSingle();
}

void kyWinDialogFFEUpdate::updateSingle()
{
    kyFixtureTerm* term = asFixture(editedTerm);
    if (!term)
        return;
    // Only what the user typed is taken: a field left as shown leaves its
    // value as it was (the shown text may round it, and a force across the
    // normal has no field of its own).
    if (typedInto(m_name))
        term->name = m_name->text();
    if (typedInto(m_forceNormal)) {
        const float value = fieldValue(m_forceNormal->text());
        if (auto* drill = dynamic_cast<kyDrillTerm*>(term)) {
            // A drill's force lives in its per-part list (the part chosen,
            // else the first); its forceN and force vector follow from it.
            showVector(m_forceX, m_forceY, m_forceZ, term->normal * value);
            // No row chosen counts as row 0. A list that is too short grows with zeros up to the
            // row: with one force and row 2 it becomes three long, entry 1 being 0.
            const int row = std::max(0, m_comboPartToDrill->currentIndex());
            if (drill->partForces.size() <= row)
                drill->partForces.resize(row + 1);
            drill->partForces[row] = value;
            drill->settleForces();
        } else {
            // The force along the normal changes; the force across it stays.
            term->setForceAlongNormal(value);
            showVector(m_forceX, m_forceY, m_forceZ, term->force);
        }
        showText(m_forceNormal, m_forceNormal->text());
    }
    if (typedInto(m_D)) {
        term->diameter = fieldValue(m_D->text());
        showText(m_D, m_D->text());
    }
    uint32_t checked = 0;
    if (m_checkName->isChecked())
        checked |= NameBit;
    if (m_checkPos->isChecked())
        checked |= PositionBit;
    if (m_checkDir->isChecked())
        checked |= DirectionBit;
    if (m_checkForceNormal->isChecked())
        checked |= FixtureForceBit;
    if (m_checkForce3D->isChecked())
        checked |= Force3DBit;
    if (m_checkResult->isChecked())
        checked |= ResultBit;
    // Hands over the bits that have a box here together with their new state. A further box needs
    // its bit both among the tests above and in this list.
    term->fieldMask =
        maskWithBoxes(term->fieldMask, NameBit | PositionBit | DirectionBit | FixtureForceBit | Force3DBit | ResultBit,
                      checked);
    const int kind = kindOfRow(m_comboType->currentIndex());
    // Just the code changes; the object keeps its C++ class, so the dynamic_cast tests of this
    // dialog go on seeing a drill as a drill whatever row is chosen.
    if (kind >= 0)
        term->type = kind;
    showSwitchesOnItem();
}

void kyWinDialogFFEUpdate::updateGroup()
{
    // The mask is built anew by each Update, while the template keeps its values. m_forceTyped
    // outlasts the call for that reason: a force taken by an earlier Update raises ForceValuesBit
    // again in the one that OK runs.
    fieldMaskChanged = 0;
    const kyThroughConnectionTerm* first = groupTerms.value(0);
    // A value is applied to the group only where the user typed it: the
    // force to every rivet and fastener, and to the drills at the part of
    // the row, where one is chosen. The template keeps what earlier Updates
    // took.
    if (m_forceNormal->isEnabled() && m_forceNormal->text() != differs && typedInto(m_forceNormal)) {
        const float value = fieldValue(m_forceNormal->text());
        termModified->forceN = value;
        m_forceTyped = true;
        const int row = m_comboPartToDrill->currentIndex();
        if (row >= 0 && row < m_rowParts.size()) {
            // The template's two lists grow together and hold a part once. Typing 40 for part 5
            // and then 12 for part 3 gives partIndices {5, 3} and partForces {40, 12}, with forceN
            // at 12; typing for part 5 again finds k = 0 and replaces the 40.
            const int p = m_rowParts.at(row);
            termModified->partIndex = p;
            int k = termModified->partIndices.indexOf(p);
            if (k < 0) {
                termModified->partIndices.append(p);
                termModified->partForces.append(0.0f);
                k = termModified->partIndices.size() - 1;
            }
            termModified->partForces[k] = value;
        }
        showText(m_forceNormal, m_forceNormal->text());
    }
    if (m_forceTyped)
        fieldMaskChanged |= ForceValuesBit;
    // Unlike the force field this one is not shown anew after it is read, so it still counts as
    // typed at the next Update and DiameterBit is raised again.
    if (m_D->text() != differs && typedInto(m_D)) {
        termModified->diameter = fieldValue(m_D->text());
        fieldMaskChanged |= DiameterBit;
    }
    const int kind = kindOfRow(m_comboType->currentIndex());
    if (kind >= 0 && first && kind != first->type) {
        fieldMaskChanged |= KindBit;
        termModified->type = kind;
    }
    if (m_checkResult->isChecked())
        fieldMaskChanged |= ResultBit;
    if (m_checkForceNormal->isChecked())
        fieldMaskChanged |= FixtureForceBit;
}
