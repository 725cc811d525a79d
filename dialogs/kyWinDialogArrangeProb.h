#pragma once
// "Arrange fasteners by probability": the required gap and probability,
// one group of fasteners or two alternating ones, Arrange (the main part and
// the cloud folder asked for, then the steps with a progress dialog whose
// Abort ends the run), the fastener count and the probability reached.

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class kyWinDialogArrangeProb : public QDialog
{
    Q_OBJECT
public:
    explicit kyWinDialogArrangeProb(QWidget* parent = nullptr);

    // Runs the arrangement over the folder's cloud for the main part, with
    // one group of fasteners or two alternating ones; false without a scene.
    bool arrange(const QString& cloudFolder, int mainPart, bool twoGroups);

    QDoubleSpinBox* m_gapLimit = nullptr;
    QDoubleSpinBox* m_probLimit = nullptr;
    QCheckBox* m_chkTwoGroups = nullptr;
    QPushButton* m_buttonArrange = nullptr;
    QPushButton* m_buttonStop = nullptr;
    QPushButton* m_buttonClose = nullptr;
    QLineEdit* m_iterNumber = nullptr;
    QLineEdit* m_prob = nullptr;
    QProgressBar* m_progressBar = nullptr;

public slots:
    void onPressedStop();
    void onPressedArrange();
    void onChangeTwoGroups(int state);

private:
    bool m_ready = false;
    bool m_running = false;
    bool m_twoGroups = false;
};
