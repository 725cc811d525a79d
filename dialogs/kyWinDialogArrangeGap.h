#pragma once
// "Arrange by gap": the required gap and the algorithm (with the enable
// table of each level).

#include "kyArrangeDialogBase.h"

class QDoubleSpinBox;

class kyWinDialogArrangeGap : public kyArrangeDialogBase
{
    Q_OBJECT
public:
    explicit kyWinDialogArrangeGap(QWidget* parent = nullptr);
    ~kyWinDialogArrangeGap() override;

    QDoubleSpinBox* m_spinGap = nullptr;

public slots:
    void onOptLevelChanged(int level);

protected:
    int runEngine(kyNetScene& scene, float radius, const QString& folder) override;
    void reportCompletion(int code) override;
    bool keepOpenAfter(int code) const override;
};
