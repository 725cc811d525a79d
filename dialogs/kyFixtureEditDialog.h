#pragma once
// What the four fixture edit dialogs (fastening, clamp, hole, probe) share:
// single mode edits the caller's copy of one term (editedTerm), group mode a
// selection of installed terms (groupTerms) through a template term and a
// change mask that the caller applies. The label switches act on the copy
// at once and on the view at Update (single mode, given the installed item:
// setShownItem), or on the installed terms at once (group mode).

#include <QDialog>
#include <QStringList>
#include <QVector>

#include <cstdint>

class QLineEdit;
class kyThroughConnectionTerm;
class kyV3d;

class kyFixtureEditDialog : public QDialog
{
    Q_OBJECT
public:
    // Result codes of exec.
    enum Result { Closed = 0, Remove = 1, Apply = 2, ClearHoles = 3 };

    // Bits of a term's fieldMask and of fieldMaskChanged.
    enum FieldBit {
        DiameterBit = 0x2,
        KindBit = 0x4,
        FixtureForceBit = 0x8,
        PositionBit = 0x10,
        DirectionBit = 0x20,
        NameBit = 0x40,
        ForceValuesBit = 0x200,
        Force3DBit = 0x400,
        ResultBit = 0x800,
        // In fieldMaskChanged beside ForceValuesBit (clamp group): the
        // template's forces are values along the normal, set along each
        // clamp's own normal.
        ForceAlongNormalBit = 0x1000
    };

    // The text a group field shows where the terms differ.
    static const QString differs;

    explicit kyFixtureEditDialog(QWidget* parent);

    // The group template of the dialog (termModified), which holds the
    // values fieldMaskChanged names.
    virtual const kyThroughConnectionTerm* groupTemplate() const = 0;

    kyThroughConnectionTerm* editedTerm = nullptr;
    QVector<kyThroughConnectionTerm*> groupTerms;
    bool isGroup = false;
    int fieldMaskChanged = 0;

    // Single mode: the installed item that editedTerm is a copy of, whose
    // label the view draws. An Update shows on it the label switches ticked
    // in the dialog at once (no value of the project: no undo step, no
    // calculation asked for); the dialog left without OK (Cancel, Escape,
    // its close button) sets them back as they were when it opened, as the
    // values an Update took go with the caller's copy.
    void setShownItem(kyThroughConnectionTerm* installed);
    // The dialog left without OK.
    void reject() override;

public slots:
    void onChangedName(int state);
    void onChangedPos(int state);
    void onChangedDir(int state);

protected:
    // Sets or clears the bit of the label switches: on the edited copy, or
    // on every installed term of the group, which the view then shows at
    // once.
    void setSwitch(unsigned bit, int state);
    // After an Update of single mode: the installed item's label shows the
    // switches of the copy.
    void showSwitchesOnItem();
    // The names of the term's parts in the order of its part indices.
    static QStringList partNames(const kyThroughConnectionTerm& term);
    // The names joined with ", ".
    static QString joinedNames(const QVector<kyThroughConnectionTerm*>& terms);
    // The row a position list shows first.
    static int firstPositionRow(const kyThroughConnectionTerm& term, int listed);
    // Shows the text in the field and remembers it as what the dialog
    // showed there: a value is taken from a field only when the user typed
    // into it, so that OK on an untouched dialog changes nothing.
    static void showText(QLineEdit* field, const QString& text);
    // Whether the field holds other text than the dialog last showed in it.
    static bool typedInto(const QLineEdit* field);
    // A group field: off and empty with no value, the value where all
    // agree, `differs` where they do not.
    static void showGroupValues(QLineEdit* field, const QVector<float>& values);
    static void showVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const kyV3d& v);
    // The bits of a term's fieldMask outside `shown` (those the dialog has
    // no box for) kept, the others set from the boxes.
    static uint32_t maskWithBoxes(uint32_t mask, uint32_t shown, uint32_t checked);
    static kyV3d readVector(const QLineEdit* x, const QLineEdit* y, const QLineEdit* z);
    // A number field of the dialog and the name its label gives it.
    struct NumberField {
        QLineEdit* field;
        QString name;
    };
    // Whether every field of the list that the user typed into holds a
    // number (a field that is off, or shows `differs` or what the dialog
    // showed, is not read). Else a box names the first that does not
    // (typedNumberRefused), the field gets the focus with its text selected,
    // and the caller takes nothing.
    bool typedNumbersRead(const QVector<NumberField>& fields);
    // Whether a name typed into the field (text other than `current`, the
    // term's name) can be kept by a save: else a box says why
    // (typedNameRefused; problem is the kyKeptValues check of the term's
    // kind), the field gets the focus with its text selected, and the caller
    // takes nothing.
    bool typedNameKept(QLineEdit* field, const QString& current, QString (*problem)(const QString&));
    // Moves the term (all its start and end points) so that its start point
    // in part row `row` becomes p, when p lies over a quadrangle of a
    // calculation net of that part; the shift made (zero when none).
    static kyV3d moveTerm(kyThroughConnectionTerm& term, int row, const kyV3d& p);
    // Whether the three fields hold other text than the one shown for the
    // term's start point in part row `row` (false for a row it does not have).
    static bool fieldsChangeRow(const kyThroughConnectionTerm& term, int row, const QLineEdit* x,
                                const QLineEdit* y, const QLineEdit* z);
    // The shift from the term's start point in part row `row` to the point
    // typed into the three fields; zero while they still hold the text shown
    // for that point.
    static kyV3d typedShift(const kyThroughConnectionTerm& term, int row, const QLineEdit* x, const QLineEdit* y,
                            const QLineEdit* z);
    // moveTerm to the point typed into the three fields; nothing (a zero
    // shift) while they still hold the text shown for that row's point.
    static kyV3d moveTermToFields(kyThroughConnectionTerm& term, int row, const QLineEdit* x,
                                  const QLineEdit* y, const QLineEdit* z);
    // The part rows of a group list: every part name of the terms, each name
    // once, in the order met (term by term, part by part), with the term
    // that first has it and the row of the part in that term.
    struct PartRow {
        kyThroughConnectionTerm* term;
        int row;
        int part;
        QString name;
    };
    static QVector<PartRow> groupPartRows(const QVector<kyThroughConnectionTerm*>& terms);

private:
    kyThroughConnectionTerm* m_shownItem = nullptr;
    uint32_t m_shownMaskAtStart = 0;
};
