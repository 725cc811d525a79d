#pragma once
// The edit dialog of rivets, fasteners and drills ("Edit Fastening"): one
// term (the caller's copy) or a group of installed terms with a template and
// a change mask. A group's template lists only the parts a drill force was
// typed for, so that each term changes only where a value was typed.

#include "dialogs/kyFixtureEditDialog.h"
#include "ui_Fixture_Fastening.h"

#include <cstdint>
#include <memory>

class kyDrillTerm;

class kyWinDialogFFEUpdate : public kyFixtureEditDialog, public Ui_Fixture_Fastening
{
    Q_OBJECT
public:
    // Single mode: term is a rivet, fastener or drill, the caller's copy.
    kyWinDialogFFEUpdate(kyThroughConnectionTerm* term, QWidget* parent = nullptr);
    // Group mode: the installed rivets, fasteners and drills.
    kyWinDialogFFEUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent = nullptr);
    ~kyWinDialogFFEUpdate() override;

    const kyThroughConnectionTerm* groupTemplate() const override;

    // The group template (owned).
    kyDrillTerm* termModified;

public slots:
    void onPressedUpdate();
    void onPressedOK();
    void onPressedRemove();
    // Ends the dialog without a change: the label switches, which act on
    // the installed terms at once (group mode) or at Update (single mode),
    // are set back as they were when the dialog opened.
    void onPressedCancel();
    void onChangedGroupForceNormal(int state);
    void onChangedGroupResult(int state);
    void onChangedResult(int state);
    void onChangePartIndex(int partIndex);
    void onChangeDrillIndex(int partIndex);

private:
    // Whether the number fields the user typed into hold numbers; else the
    // first that does not is said in a box and nothing is taken.
    bool numbersRead();
    void setUpSingle();
    void setUpGroup();
    void updateSingle();
    void updateGroup();
    void connectButtons();
    // Kind code of a Type row: 0 rivet, 1 fastener, 4 drill; -1 for none.
    static int kindOfRow(int row);
    static int rowOfKind(int kind);
    // Group mode: the force field for what a value typed there changes: the
    // force of each rivet and fastener, and with a part-to-drill row the
    // force of each drill at that part; the value typed for it or the terms'
    // own, "???" where they differ; empty and off when it changes nothing.
    void showGroupForce();

    QVector<uint32_t> m_groupMasksAtStart;
    // Group mode: the part index of each part-to-drill row, and whether a
    // force was typed (the template's forceN then holds the last one).
    QVector<int> m_rowParts;
    bool m_forceTyped = false;
};
