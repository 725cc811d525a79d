#pragma once
// Toolbars page of the Customize dialog: shows or hides the main toolbar and
// the view toolbar.

#include "ui_Customize_Toolbars.h"

#include <QDialog>

class kyCustomizeToolbars : public QDialog, public Ui_Customize_Toolbars
{
    Q_OBJECT
public:
    kyCustomizeToolbars();

public slots:
    void onSignalShowMain(int state);
    void onSignalShowCamera(int state);
};
