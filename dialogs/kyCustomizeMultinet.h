#pragma once
// Multinets page of the Customize dialog: the order in which the further
// calculation nets are tried, which of them are active, and whether every
// net is computed.

#include "ui_Customize_Multinet.h"

#include <QDialog>

class kyCustomizeMultinet : public QDialog, public Ui_Customize_Multinet
{
    Q_OBJECT
public:
    kyCustomizeMultinet();

    // The net set's order becomes the order of the rows.
    void writeNetOrder();

    int currentRow = -1;
    int currentColumn = 0;

public slots:
    void onPressedButtonUp();
    void onPressedButtonDown();
    void onToggledSelective(bool on);
    void onToggledPrecise(bool on);
    void onTableClicked(int row, int column);
    void onTableChanged(int row, int column);

private:
    void swapRows(int a, int b);
};
