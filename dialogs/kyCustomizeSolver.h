#pragma once
// Solver page of the Customize dialog: the problem formulation, the solver
// method, the thread count and the 3-D options, written into the open scene
// at every change.

#include "calculation/kySolverChoice.h"
#include "ui_Customize_Solver.h"

#include <QDialog>

class kyCustomizeSolver : public QDialog, public Ui_Customize_Solver
{
    Q_OBJECT
public:
    kyCustomizeSolver();

    // False for primal with the interior-point or Lemke's method and for
    // relative with Lemke's method; reads only the buttons.
    bool isValidCombination() const;
    // The formulation chosen when the page was made, primal or dual, chosen
    // again on the page and in the scene, the relative problem off: what a
    // stopped build of the relative problem leaves (the relative problem,
    // when it was chosen already, is not built for these settings).
    void restoreFormulation();
    // The same in the scene only, the buttons as they are: what a declined
    // build of the relative problem leaves, whose button stays checked so
    // that the next OK asks again.
    void restoreSceneFormulation();
    // Its words: "primal" or "dual".
    QString formulationAtStart() const;
    // Whether the relative problem was chosen when the page was made.
    bool relativeAtStart() const { return m_relativeAtStart; }

public slots:
    void onToggledPrimal(bool on);
    void onToggledDual(bool on);
    void onToggledASM(bool on);
    void onToggledIPM(bool on);
    void onToggledGPM(bool on);
    void onToggledLM(bool on);
    void onCheckRefineLast(int state);
    void onCheckRelative(bool on);
    void onCheck3D(bool on);
    void onSetNumThreads(int count);
    void onCheckFastFix(int state);
    void onCheckDrillFix(int state);
    void onCheckFriction(int state);
    void onTangGapChanged(double value);

private:
    kyProblemType m_typeAtStart = kyPRIMAL;
    bool m_relativeAtStart = false;
};
