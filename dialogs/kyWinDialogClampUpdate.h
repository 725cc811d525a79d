#pragma once
// The edit dialog of clamps ("Edit Clamp"): the position (moved over the
// calculation nets), the name and the force vector of one part per Update.
// A group edit sets the force along the normal at the parts typed for, in
// each clamp that has the part, along the clamp's own normal: its template
// lists only those parts (the set edit's along-the-normal rule).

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

    const kyThroughConnectionTerm* groupTemplate() const override;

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
    // Whether the number fields the user typed into hold numbers; else the
    // first that does not is said in a box and nothing is taken.
    bool numbersRead();
    void setUpSingle();
    void setUpGroup();
    void updateSingle();
    void updateGroup();
    void showForce(const kyV3d& force, const kyV3d& normal);
    // Group mode: the force field for the part of the "Applied to" row,
    // the value typed for it or the clamps' own, "???" where they differ;
    // without a row (or a clamp at the part) empty and off.
    void showGroupForce();
    // The clamp's force vector of the part row (the list grown to it).
    static void setForce(kyClampTerm& clamp, int row, const kyV3d& force);

    // Group mode: the part index of each row of the "Applied to" list, and
    // the value typed for each part the template lists.
    QVector<int> m_rowParts;
    QVector<float> m_typedForces;
};
