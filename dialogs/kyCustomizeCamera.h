#pragma once
// Camera page of the Customize dialog: the mouse-wheel zoom factor and its
// direction, stored in the user's settings and applied to the view at once.

#include "ui_Customize_Cam_PXT.h"

#include <QDialog>

class kyCustomizeCamera : public QDialog, public Ui_Customize_Cam_PXT
{
    Q_OBJECT
public:
    kyCustomizeCamera();

public slots:
    void onSliderValue(int value);
    void onButton1Pressed();
    void onCheckCamReverseZoom(int state);
};
