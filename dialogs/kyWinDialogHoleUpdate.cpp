/*
 * Lets the user edit one hole, or the diameter of a group of holes. For a single hole the fields
 * are filled from it, and Update writes name, diameter and position straight back into it. For a
 * group the holes themselves are left alone: a new diameter goes into the owned template that
 * groupTemplate() hands out. The outcome is told by the code passed to done() and, after Apply, by
 * the bits in fieldMaskChanged.
 */
#include "kyWinDialogHoleUpdate.h"

#include "kyDialogSupport.h"

#include "assembly/kyHoleTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"

kyWinDialogHoleUpdate::kyWinDialogHoleUpdate(kyThroughConnectionTerm* term, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyHoleTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = false;
    editedTerm = term;
    setUpSingle();
}

kyWinDialogHoleUpdate::kyWinDialogHoleUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyHoleTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = true;
    groupTerms = terms;
    setUpGroup();
}

kyWinDialogHoleUpdate::~kyWinDialogHoleUpdate()
{
    delete termModified;
}

// The dialog keeps ownership, so the pointer is valid only while the dialog exists. Its size is
// set by onPressedUpdate, and only when the group's diameter changed.
const kyThroughConnectionTerm* kyWinDialogHoleUpdate::groupTemplate() const
{
    return termModified;
}

void kyWinDialogHoleUpdate::setUpSingle()
{
    auto* hole = dynamic_cast<kyHoleTerm*>(editedTerm);
    if (!hole)
        return;
    m_name->setText(hole->name);
    const QStringList names = partNames(*hole);
    m_comboPartPos->addItems(names);
    if (!names.isEmpty()) {
        const int r = firstPositionRow(*hole, names.size());
        m_comboPartPos->setCurrentIndex(r);
        showVector(m_posX, m_posY, m_posZ, hole->startPositions.value(r));
    }
    // The hole keeps its normal in the order y, z, x of the model axes.
    showVector(m_dirX, m_dirY, m_dirZ, kyV3d(hole->normal.z, hole->normal.x, hole->normal.y));
    m_D->setText(fieldText(hole->size));
    // The check boxes and the part list are set before the connections below, so filling the
    // dialog does not run their slots.
    m_checkName->setChecked(hole->fieldMask & NameBit);
    m_checkPos->setChecked(hole->fieldMask & PositionBit);
    m_checkDir->setChecked(hole->fieldMask & DirectionBit);
    if (hole->installedFixture)
        connect(m_buttonClear, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedClear);
    else
        m_buttonClear->setEnabled(false);
    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedRemove);
    connect(m_checkName, &QCheckBox::stateChanged, this, &kyWinDialogHoleUpdate::onChangedName);
    connect(m_checkPos, &QCheckBox::stateChanged, this, &kyWinDialogHoleUpdate::onChangedPos);
    connect(m_checkDir, &QCheckBox::stateChanged, this, &kyWinDialogHoleUpdate::onChangedDir);
    connect(m_comboPartPos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogHoleUpdate::onChangePartIndex);
}

void kyWinDialogHoleUpdate::setUpGroup()
{
    m_name->setText(joinedNames(groupTerms));
    m_comboPartPos->setEnabled(false);
    m_posX->setEnabled(false);
    m_posY->setEnabled(false);
    m_posZ->setEnabled(false);
    const auto* first = groupTerms.isEmpty() ? nullptr : dynamic_cast<const kyHoleTerm*>(groupTerms.first());
    // Stays true only if every term is a hole of exactly the first one's size; an empty group
    // starts at false. Sizes 4, 4, 4 show 4, while 4, 4, 5 show the text in differs, which
    // onPressedUpdate takes as leaving the diameters alone.
    bool same = first != nullptr;
    bool anyFixture = false;
    for (const kyThroughConnectionTerm* t : groupTerms) {
        const auto* hole = dynamic_cast<const kyHoleTerm*>(t);
        same = same && hole && hole->size == first->size;
        anyFixture = anyFixture || (hole && hole->installedFixture);
    }
    m_D->setText(same ? fieldText(first->size) : differs);
    if (anyFixture)
        connect(m_buttonClear, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedClear);
    else
        m_buttonClear->setEnabled(false);
    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogHoleUpdate::onPressedRemove);
}

void kyWinDialogHoleUpdate::onPressedRemove()
{
    done(Remove);
}

void kyWinDialogHoleUpdate::onPressedClear()
{
    done(ClearHoles);
}

void kyWinDialogHoleUpdate::onChangePartIndex(int partIndex)
{
    if (!editedTerm || partIndex < 0)
        return;
    showVector(m_posX, m_posY, m_posZ, editedTerm->startPositions.value(partIndex));
}

void kyWinDialogHoleUpdate::onPressedUpdate()
{
    // The checks come before any write, so a false result leaves the dialog open and the hole as
    // it was.
    if (!typedNumbersRead({{m_D, tr("D, mm")},
                           {m_posX, tr("Position x")},
                           {m_posY, tr("Position y")},
                           {m_posZ, tr("Position z")}}))
        return;
    // Only a single hole's name is checked, since the group's field shows the joined names.
    if (!isGroup && editedTerm && !typedNameKept(m_name, editedTerm->name, kyKeptValues::holeNameProblem))
        return;
    fieldMaskChanged = 0;
    if (isGroup) {
        if (m_D->text() != differs) {
            const float v = fieldValue(m_D->text());
            // One hole of another size is enough to make this a change. Typing 5 for sizes 5, 4, 5
            // stops at the second hole and sets the bit; for 5, 5, 5 the mask stays 0.
            for (const kyThroughConnectionTerm* t : groupTerms) {
                const auto* hole = dynamic_cast<const kyHoleTerm*>(t);
                if (hole && hole->size != v) {
                    fieldMaskChanged |= DiameterBit;
                    termModified->size = v;
                    break;
                }
            }
        }
        done(Apply);
        return;
    }
    auto* hole = dynamic_cast<kyHoleTerm*>(editedTerm);
    if (!hole)
        return;
    if (m_name->text() != hole->name) {
        hole->name = m_name->text();
        fieldMaskChanged |= NameBit;
    }
    // The diameter field counts as changed only when its text is no longer
    // the one shown for the hole's size.
    if (m_D->text() != fieldText(hole->size) && fieldValue(m_D->text()) != hole->size) {
        // Reached only if the number differs too: retyping a shown 5 as 5.0 changes the text but
        // sets no bit.
        hole->size = fieldValue(m_D->text());
        fieldMaskChanged |= DiameterBit;
    }
    if (!dialogScene())
        return;
    if (m_comboPartPos->count() > 0) {
        const kyV3d d = moveTermToFields(*hole, m_comboPartPos->currentIndex(), m_posX, m_posY, m_posZ);
        if (d.squaredLength() > 0.0f) {
            fieldMaskChanged |= PositionBit;
            for (int i = 0; i < hole->partIndices.size() && i < hole->partTransforms.size(); ++i) {
                // Elements 12 to 14 hold the translation in the axis order y, z, x, as the normal
                // does. A shift of (1, 2, 3) adds 2, 3 and 1, so each part transform moves along
                // with the hole.
                float* m = hole->partTransforms[i].m;
                m[12] += d.y;
                m[13] += d.z;
                m[14] += d.x;
            }
        }
    }
    // Ends with Apply even when no field changed; the mask is then 0.
    done(Apply);
}
