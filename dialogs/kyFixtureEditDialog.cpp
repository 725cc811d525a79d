/*
 * Holds what the fixture dialogs share: label switches, number and name fields, and moving a term
 * by typed coordinates. In group mode a switch acts on the installed terms at once; otherwise it
 * acts on the edited term, and showSwitchesOnItem copies the mask to the installed item until
 * reject puts the old one back. showText records the text a field was given, and typedInto
 * compares against it, so that untouched fields are neither checked nor refused. Moves shift a
 * whole term by the difference between the typed point and one row's start position.
 */
#include "kyFixtureEditDialog.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyThroughConnectionTerm.h"

#include <QLineEdit>

#include <algorithm>

// Stands in a group field whose terms hold different values; typedNumbersRead passes over it
// instead of refusing it as no number.
const QString kyFixtureEditDialog::differs = QStringLiteral("???");

kyFixtureEditDialog::kyFixtureEditDialog(QWidget* parent)
    : QDialog(parent)
{
}

void kyFixtureEditDialog::onChangedName(int state)
{
    setSwitch(NameBit, state);
}

void kyFixtureEditDialog::onChangedPos(int state)
{
    setSwitch(PositionBit, state);
}

void kyFixtureEditDialog::onChangedDir(int state)
{
    setSwitch(DirectionBit, state);
}

// A partially checked box matches neither branch, so terms whose bits differ keep their own.
void kyFixtureEditDialog::setSwitch(unsigned bit, int state)
{
    auto apply = [bit, state](kyThroughConnectionTerm* t) {
        if (state == Qt::Checked)
            t->fieldMask |= bit;
        else if (state == Qt::Unchecked)
            t->fieldMask &= ~bit;
    };
    if (isGroup) {
        // The installed terms' labels change now: the view shows them so.
        for (kyThroughConnectionTerm* t : groupTerms)
            apply(t);
        repaintDialogView();
    } else if (editedTerm) {
        apply(editedTerm);
    }
}

// isGroup must be set before this call, since a group has no shown item. The mask is recorded here
// for reject to put back, so the call has to come before the first showSwitchesOnItem.
void kyFixtureEditDialog::setShownItem(kyThroughConnectionTerm* installed)
{
    m_shownItem = isGroup ? nullptr : installed;
    m_shownMaskAtStart = m_shownItem ? m_shownItem->fieldMask : 0;
}

void kyFixtureEditDialog::showSwitchesOnItem()
{
    if (isGroup || !m_shownItem || !editedTerm || m_shownItem->fieldMask == editedTerm->fieldMask)
        return;
    m_shownItem->fieldMask = editedTerm->fieldMask;
    repaintDialogView();
}

void kyFixtureEditDialog::reject()
{
    if (!isGroup && m_shownItem && m_shownItem->fieldMask != m_shownMaskAtStart) {
        m_shownItem->fieldMask = m_shownMaskAtStart;
        repaintDialogView();
    }
    QDialog::reject();
}

// Gives one entry per part index, an empty one without a scene, so that the names stay aligned
// with term.partIndices.
QStringList kyFixtureEditDialog::partNames(const kyThroughConnectionTerm& term)
{
    QStringList names;
    const kyNetScene* scene = dialogScene();
    for (int p : term.partIndices)
        names.append(scene ? scene->getPartName(p) : QString());
    return names;
}

QString kyFixtureEditDialog::joinedNames(const QVector<kyThroughConnectionTerm*>& terms)
{
    QStringList names;
    for (const kyThroughConnectionTerm* t : terms)
        names.append(t->name);
    return names.join(QStringLiteral(", "));
}

// A slot outside the listed rows falls back to row 0: with 3 rows listed, slot 2 is kept and slot
// 3 gives 0.
int kyFixtureEditDialog::firstPositionRow(const kyThroughConnectionTerm& term, int listed)
{
    return term.drawPartSlot >= 0 && term.drawPartSlot < listed ? term.drawPartSlot : 0;
}

namespace {
const char* const shownProperty = "kyShownText";
} // namespace

void kyFixtureEditDialog::showText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    // The text is read back from the field, because a line edit may alter what it is given, for
    // example by a length limit; otherwise typedInto could report an edit nobody made.
    field->setProperty(shownProperty, field->text());
}

void kyFixtureEditDialog::showGroupValues(QLineEdit* field, const QVector<float>& values)
{
    field->setEnabled(!values.isEmpty());
    if (values.isEmpty()) {
        showText(field, QString());
        return;
    }
    const bool same = std::all_of(values.begin(), values.end(), [&](float v) { return v == values.first(); });
    showText(field, same ? fieldText(values.first()) : differs);
}

// A field never filled through showText counts as typed into. Typing the shown text again counts
// as untouched.
bool kyFixtureEditDialog::typedInto(const QLineEdit* field)
{
    const QVariant shown = field->property(shownProperty);
    return !shown.isValid() || field->text() != shown.toString();
}

void kyFixtureEditDialog::showVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const kyV3d& v)
{
    showText(x, fieldText(v.x));
    showText(y, fieldText(v.y));
    showText(z, fieldText(v.z));
}

// Bits without a box keep their value, and bits with one follow it: mask 1011, shown 0011 and
// checked 0001 give 1001 in binary.
uint32_t kyFixtureEditDialog::maskWithBoxes(uint32_t mask, uint32_t shown, uint32_t checked)
{
    return (mask & ~shown) | (checked & shown);
}

kyV3d kyFixtureEditDialog::readVector(const QLineEdit* x, const QLineEdit* y, const QLineEdit* z)
{
    return kyV3d(fieldValue(x->text()), fieldValue(y->text()), fieldValue(z->text()));
}

// Stops at the first refused field and selects its text for retyping, so one warning appears per
// attempt.
bool kyFixtureEditDialog::typedNumbersRead(const QVector<NumberField>& fields)
{
    for (const NumberField& f : fields) {
        QLineEdit* e = f.field;
        if (!e || !e->isEnabled() || e->text() == differs || !typedInto(e))
            continue;
        if (typedNumberRefused(this, windowTitle(), f.name, e->text())) {
            e->setFocus();
            e->selectAll();
            return false;
        }
    }
    return true;
}

// An unchanged name passes without being checked, even if the rule would refuse it.
bool kyFixtureEditDialog::typedNameKept(QLineEdit* field, const QString& current,
                                        QString (*problem)(const QString&))
{
    if (!field || !field->isEnabled() || field->text() == current)
        return true;
    if (typedNameRefused(this, windowTitle(), tr("Name"), problem(field->text()))) {
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

kyV3d kyFixtureEditDialog::moveTerm(kyThroughConnectionTerm& term, int row, const kyV3d& p)
{
    const kyNetScene* scene = dialogScene();
    if (!scene || row < 0 || row >= term.startPositions.size() || row >= term.partIndices.size())
        return kyV3d(0, 0, 0);
    const kyV3d d = p - term.startPositions.at(row);
    float value = 0.0f;
    // Only success counts here, the gap value is not used. If the query fails at the new point the
    // term stays where it is, and the caller gets the same zero vector as for no move.
    if (!scene->findGapAtPoint(term.partIndices.at(row), QVector<int>(), p, 0, &value, -1))
        return kyV3d(0, 0, 0);
    // The same shift goes to each start and end position, which keeps the term's shape: a row
    // moved from (10, 0, 0) to (12, 0, 0) shifts them all by (2, 0, 0).
    for (kyV3d& s : term.startPositions)
        s += d;
    for (kyV3d& e : term.endPositions)
        e += d;
    return d;
}

// Compares texts, not numbers: a position shown with rounded digits would otherwise read back
// slightly different and move a term nobody edited.
bool kyFixtureEditDialog::fieldsChangeRow(const kyThroughConnectionTerm& term, int row, const QLineEdit* x,
                                          const QLineEdit* y, const QLineEdit* z)
{
    if (row < 0 || row >= term.startPositions.size())
        return false;
    const kyV3d& s = term.startPositions.at(row);
    return x->text() != fieldText(s.x) || y->text() != fieldText(s.y) || z->text() != fieldText(s.z);
}

// Gives the shift without applying it or querying the gap, unlike moveTermToFields. Once one
// coordinate differs, all three are read from the fields.
kyV3d kyFixtureEditDialog::typedShift(const kyThroughConnectionTerm& term, int row, const QLineEdit* x,
                                      const QLineEdit* y, const QLineEdit* z)
{
    if (!fieldsChangeRow(term, row, x, y, z))
        return kyV3d(0, 0, 0);
    return readVector(x, y, z) - term.startPositions.at(row);
}

kyV3d kyFixtureEditDialog::moveTermToFields(kyThroughConnectionTerm& term, int row, const QLineEdit* x,
                                            const QLineEdit* y, const QLineEdit* z)
{
    if (!fieldsChangeRow(term, row, x, y, z))
        return kyV3d(0, 0, 0);
    return moveTerm(term, row, readVector(x, y, z));
}

// Rows are told apart by part name, not by index, and the first term that has the name supplies
// the row. Terms with parts A, B and B, C give A, B, C, where B points to slot 1 of the first
// term. Without a scene the names are all empty, which leaves one row at most.
QVector<kyFixtureEditDialog::PartRow>
kyFixtureEditDialog::groupPartRows(const QVector<kyThroughConnectionTerm*>& terms)
{
    QVector<PartRow> rows;
    const kyNetScene* scene = dialogScene();
    for (kyThroughConnectionTerm* t : terms)
        for (int k = 0; k < t->partIndices.size(); ++k) {
            const int part = t->partIndices.at(k);
            const QString name = scene ? scene->getPartName(part) : QString();
            bool listed = false;
            for (const PartRow& r : rows)
                listed = listed || r.name == name;
            if (!listed)
                rows.append({t, k, part, name});
        }
    return rows;
}
