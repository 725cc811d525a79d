#pragma once
// Test solvers page of the Customize dialog: the solver combinations that
// the solver comparison runs (the problem set's test configurations), the
// calculation mode of the comparison, and the button that runs it.

#include "ui_Customize_Test_Solvers_Mode.h"

#include <QDialog>

class kyCustomizeTestSolversMode : public QDialog, public Ui_Customize_Test_Solvers_Mode
{
    Q_OBJECT
public:
    kyCustomizeTestSolversMode();

    // Enables or disables the tests that do not apply to 3-D problems.
    void enableNon3DTests(bool on);
    // Builds the relative problem of every net that lacks its matrices;
    // false when there is no project or net set, or a build fails.
    bool prepareRelativeMatrices();

    // 1 gap calculation, 0 force calculation.
    int testMode = 1;

public slots:
    void onCheckPP_GI(int state);
    void onCheckDP_GI(int state);
    void onCheckRP_GI(int state);
    void onCheckDP_IPM(int state);
    void onCheckRP_IPM(int state);
    void onCheckPP_GPM(int state);
    void onCheckDP_GPM(int state);
    void onCheckRP_GPM(int state);
    void onCheckDP_LM(int state);
    void onToggledGap(bool on);
    void onToggledForce(bool on);
    void onPressedTest();

private:
    // Adds (checked) or removes the first entry equal to (type, method,
    // relative) in the problem set's list.
    void changeTest(int state, int problemType, int method, bool relative);
};
