#pragma once
// The edit dialog of holes ("Edit Hole"): name, diameter and position of one
// hole, or the diameter of a group; Clear empties the hole(s).

#include "dialogs/kyFixtureEditDialog.h"
#include "ui_Fixture_Hole.h"

class kyHoleTerm;

class kyWinDialogHoleUpdate : public kyFixtureEditDialog, public Ui_Fixture_Hole
{
    Q_OBJECT
public:
    kyWinDialogHoleUpdate(kyThroughConnectionTerm* term, QWidget* parent = nullptr);
    kyWinDialogHoleUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent = nullptr);
    ~kyWinDialogHoleUpdate() override;

    const kyThroughConnectionTerm* groupTemplate() const override;

    // The group template (owned).
    kyHoleTerm* termModified;

public slots:
    void onPressedUpdate();
    void onPressedRemove();
    void onPressedClear();
    void onChangePartIndex(int partIndex);

private:
    void setUpSingle();
    void setUpGroup();
};
