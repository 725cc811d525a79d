#pragma once
// Colors page of the Customize dialog: the part colours and the font, grid,
// background and net colours, chosen with the colour chooser and applied at
// once. A cancelled chooser changes nothing.

#include "ui_Customize_Colors.h"

#include <QDialog>
#include <QList>

class QColorButton;
class QPixmap;

class kyCustomizeColors : public QDialog, public Ui_Customize_Colors
{
    Q_OBJECT
public:
    kyCustomizeColors();
    ~kyCustomizeColors() override;

    // The part colour buttons in part order.
    QList<QColorButton*> partButtons;

public slots:
    void onFontColorPressed();
    void onGridColorPressed();
    void onBGColorPressed();
    void onNetColorPressed();
    void onPressed();

private:
    // The chooser's colour, started at the current one; invalid when it was
    // cancelled.
    QColor chooseColor(const QColor& current);
    void setSwatch(QAbstractButton* button, const QColor& colour);

    QPixmap* m_swatch;
};
