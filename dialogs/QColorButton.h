#pragma once
// A push button that carries an index, by which its owner tells which of its
// buttons sent a signal (a colour swatch in a table row).

#include <QPushButton>

class QColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QColorButton(QWidget* parent = nullptr)
        : QPushButton(parent)
    {
    }

    int index = -1;
};
