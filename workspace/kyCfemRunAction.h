#pragma once
// The run of the external finite-element solver from the view toolbar: the
// calculation first when it is outdated, then the coupling's run with a busy
// window whose Stop ends the solver; failures go to a warning box and the
// session log.

class QWidget;

class kyCfemRunAction
{
public:
    // mainWindow receives onActionCalculate() when the calculation is
    // outdated and parents the progress window (none without it).
    static void run(QWidget* mainWindow);
};
