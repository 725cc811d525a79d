#pragma once
// Scale page of the Customize dialog (also opened on its own): the sizes of
// balls, nodes, grid, axis gizmo, vectors and selection boxes, and the
// legend's range mode, fonts and digits, applied to the view at once.

#include "ui_Customize_Balls.h"

#include <QDialog>

class kyCustomizeBalls : public QDialog, public Ui_Customize_Balls
{
    Q_OBJECT
public:
    explicit kyCustomizeBalls(QWidget* parent = nullptr);

    // Runs the page on its own, modally through the prompt service, with
    // the main window as parent; repaints the window afterwards.
    static int run();

    float ballScale = 0.6f;

public slots:
    void onNetNodescaleChanged(double value);
    void onVectorWidthChanged(double value);
    void onBallScale(double value);
    void onGridScale(double value);
    void onAxisScale(double value);
    void onStgScale(double value);
    void onPercentScaleVis(int state);
    void onFontSizeChanged(int size);
    void onMainFontSizeChanged(int size);
    void onDigitNumberChanged(int digits);
    void onBoxScale(double value);
    void onLogScaleVis(int state);
};
