#pragma once
// "Arrange by number": the number of new fasteners, the algorithm (with the
// enable table of each level), the objective (maximum gap, percentage of
// points above a gap, or the delta of the forces field for the geodesic
// positionings). A number larger than the free positions is refused with
// their count, the dialog staying open.

#include "kyArrangeDialogBase.h"

class QDoubleSpinBox;
class QRadioButton;

class kyWinDialogArrangeNumber : public kyArrangeDialogBase
{
    Q_OBJECT
public:
    explicit kyWinDialogArrangeNumber(QWidget* parent = nullptr);
    ~kyWinDialogArrangeNumber() override;

    QSpinBox* m_spinNumFasteners = nullptr;
    QRadioButton* m_radioButtonGap = nullptr;
    QRadioButton* m_radioButtonPersent = nullptr;
    QRadioButton* m_radioButtonDeltaForces = nullptr;
    QDoubleSpinBox* m_spinMaxGap = nullptr;
    QLabel* m_labelMaxGapUnit = nullptr;
    QDoubleSpinBox* m_spinDeltaForces = nullptr;

public slots:
    void onOptLevelChanged(int level);
    void onChangeRadioGap(bool checked);
    void onChangeRadioPersent(bool checked);
    void onChangeDelta(bool checked);

protected:
    int runEngine(kyNetScene& scene, float radius, const QString& folder) override;
    void reportCompletion(int code) override;
    bool keepOpenAfter(int code) const override;

private:
    void setObjectiveWidgets(bool gapAndPercent, bool delta);

    bool m_minimizeMaxGap = false;
    bool m_minimizePercent = false;
    bool m_delta = false;
};
