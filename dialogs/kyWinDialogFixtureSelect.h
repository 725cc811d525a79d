#pragma once
// The chooser of one library element of a kind ("Select fastening element"),
// for a hole of a given size: an element wider than the hole is refused.

#include "ui_Dialog_Select_Fastening.h"

#include <QDialog>

class QErrorMessage;
class kyFixtureLibrary;

class kyWinDialogFixtureSelect : public QDialog, public Ui_Dialog_Select_Fastening
{
    Q_OBJECT
public:
    // The hole size when the caller has none.
    static constexpr float noHoleSize = 3.4e38f;

    // Result codes of exec.
    enum Result { Closed = 0, Chosen = 1, NothingCurrent = -1 };

    kyWinDialogFixtureSelect(float holeSize, const kyFixtureLibrary* library, int kind, QWidget* parent = nullptr);
    ~kyWinDialogFixtureSelect() override;

    // The tree row last chosen with Select, per kind code, for this run.
    static int lastChosenRow(int kind);
    static void setLastChosenRow(int kind, int row);

    float holeSize;
    const kyFixtureLibrary* library;
    int kind;
    int selectedIndex = -1;
    QString selectedName;
    QErrorMessage* errorBox = nullptr;

public slots:
    void onPressedSelect();
};
