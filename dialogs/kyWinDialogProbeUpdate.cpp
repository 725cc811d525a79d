/*
 * Shows one probe's name, direction and per-part positions, or the joined names of several probes.
 * The single form fills its fields from the term and, on Update, writes name and position straight
 * back into that term before closing with Apply. In both forms Remove closes with its own result
 * code, and nothing is deleted here.
 */
#include "kyWinDialogProbeUpdate.h"

#include "kyDialogSupport.h"

#include "assembly/kyDrillTerm.h"
#include "assembly/kyKeptValues.h"
#include "assembly/kyNetScene.h"

kyWinDialogProbeUpdate::kyWinDialogProbeUpdate(kyThroughConnectionTerm* term, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyDrillTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = false;
    editedTerm = term;
    // Without a term the fields stay unfilled and none of the connections below are made.
    if (!term)
        return;
    m_name->setText(term->name);
    const QStringList names = partNames(*term);
    m_comboPartPos->addItems(names);
    if (!names.isEmpty()) {
        const int r = firstPositionRow(*term, names.size());
        m_comboPartPos->setCurrentIndex(r);
        showVector(m_posX, m_posY, m_posZ, term->startPositions.value(r));
    }
    showVector(m_dirX, m_dirY, m_dirZ, term->normal);
    m_checkName->setChecked(term->fieldMask & NameBit);
    m_checkPos->setChecked(term->fieldMask & PositionBit);
    m_checkDir->setChecked(term->fieldMask & DirectionBit);
    // Connected after the fields are filled, so that setting the check boxes and the part row
    // above runs none of these slots.
    connect(m_buttonUpdate, &QPushButton::pressed, this, &kyWinDialogProbeUpdate::onPressedUpdate);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogProbeUpdate::onPressedRemove);
    connect(m_checkName, &QCheckBox::stateChanged, this, &kyWinDialogProbeUpdate::onChangedName);
    connect(m_checkPos, &QCheckBox::stateChanged, this, &kyWinDialogProbeUpdate::onChangedPos);
    connect(m_checkDir, &QCheckBox::stateChanged, this, &kyWinDialogProbeUpdate::onChangedDir);
    connect(m_comboPartPos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &kyWinDialogProbeUpdate::onChangePartIndex);
}

kyWinDialogProbeUpdate::kyWinDialogProbeUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent)
    : kyFixtureEditDialog(parent)
    , termModified(new kyDrillTerm)
{
    setupUi(this);
    setModal(true);
    isGroup = true;
    groupTerms = terms;
    m_name->setText(joinedNames(groupTerms));
    m_comboPartPos->setEnabled(false);
    m_posX->setEnabled(false);
    m_posY->setEnabled(false);
    m_posZ->setEnabled(false);
    m_buttonUpdate->setEnabled(false);
    connect(m_buttonRemove, &QPushButton::pressed, this, &kyWinDialogProbeUpdate::onPressedRemove);
}

kyWinDialogProbeUpdate::~kyWinDialogProbeUpdate()
{
    delete termModified;
}

const kyThroughConnectionTerm* kyWinDialogProbeUpdate::groupTemplate() const
{
    return termModified;
}

void kyWinDialogProbeUpdate::onPressedRemove()
{
    done(Remove);
}

// Switching the part reloads the stored position, so numbers typed for the previous part and not
// applied are lost. Qt reports -1 when a combo box has no current row.
void kyWinDialogProbeUpdate::onChangePartIndex(int partIndex)
{
    if (!editedTerm || partIndex < 0)
        return;
    showVector(m_posX, m_posY, m_posZ, editedTerm->startPositions.value(partIndex));
}

void kyWinDialogProbeUpdate::onPressedUpdate()
{
    if (isGroup || !editedTerm || !dialogScene())
        return;
    // Numbers and name are both checked before the first assignment to the term. A refused entry
    // returns with the dialog still open and the term as it was.
    if (!typedNumbersRead({{m_posX, tr("Position x")},
                           {m_posY, tr("Position y")},
                           {m_posZ, tr("Position z")}}))
        return;
    if (!typedNameKept(m_name, editedTerm->name, kyKeptValues::fixtureNameProblem))
        return;
    editedTerm->name = m_name->text();
    // With no parts listed there is no row to move, and the name alone is written.
    if (m_comboPartPos->count() > 0)
        moveTermToFields(*editedTerm, m_comboPartPos->currentIndex(), m_posX, m_posY, m_posZ);
    done(Apply);
}
