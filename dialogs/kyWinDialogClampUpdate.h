#pragma once
// The edit dialog of clamps ("Edit Clamp"): the position (moved over the
// calculation nets), the name and the force vector of one part per Update.

#include "dialogs/kyFixtureEditDialog.h"
#include "ui_Fixture_Clamp.h"

class kyClampTerm;

class kyWinDialogClampUpdate : public kyFixtureEditDialog, public Ui_Fixture_Clamp
{
    Q_OBJECT
public:
    kyWinDialogClampUpdate(kyThroughConnectionTerm* term, QWidget* parent = nullptr);
    kyWinDialogClampUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent = nullptr);
    ~kyWinDialogClampUpdate() override;

    // The group template (owned).
    kyClampTerm* termModified;

public slots:
    void onPressedUpdate();
    void onPressedRemove();
    void onPressedOK();
    int getFieldMaskChanged() const { return fieldMaskChanged; }
    kyClampTerm* getTermModified() const { return termModified; }
    void onChangedNormalForce(int state);
    void onChangedForce3D(int state);
    void onChangePartIndex(int partIndex);
    void onChangeForceIndex(int partIndex);

private:
    void setUpSingle();
    void setUpGroup();
    void updateSingle();
    void updateGroup();
    void showForce(const kyV3d& force, const kyV3d& normal);
    // The clamp's force vector of the part row (the list grown to it).
    static void setForce(kyClampTerm& clamp, int row, const kyV3d& force);
};
