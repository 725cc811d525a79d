#pragma once
// The about box: the program's name and version.

#include "ui_Dialog_About.h"

#include <QDialog>

class kyDlgAbout : public QDialog, public Ui_Dialog_About
{
    Q_OBJECT
public:
    explicit kyDlgAbout(QWidget* parent = nullptr);

    // Shows the box modally through the prompt service with the main window
    // as parent; unattended it is not shown.
    static void run();
};
