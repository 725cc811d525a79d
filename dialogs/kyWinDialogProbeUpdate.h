#pragma once
// The edit dialog of probes ("Edit Probe"): name and position of one probe;
// a group can only be removed.

#include "dialogs/kyFixtureEditDialog.h"
#include "ui_Fixture_Probe.h"

class kyDrillTerm;

class kyWinDialogProbeUpdate : public kyFixtureEditDialog, public Ui_Fixture_Probe
{
    Q_OBJECT
public:
    kyWinDialogProbeUpdate(kyThroughConnectionTerm* term, QWidget* parent = nullptr);
    kyWinDialogProbeUpdate(const QVector<kyThroughConnectionTerm*>& terms, QWidget* parent = nullptr);
    ~kyWinDialogProbeUpdate() override;

    const kyThroughConnectionTerm* groupTemplate() const override;

    // The group template (owned; a group probe dialog changes nothing).
    kyDrillTerm* termModified;

public slots:
    void onPressedUpdate();
    void onPressedRemove();
    void onChangePartIndex(int partIndex);
};
