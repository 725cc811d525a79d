#pragma once
// Interpolation page of the Customize dialog: the quadrangle tolerances
// (which re-interpolate the initial gaps at once) and how the initial gap is
// interpolated from the stencil points.

#include "ui_Customize_Interpolation.h"

#include <QDialog>

class kyCustomizeInterpolation : public QDialog, public Ui_Customize_Interpolation
{
    Q_OBJECT
public:
    kyCustomizeInterpolation();

public slots:
    void onQuadToleranceXChanged(double value);
    void onQuadToleranceYChanged(double value);
    void onQuadToleranceZChanged(double value);
    void onSetDegree(int degree);
    void onSetSplineGridFactor(int factor);
    void onCheckNaturalSpline(int state);
    void onCheckExclBoundPoints(int state);
    void onToggledLin(bool on);
    void onToggledTrig(bool on);
    void onToggledSpline(bool on);

private:
    // Degree box on or off; the three spline controls on or off.
    void enableControls(bool degree, bool spline);
    void setTolerance(int axis, double value);
};
