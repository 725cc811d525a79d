#pragma once
// The fastening library dialog ("Fastening library"): one tab per kind
// (fasteners, rivets, drills) with the prototypes of the open project's
// library; New, Delete, Up and Down act on the current tab's kind, Apply puts
// the library's values into the installed fasteners of every stage, Close
// takes back the value changes made since the last Apply.

#include "ui_Dialog_Library.h"

#include <QDialog>

class kyLibraryTable;

class kyWinDialogLibrary : public QDialog, public Ui_Dialog_Library
{
    Q_OBJECT
public:
    explicit kyWinDialogLibrary(QWidget* parent = nullptr);
    ~kyWinDialogLibrary() override;

    // Runs the dialog modally through the prompt service with the main window
    // as parent; unattended it is not shown.
    static int run();
    // The dialog while one exists (the tables enable its Up and Down buttons).
    static kyWinDialogLibrary* current();

    // The kind code of a tab: 0 fastener (1), 1 rivet (0), 2 drill (4).
    static int kindOfTab(int tab);
    kyLibraryTable* tableOfKind(int kind) const;

    kyLibraryTable* rivetTable;
    kyLibraryTable* fastenerTable;
    kyLibraryTable* drillTable;

public slots:
    void onPressedNew();
    void onPressedDel();
    void onPressedUp();
    void onPressedDown();
    void updateColorsAndOtherParams();
    void rejectModifications();

private:
    void move(int step);
    // The position in the library of the current prototype of the open
    // tab's kind (stored in *kind), -1 without a scene or a current one.
    int currentPosition(int* kind) const;
};
