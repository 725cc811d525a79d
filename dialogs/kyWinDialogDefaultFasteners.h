#pragma once
// The default fastener of every diameter group ("Default fasteners"): one row
// per group; a double click on the fastener cell chooses a library fastener
// for the group, Finish gives every hole its group's fastener name.

#include "ui_Dialog_Default_Fasteners.h"

#include <QDialog>

class kyNetScene;

class kyWinDialogDefaultFasteners : public QDialog, public Ui_Dialog_Default_Fasteners
{
    Q_OBJECT
public:
    explicit kyWinDialogDefaultFasteners(QWidget* parent = nullptr);

    // Runs the dialog modally through the prompt service (unattended: not
    // shown, answered 0, nothing changed) with the main window as parent;
    // always 0.
    static int run();
    // Makes run() the dialog that a scene opens when holes lack a default
    // fastener (a ".slv" install).
    static void installAsSceneRunner();

    // Refills the table from the open scene's diameter groups.
    void fillTable();

    int clickedRow = -1;

public slots:
    void onCellDoubleClicked(int row, int col);
    void onCellClicked(int row, int col);
    void onFinish();
};
