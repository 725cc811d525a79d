#pragma once
// Folders page of the Customize dialog: the data folder and the temp folder.
// A picked folder is stored (and the temp folder applied) at once; a typed
// one is checked and applied by the dialog's OK.

#include "ui_Customize_Folders.h"

#include <QDialog>

class kyCustomizeFolders : public QDialog, public Ui_Customize_Folders
{
    Q_OBJECT
public:
    kyCustomizeFolders();

    // Makes the folder the temp folder of the run, with a new session-log
    // file in it.
    static void applyTempFolder(const QString& folder);

public slots:
    void onPressedData();
    void onPressedTemp();
};
