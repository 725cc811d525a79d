#pragma once
// The rigid-motion dialog ("Rigid Motion"): removes the shift and rotation of
// a buttstrap part from the displayed displacements, or restores them. The
// settings live in the open project's problem set and change at once.

#include "ui_Form_Print_Preview.h"

#include <QDialog>

class kyRigidMotion : public QDialog, public Ui_Form_Print_Preview
{
    Q_OBJECT
public:
    explicit kyRigidMotion(QWidget* parent = nullptr);

    // Runs the dialog modally through the prompt service with the main window
    // as parent; unattended it is not shown and nothing changes.
    static int run();

public slots:
    void onRemoveShift(int state);
    void onRemoveRotation(int state);
    void onRemoveRotationZ(int state);
    void onHoleIndexChanged(int index);
    void onApply();
    void onRestore();
    void onToggledAutoRotate(bool on);
    void onToggledHoleRotate(bool on);
};
