#pragma once
// Light page of the Customize dialog: the direction of the scene light,
// previewed at once; the dialog's OK stores it and Cancel takes it back.

#include "ui_Customize_Light.h"

#include <QDialog>

class kyCustomizeLight : public QDialog, public Ui_Customize_Light
{
    Q_OBJECT
public:
    kyCustomizeLight();

    // Places light 0 of the view at the angle (degrees) about the z axis:
    // a directional light from (5 cos a, 5 sin a, 3); repaints.
    static void setLightAngle(float degrees);

    // The stored angle read when the page was built.
    float storedAngle = 0.0f;

public slots:
    void onSliderMoved(int value);
};
