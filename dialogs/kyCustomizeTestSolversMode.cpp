/*
 * Lets the user choose the solver combinations of the comparison and start it. The ticks mirror
 * the problem set's list of test configurations: the constructor ticks the boxes from the list,
 * and a box's slot adds or removes its entry through changeTest. The constructor has to set the
 * ticks before it connects the signals, since a tick made later would append its entry a second
 * time. Pressing the button first builds missing relative matrices if a relative test is ticked,
 * then runs the tests for the current net as a trial.
 */
#include "kyCustomizeTestSolversMode.h"

#include "kyDialogSupport.h"

#include "assembly/kyNetScene.h"
#include "assembly/kyTrialResults.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "solver/kyQuadraticProblem.h"

kyCustomizeTestSolversMode::kyCustomizeTestSolversMode()
{
    setupUi(this);
    testMode = 1;
    m_gapTest->setChecked(true);
    const kyNetScene* scene = dialogScene();
    if (scene) {
        for (QCheckBox* box : {m_chkPP_GI, m_chkRP_GI, m_chkPP_GPM, m_chkDP_GPM, m_chkRP_GPM})
            box->setEnabled(true);
        enableNon3DTests(!scene->solveSettings.solve3d);
    }
    if (scene && scene->problemSet) {
        // The box of each configured test; primal interior point and the
        // primal or relative Lemke tests have none.
        QCheckBox* primal[4] = {m_chkPP_GI, nullptr, m_chkPP_GPM, nullptr};
        QCheckBox* dual[4] = {m_chkDP_GI, m_chkDP_IPM, m_chkDP_GPM, m_chkDP_LM};
        QCheckBox* relative[4] = {m_chkRP_GI, m_chkRP_IPM, m_chkRP_GPM, nullptr};
        for (const kyProblemSet::TestConfiguration& c : scene->problemSet->testConfigurations()) {
            if (c.method < 0 || c.method > 3)
                continue;
            // The method number is the index into the arrays, hence the range check above. Type 0,
            // method 2 with the relative flag ticks m_chkRP_GPM; for type 1 the flag is not looked
            // at. A configuration without a box stays in the list, though no tick shows it.
            QCheckBox* box = c.problemType == 0 ? (c.relative ? relative : primal)[c.method]
                             : c.problemType == 1 ? dual[c.method]
                                                  : nullptr;
            if (box)
                box->setChecked(true);
        }
    }
    connect(m_chkPP_GI, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckPP_GI);
    connect(m_chkDP_GI, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckDP_GI);
    connect(m_chkRP_GI, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckRP_GI);
    connect(m_chkDP_IPM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckDP_IPM);
    connect(m_chkRP_IPM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckRP_IPM);
    connect(m_chkPP_GPM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckPP_GPM);
    connect(m_chkDP_GPM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckDP_GPM);
    connect(m_chkRP_GPM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckRP_GPM);
    connect(m_chkDP_LM, &QCheckBox::stateChanged, this, &kyCustomizeTestSolversMode::onCheckDP_LM);
    connect(m_gapTest, &QRadioButton::toggled, this, &kyCustomizeTestSolversMode::onToggledGap);
    connect(m_forceTest, &QRadioButton::toggled, this, &kyCustomizeTestSolversMode::onToggledForce);
    connect(m_testButton, &QPushButton::pressed, this, &kyCustomizeTestSolversMode::onPressedTest);
}

// Changes only whether the boxes can be clicked: a ticked box stays ticked and its test stays in
// the list.
void kyCustomizeTestSolversMode::enableNon3DTests(bool on)
{
    m_chkDP_GI->setEnabled(on);
    m_chkRP_IPM->setEnabled(on);
    m_chkDP_IPM->setEnabled(on);
    m_chkDP_LM->setEnabled(on);
}

void kyCustomizeTestSolversMode::changeTest(int state, int problemType, int method, bool relative)
{
    kyNetScene* scene = dialogScene();
    if (!scene || !scene->problemSet)
        return;
    // A copy is edited; the problem set sees the change through setTestConfigurations at the end.
    QVector<kyProblemSet::TestConfiguration> list = scene->problemSet->testConfigurations();
    if (state == Qt::Checked) {
        kyProblemSet::TestConfiguration c;
        c.problemType = problemType;
        c.method = method;
        c.relative = relative;
        list.append(c);
    } else {
        // The loop stops after one removal, so of two equal entries one remains, and the reference
        // into the list is not used after the removal.
        for (int i = 0; i < list.size(); ++i) {
            const kyProblemSet::TestConfiguration& c = list.at(i);
            if (c.problemType == problemType && c.method == method && c.relative == relative) {
                list.remove(i);
                break;
            }
        }
    }
    // The list is read by the solver comparison only, never by a
    // calculation: the results stay as current as they were.
    scene->problemSet->setTestConfigurations(list);
}

// The numbers must agree with the arrays in the constructor: type 0 is primal, or relative with
// the flag, and 1 is dual; methods 0 to 3 are GI, IPM, GPM and LM. With a wrong number a box would
// show one test and add or remove another.
void kyCustomizeTestSolversMode::onCheckPP_GI(int state) { changeTest(state, 0, 0, false); }
void kyCustomizeTestSolversMode::onCheckDP_GI(int state) { changeTest(state, 1, 0, false); }
void kyCustomizeTestSolversMode::onCheckRP_GI(int state) { changeTest(state, 0, 0, true); }
void kyCustomizeTestSolversMode::onCheckDP_IPM(int state) { changeTest(state, 1, 1, false); }
void kyCustomizeTestSolversMode::onCheckRP_IPM(int state) { changeTest(state, 0, 1, true); }
void kyCustomizeTestSolversMode::onCheckPP_GPM(int state) { changeTest(state, 0, 2, false); }
void kyCustomizeTestSolversMode::onCheckDP_GPM(int state) { changeTest(state, 1, 2, false); }
void kyCustomizeTestSolversMode::onCheckRP_GPM(int state) { changeTest(state, 0, 2, true); }
void kyCustomizeTestSolversMode::onCheckDP_LM(int state) { changeTest(state, 1, 3, false); }

// The argument is ignored, so unchecking writes 1 as well. In an exclusive group that does no
// harm: going from gap to force, this slot writes 1 first and onToggledForce then writes 0.
void kyCustomizeTestSolversMode::onToggledGap(bool)
{
    testMode = 1;
}

void kyCustomizeTestSolversMode::onToggledForce(bool)
{
    testMode = 0;
}

bool kyCustomizeTestSolversMode::prepareRelativeMatrices()
{
    kyNetScene* scene = dialogScene();
    if (!scene || !scene->netSet || !scene->problemSet)
        return false;
    // The bound is inclusive: with a netCount() of 2 the indices 0, 1 and 2 are visited.
    for (int net = 0; net <= scene->netSet->netCount(); ++net) {
        const kyQuadraticProblem* R = scene->problemSet->findProblem(net, 0, scene->solveSettings.solve3d, 1);
        // A net for which no relative problem is found is skipped and does not count as a failure.
        // One that has blocks is built already, so a repeated call does not build it again.
        if (!R || !R->blocks.empty())
            continue;
        sessionLog.writeLine(QStringLiteral("Start creating relative matrices"));
        if (!scene->problemSet->createRelativeProblem(net, scene->solveSettings.solve3d))
            return false;
        sessionLog.writeLine(QStringLiteral("Finish creating relative matrices"));
    }
    return true;
}

void kyCustomizeTestSolversMode::onPressedTest()
{
    kyNetScene* scene = dialogScene();
    if (!scene || !scene->problemSet || !scene->netSet)
        return;
    if (m_chkRP_GI->isChecked() || m_chkRP_IPM->isChecked() || m_chkRP_GPM->isChecked()) {
        // Unticking the boxes runs their slots, which take the relative tests out of the list.
        // This press runs no test; the next one can run those that remain.
        if (!prepareRelativeMatrices()) {
            m_chkRP_GI->setChecked(false);
            m_chkRP_IPM->setChecked(false);
            m_chkRP_GPM->setChecked(false);
            return;
        }
    }
    // Without a current net the tests run for index 0.
    const kyCalcNet* net = scene->netSet->currentNet();
    const int netIndex = net ? net->index() : 0;
    const bool gapCalculation = testMode == 1;
    // The solves leave a trial's results in the nodes and the problems: the
    // calculation's results are put back when the stage holds its own
    // fixtures again (else the window calculates them anew), so that the
    // window shows the calculation of the fixtures installed, as before the
    // run.
    mainServices().runTrials([scene, netIndex, gapCalculation] {
        const kyTrialResults kept(*scene);
        scene->problemSet->runSolverTests(netIndex, gapCalculation);
        kept.restore(*scene);
    });
}
