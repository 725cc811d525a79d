#pragma once
// The random force generator dialog: number of tests, critical gap,
// distribution and deviation, and whether every run is verified over a cloud
// of initial gaps; Apply runs the test on the open project and shows its
// result, the dialog staying open. A progress window's Stop ends a test
// after the run in hand.

#include <QDialog>

#include <functional>

class QCheckBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

class kyWinDialogTestFastenersForce : public QDialog
{
    Q_OBJECT
public:
    explicit kyWinDialogTestFastenersForce(QWidget* parent = nullptr);

    float deviation() const { return m_deviation; }
    bool uniform() const { return m_uniform; }
    int numTests() const { return m_numTests; }
    int numFailed() const { return m_numFailed; }
    float criticalGap() const { return m_criticalGap; }

    // The questions of the verification that the main window asks (the gap
    // folder, empty when cancelled; the part left out, -1 for none). Unset,
    // the folder is asked directly and no part is left out.
    std::function<QString()> chooseGapFolder;
    std::function<int()> chooseExcludedPart;

public slots:
    void onButtonAccepted();
    void onButtonRejected();
    void onChangedNumTestForces(int value);
    void onChangeForceDeviation(double value);
    void onToggledRandom(bool on);
    void onToggledNormal(bool on);
    void onChangedCriticalGap(double value);

private:
    QSpinBox* m_spinNumTestsForces = nullptr;
    QDoubleSpinBox* m_spinResultGapMax = nullptr;
    QRadioButton* m_radioRandom = nullptr;
    QRadioButton* m_radioNormal = nullptr;
    QDoubleSpinBox* m_spinDeviation = nullptr;
    QCheckBox* m_chkUseGapCloud = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;

    float m_deviation = 25.0f;
    bool m_uniform = false;
    int m_numTests = 1;
    int m_numFailed = 0;
    float m_criticalGap = 0.2f;
};
