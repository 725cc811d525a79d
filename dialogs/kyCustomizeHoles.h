#pragma once
// Holes page of the Customize dialog: the glyph sizes of holes and fixtures,
// and the move of the selected holes along their normals on one part.

#include "ui_Customize_Holes.h"

#include <QDialog>

class kyCustomizeHoles : public QDialog, public Ui_Customize_Holes
{
    Q_OBJECT
public:
    kyCustomizeHoles();

    float shift = 0.0f;

public slots:
    void onChangedScale(double value);
    void onChangedFastScale(double value);
    void onChangedMovement(double value);
    void onChangedPartId();
    void onMoveHoles();
};
