#pragma once
// The hole shift generator dialog: uniform, normal or constant shifts scaled
// by a diameter; Apply gives every hole a new shift and closes the dialog.

#include <QDialog>

class QDialogButtonBox;
class QDoubleSpinBox;
class QRadioButton;

class kyWinDialogGenerateHoleShift : public QDialog
{
    Q_OBJECT
public:
    explicit kyWinDialogGenerateHoleShift(QWidget* parent = nullptr);

    // The seed of the last Apply.
    int lastSeed() const { return m_seed; }

public slots:
    void onButtonAccepted();
    void onButtonRejected();

private:
    QRadioButton* m_radioRandom = nullptr;
    QRadioButton* m_radioNormal = nullptr;
    QRadioButton* m_radioConst = nullptr;
    QDoubleSpinBox* m_spinDeviation = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    int m_seed = -1;
};
