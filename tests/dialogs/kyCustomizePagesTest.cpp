// The pages of the Customize dialog, each on its own: what they show when
// built and what every change of a control writes (scene, view, window,
// settings store), driven as a user does on the offscreen platform.

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"

#include "assembly/kyFastenerTerm.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "dialogs/QColorButton.h"
#include "dialogs/kyCustomizeBalls.h"
#include "dialogs/kyCustomizeCamera.h"
#include "dialogs/kyCustomizeColors.h"
#include "dialogs/kyCustomizeFolders.h"
#include "dialogs/kyCustomizeHoles.h"
#include "dialogs/kyCustomizeInterpolation.h"
#include "dialogs/kyCustomizeLight.h"
#include "dialogs/kyCustomizeMultinet.h"
#include "dialogs/kyCustomizeSolver.h"
#include "dialogs/kyCustomizeTestSolversMode.h"
#include "dialogs/kyCustomizeToolbars.h"
#include "view3d/kyGlAxisGizmo.h"
#include "view3d/kyGlGeoLine.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlWidget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>

using namespace kytest;

namespace {


// The members' order matters: current is declared last, so it is built after the scene and the
// view it points to, and destroyed before them. A member that current depends on has to stay above
// it.
struct PageScene {
    std::unique_ptr<kyNetScene> scene = makeDialogScene();
    kyGlWidget view;
    CurrentScene current{scene.get(), &view};
    // Starts with both signs of outdated results cleared, so that whatever a test finds set
    // afterwards comes from the page or from the test's own steps.
    PageScene()
    {
        scene->calcOutdated = false;
        headlessServices().setCalcState(0);
    }
    // True when the scene's flag and the indicator are both set. A false result therefore means
    // that at least one of them is clear, not necessarily both; tests that must tell the two apart
    // also read the flag or calcState() separately.
    bool outdated() const { return scene->calcOutdated && headlessServices().calcState() == 1; }
    void resetOutdated()
    {
        scene->calcOutdated = false;
        headlessServices().setCalcState(0);
    }
};

} // namespace

// ---- Solver page ----

TEST(SolverPage, ShowsTheSceneAndTheThreeDControlsOnlyWithThreeDData)
{
    // Both passes store the same 3D options in the scene, friction and tangential fixing both
    // true. With has3D false the boxes must still come up unchecked, so the difference can come
    // from the page alone.
    for (bool has3D : {false, true}) {
        SCOPED_TRACE(has3D);
        PageScene s;
        s.scene->solveSettings.problemType = kyDUAL;
        s.scene->solveSettings.solverMethod = kyGPM;
        s.scene->solveSettings.refineLast = true;
        s.scene->solveSettings.friction = true;
        s.scene->solveSettings.fixTangentialInFasteners = true;
        s.scene->solveSettings.tangentialGapLimit = 0.5;
        // This name in the list is all the test provides as 3D data. It has to be there before the
        // page is built, since the page is checked straight after its construction.
        if (has3D)
            s.scene->project.rigidityMatrix3dFiles = QStringList{"k3d.bin"};
        kyCustomizeSolver page;
        EXPECT_TRUE(page.m_radioDual->isChecked());
        EXPECT_TRUE(page.m_radio_GPM->isChecked());
        EXPECT_TRUE(page.m_chkRefine->isChecked());
        EXPECT_EQ(page.m_chk3D->isEnabled(), has3D);
        EXPECT_EQ(page.m_chkFriction->isChecked(), has3D);
        EXPECT_EQ(page.m_chkFastFix->isChecked(), has3D);
        EXPECT_EQ(page.m_tangLimit->isEnabled(), has3D);
        // The limit is shown in both passes, even when its field is disabled.
        EXPECT_DOUBLE_EQ(page.m_tangLimit->value(), 0.5);
        // Filling the controls while the page is built must not count as a user's change, though
        // setting a Qt control from code can emit the same signals as a click.
        EXPECT_FALSE(s.outdated());
    }
}

TEST(SolverPage, ClicksTable)
{
    // Buttons clicked in order, from primal with the active-set method, and
    // the scene's settings afterwards, with whether the results calculated
    // before are out of date (set back, they are current again).
    struct Case {
        const char* label;
        // Pointers to members, because the table is built before there is a page. Each case makes
        // its own page, and page.*button then picks that page's button.
        QList<QRadioButton* Ui_Customize_Solver::*> clicks;
        int formulation;
        // The relative formulation is not a third problemType: it is kyPRIMAL with relativeProblem
        // true. Clicking dual after relative must therefore change both fields, from kyPRIMAL and
        // true to kyDUAL and false.
        bool relative;
        int method;
        // The expected answer of isValidCombination(). A refused pair is still written to the
        // scene: clicking interior point on the primal problem stores kyIPM and outdates the
        // results, while the page reports the combination as invalid.
        bool valid;
        // The settings differ from those the results were calculated with
        // (else, set back, the results are current again).
        bool changed = true;
    };
    using U = Ui_Customize_Solver;
    // Cases with two clicks may pass through a refused pair. "dual with Lemke" clicks Lemke while
    // the problem is still primal, which is invalid, and becomes valid with the second click; the
    // checks look at the end state only.
    const Case cases[] = {
        {"dual", {&U::m_radioDual}, kyDUAL, false, kyASM, true},
        {"dual then relative", {&U::m_radioDual, &U::m_radioRelative}, kyPRIMAL, true, kyASM, true},
        {"relative then dual", {&U::m_radioRelative, &U::m_radioDual}, kyDUAL, false, kyASM, true},
        {"relative then primal", {&U::m_radioRelative, &U::m_radioPrimal}, kyPRIMAL, false, kyASM, true, false},
        {"primal with interior point is refused", {&U::m_radio_IPM}, kyPRIMAL, false, kyIPM, false},
        {"primal with Lemke is refused", {&U::m_radio_LM}, kyPRIMAL, false, kyLM, false},
        {"relative with Lemke is refused", {&U::m_radioRelative, &U::m_radio_LM}, kyPRIMAL, true, kyLM, false},
        {"relative with interior point", {&U::m_radioRelative, &U::m_radio_IPM}, kyPRIMAL, true, kyIPM, true},
        {"dual with Lemke", {&U::m_radio_LM, &U::m_radioDual}, kyDUAL, false, kyLM, true},
        {"gradient projection back to active set", {&U::m_radio_GPM, &U::m_radio_ASM}, kyPRIMAL, false, kyASM, true,
         false},
    };
    // Scene and page are new in each case, so no click carries over to the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PageScene s;
        kyCustomizeSolver page;
        page.show();
        for (auto button : c.clicks)
            clickButton(page.*button);
        EXPECT_EQ(s.scene->solveSettings.problemType, c.formulation);
        EXPECT_EQ(s.scene->solveSettings.relativeProblem, c.relative);
        EXPECT_EQ(s.scene->solveSettings.solverMethod, c.method);
        EXPECT_EQ(page.isValidCombination(), c.valid);
        EXPECT_EQ(s.outdated(), c.changed);
        // When changed is false, outdated() would also be false with the flag cleared and the
        // indicator still at 1. Reading the indicator by itself rules that out.
        EXPECT_EQ(headlessServices().calcState(), c.changed ? 1 : 0) << "the indicator";
    }
}

TEST(SolverPage, OptionBoxesWriteTheSceneAndTheProblemSet)
{
    PageScene s;
    // Set before the page is built: without a 3D matrix the 3D box is disabled, and a disabled
    // button ignores clicks.
    s.scene->project.rigidityMatrix3dFiles = QStringList{"k3d.bin"};
    s.scene->problemSet = new kyProblemSet(s.scene.get());
    // Each box is clicked once, so the expected value is the opposite of the one the scene starts
    // with. This one is set here; the others rely on the scene from makeDialogScene(), where
    // fixing in fasteners starts true and refineLast false.
    s.scene->solveSettings.fixTangentialInDrills = false;
    kyCustomizeSolver page;
    page.show();
    clickButton(page.m_chk3D);
    EXPECT_TRUE(s.scene->solveSettings.solve3d);
    EXPECT_TRUE(s.outdated());
    // Separates the 3D box from the rest: its click alone has to outdate the results. The check at
    // the end covers the four later changes together, so it does not show which of them set the
    // flag.
    s.resetOutdated();
    clickButton(page.m_chkDrillFix);
    EXPECT_TRUE(s.scene->solveSettings.fixTangentialInDrills);
    clickButton(page.m_chkFastFix);
    EXPECT_FALSE(s.scene->solveSettings.fixTangentialInFasteners);
    page.m_tangLimit->setValue(0.75);
    EXPECT_DOUBLE_EQ(s.scene->solveSettings.tangentialGapLimit, 0.75);
    clickButton(page.m_chkRefine);
    EXPECT_TRUE(s.scene->solveSettings.refineLast);
    EXPECT_TRUE(s.outdated());
}

TEST(SolverPage, ThreadCountChangesWithoutAProject)
{
    // With no current scene, the thread count has to come from the main services, and a change has
    // to reach both them and OpenMP.
    CurrentScene none(nullptr);
    kyCustomizeSolver page;
    EXPECT_EQ(page.m_numThreads->value(), mainServices().threadCount());
    page.m_numThreads->setValue(3);
    EXPECT_EQ(mainServices().threadCount(), 3);
    EXPECT_EQ(omp_get_max_threads(), 3);
    // The OpenMP setting outlives the page, so the test ends with one thread and later code in the
    // same process starts from there.
    page.m_numThreads->setValue(1);
    EXPECT_EQ(omp_get_max_threads(), 1);
}

// ---- Test solvers page ----

TEST(TestSolversPage, BoxesFollowAndChangeTheConfigurationList)
{
    PageScene s;
    s.scene->problemSet = new kyProblemSet(s.scene.get());
    const auto config = [](int type, int method, bool relative) {
        kyProblemSet::TestConfiguration c;
        c.problemType = type;
        c.method = method;
        c.relative = relative;
        return c;
    };
    // Writes each configuration as its type digit, its method digit and an "r" if relative, in
    // list order: config(0, 2, true) becomes "02r" and config(1, 3, false) becomes "13".
    const auto list = [&]() {
        QStringList out;
        for (const auto& c : s.scene->problemSet->testConfigurations())
            out.append(QStringLiteral("%1%2%3").arg(c.problemType).arg(c.method).arg(c.relative ? "r" : ""));
        return out;
    };
    // Primal Lemke has no box.
    s.scene->problemSet->setTestConfigurations({config(0, 0, false), config(1, 3, false), config(0, 3, false),
                                                config(0, 2, true)});
    kyCustomizeTestSolversMode page;
    page.show();
    EXPECT_TRUE(page.m_chkPP_GI->isChecked());
    EXPECT_TRUE(page.m_chkDP_LM->isChecked());
    EXPECT_TRUE(page.m_chkRP_GPM->isChecked());
    EXPECT_FALSE(page.m_chkRP_GI->isChecked());
    EXPECT_TRUE(page.m_chkDP_LM->isEnabled());
    EXPECT_FALSE(s.outdated());

    // A calculation reads none of the ticks: the results stay as current,
    // or as outdated, as they were, and the indicator with them.
    clickButton(page.m_chkDP_LM);
    // Unticking removes just the configuration of that box. "03", which has no box, must survive,
    // so the page cannot simply rebuild the list from its ticks.
    EXPECT_EQ(list(), (QStringList{"00", "03", "02r"}));
    EXPECT_FALSE(s.scene->calcOutdated);
    EXPECT_EQ(headlessServices().calcState(), 0);
    // The setter is used instead of the field because outdated() also needs the indicator at 1,
    // and the clicks before this have just been shown to leave it at 0.
    s.scene->setCalcOutdated(true);
    clickButton(page.m_chkDP_LM);
    clickButton(page.m_chkRP_IPM);
    // A ticked configuration goes to the end of the list: "13" stood second at first and, after
    // being removed and ticked again, follows "02r". "01r" is then added behind it.
    EXPECT_EQ(list(), (QStringList{"00", "03", "02r", "13", "01r"}));
    EXPECT_TRUE(s.outdated());
    s.resetOutdated();
    clickButton(page.m_forceTest);
    EXPECT_EQ(page.testMode, 0);
    clickButton(page.m_gapTest);
    EXPECT_EQ(page.testMode, 1);

    // A second page is built because the setting is changed in the scene directly, and the test
    // expects a page to take it up when it is constructed. In 3D the dual and interior-point tests
    // are disabled, while relative gradient projection stays available.
    s.scene->solveSettings.solve3d = true;
    kyCustomizeTestSolversMode threeD;
    for (QCheckBox* box : {threeD.m_chkDP_GI, threeD.m_chkDP_IPM, threeD.m_chkRP_IPM, threeD.m_chkDP_LM})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_TRUE(threeD.m_chkRP_GPM->isEnabled());
}

TEST(TestSolversPage, WithoutAProjectTheTestsStayDisabled)
{
    CurrentScene none(nullptr);
    kyCustomizeTestSolversMode page;
    EXPECT_FALSE(page.m_chkPP_GI->isEnabled());
    // The choice between the force and the gap test has a preset even when there is nothing to
    // test.
    EXPECT_TRUE(page.m_gapTest->isChecked());
}

// ---- Multinets page ----

TEST(MultinetsPage, OrderActivityAndComputationMode)
{
    auto scene = openGeneratedProject("multinets", {"--nets=4"});
    ASSERT_TRUE(scene);
    // The rows, indices and orders below are written out for exactly three nets, so any other
    // number ends the test here instead of reading past the table.
    ASSERT_EQ(scene->netSet->netCount(), 3);
    CurrentScene current(scene.get());
    scene->solveSettings.computeAllNets = 0;
    // This index belongs to the net and starts at 1: index 2 is the net named Multinet_2, as the
    // first row check shows. The entries of order() count from 0 instead.
    scene->netSet->netByIndex(2)->active = true;
    // Lists the rows from top to bottom, with a "*" after the name of each ticked net, so that one
    // comparison covers both order and activity.
    const auto rows = [](const kyCustomizeMultinet& page) {
        QStringList out;
        for (int r = 0; r < page.m_tableWidget->rowCount(); ++r)
            out.append(page.m_tableWidget->item(r, 0)->text()
                       + (page.m_tableWidget->item(r, 0)->checkState() == Qt::Checked ? "*" : ""));
        return out;
    };
    {
        kyCustomizeMultinet page;
        page.show();
        EXPECT_EQ(rows(page), (QStringList{"Multinet_1", "Multinet_2*", "Multinet_3"}));
        EXPECT_TRUE(page.m_radioSelective->isChecked());
        EXPECT_FALSE(page.m_buttonUp->isEnabled());
        // The last net to the top: click, Up, click again, Up.
        page.onTableClicked(2, 0);
        // The bottom row can move up but not down. Before a row is clicked, Up is disabled as
        // well.
        EXPECT_TRUE(page.m_buttonUp->isEnabled());
        EXPECT_FALSE(page.m_buttonDown->isEnabled());
        scene->calcOutdated = false;
        clickButton(page.m_buttonUp);
        // A move drops the selection, so Up is disabled until a row is clicked again. The net now
        // stands in row 1, which is why the next click goes there.
        EXPECT_FALSE(page.m_buttonUp->isEnabled());
        EXPECT_TRUE(scene->calcOutdated);
        page.onTableClicked(1, 0);
        clickButton(page.m_buttonUp);
        // From {0, 1, 2}, the first Up swaps the last two entries to {0, 2, 1} and the second
        // swaps the first two to {2, 0, 1}: the third net leads and the others keep their order.
        EXPECT_EQ(scene->netSet->order(), (QVector<int>{2, 0, 1}));
        page.onTableClicked(0, 0);
        EXPECT_FALSE(page.m_buttonUp->isEnabled());
        EXPECT_TRUE(page.m_buttonDown->isEnabled());
        // Activity: the check box of a row.
        page.m_tableWidget->item(2, 0)->setCheckState(Qt::Checked);
        EXPECT_TRUE(scene->netSet->netByIndex(2)->active);
        // The computation mode asks for no calculation, but the results
        // held were calculated with the other one: not current until it is
        // back.
        scene->calcOutdated = false;
        clickButton(page.m_radioPrecise);
        EXPECT_EQ(scene->solveSettings.computeAllNets, 1);
        EXPECT_TRUE(scene->calcOutdated);
        clickButton(page.m_radioSelective);
        EXPECT_FALSE(scene->calcOutdated);
        // Leaves the mode different from the one the test began with, so the page opened next can
        // show it only by reading what was stored in the scene.
        clickButton(page.m_radioPrecise);
    }
    // The first page is gone at the end of the block above, so order, tick and mode have to come
    // from the scene.
    kyCustomizeMultinet reopened;
    EXPECT_EQ(rows(reopened), (QStringList{"Multinet_3", "Multinet_1", "Multinet_2*"}));
    EXPECT_TRUE(reopened.m_radioPrecise->isChecked());
    // Index 2 is Multinet_2, the ticked net, now in the last row. Moving rows does not renumber
    // the nets.
    EXPECT_EQ(scene->netSet->currentNet()->index(), 2);
}

// ---- Interpolation page ----

TEST(InterpolationPage, TypesEnableTheirControlsAndTolerancesReinterpolate)
{
    PageScene s;
    s.scene->interpolationType = 2;
    s.scene->polynomialDegree = 7;
    s.scene->splineGridFactor = 900;
    s.scene->naturalSpline = false;
    kyCustomizeInterpolation page;
    page.show();
    EXPECT_TRUE(page.m_radio_spline->isChecked());
    EXPECT_FALSE(page.m_degree->isEnabled());
    EXPECT_TRUE(page.m_spline_grid_factor->isEnabled());
    EXPECT_EQ(page.m_degree->value(), 7);
    EXPECT_EQ(page.m_spline_grid_factor->value(), 900);
    EXPECT_DOUBLE_EQ(page.m_quadSpinX->value(), 10.0);

    struct Step {
        QRadioButton* Ui_Customize_Interpolation::*button;
        int type;
        bool degree;
        bool spline;
    };
    using U = Ui_Customize_Interpolation;
    // The page opens on spline, so starting with trig makes each click a real change of type.
    // Spline comes last because the natural spline box, clicked right after the loop, is enabled
    // for that type alone.
    for (const Step& step : {Step{&U::m_radio_trig, 1, true, false}, Step{&U::m_radio_lin, 0, false, false},
                             Step{&U::m_radio_spline, 2, false, true}}) {
        clickButton(page.*step.button);
        EXPECT_EQ(s.scene->interpolationType, step.type);
        EXPECT_EQ(page.m_degree->isEnabled(), step.degree);
        EXPECT_EQ(page.m_naturalSpline->isEnabled(), step.spline);
    }
    clickButton(page.m_naturalSpline);
    EXPECT_TRUE(s.scene->naturalSpline);
    page.m_quadSpinZ->setValue(0.5);
    EXPECT_FLOAT_EQ(s.scene->quadTolerance.z, 0.5f);
    // None of the interpolation settings changed here, the tolerance included, makes the
    // calculated results outdated.
    EXPECT_FALSE(s.outdated());
}

// ---- Scale page ----

TEST(ScalePage, RangeModesExcludeEachOtherAndSizesReachTheView)
{
    PageScene s;
    s.scene->gridScale = 1.0f;
    // The page shows twice the gizmo's size: 0.25 appears as 0.5, and entering 1.0 further down
    // sets the size to 0.5.
    s.view.gizmo()->setSize(0.25f);
    auto* line = new kyGlGeoLine;
    line->end = kyV3d(1, 0, 0);
    // Black is the marker for a rebuild. The grid colour is green, so the line turns green as soon
    // as the tubes are rebuilt and stays black otherwise. The test keeps the pointer and reads the
    // same object after the rebuild.
    line->colour = Qt::black;
    s.scene->partLineObjects.append({0, line});
    s.scene->gridColour = Qt::green;
    kyCustomizeBalls page;
    page.show();
    EXPECT_DOUBLE_EQ(page.m_spinScale->value(), 0.5);
    EXPECT_DOUBLE_EQ(page.m_gridScale->value(), 1.0);

    clickButton(page.m_logScale);
    // Percent is clicked while the logarithmic scale is on, and must switch it off in the scene
    // and on the page. The next click on the logarithmic scale checks the opposite direction.
    clickButton(page.m_percent);
    EXPECT_TRUE(s.scene->legendInPercent);
    EXPECT_FALSE(s.scene->legendLogScale);
    EXPECT_FALSE(page.m_logScale->isChecked());
    clickButton(page.m_logScale);
    EXPECT_FALSE(s.scene->legendInPercent);
    EXPECT_TRUE(s.scene->legendLogScale);

    page.m_spinScale->setValue(1.0);
    EXPECT_FLOAT_EQ(s.view.gizmo()->size(), 0.5f);
    // A grid-scale change of 1e-6 is stored without a rebuild of the tubes.
    page.m_gridScale->setDecimals(6);
    // The extra decimals set before this are needed: QDoubleSpinBox rounds to its decimals, two by
    // default, and would turn 1.000001 into 1.00, which is no change at all.
    page.m_gridScale->setValue(1.000001);
    // As a float, 1.000001 lies 8 steps above 1, and EXPECT_FLOAT_EQ tolerates 4. An unchanged
    // scale of 1 would therefore fail, although the difference is tiny.
    EXPECT_FLOAT_EQ(s.scene->gridScale, 1.000001f);
    EXPECT_EQ(line->colour, QColor(Qt::black));
    page.m_gridScale->setValue(2.0);
    EXPECT_EQ(line->colour, QColor(Qt::green));

    page.m_mainFontSize->setValue(20);
    EXPECT_EQ(s.scene->mainFont().pointSize(), 20);
    page.m_fontSize->setValue(9);
    EXPECT_EQ(s.scene->legendFont().pointSize(), 9);
    page.m_digitNum->setValue(4);
    EXPECT_EQ(s.scene->legendDigits, 4);
    page.m_spinLineScale->setValue(3.0);
    EXPECT_FLOAT_EQ(s.scene->ballScale, 3.0f);
    // The page keeps its own copy of the ball scale, which must follow the scene's.
    EXPECT_FLOAT_EQ(page.ballScale, 3.0f);
    page.m_nodeSizeScale->setValue(0.3);
    EXPECT_FLOAT_EQ(s.scene->netNodeScale, 0.3f);
    EXPECT_FALSE(s.outdated());
}

// ---- Holes page ----

TEST(HolesPage, MovesTheSelectedHolesOnTheChosenPart)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    PageScene s;
    // The hole goes through parts 0 and 1 but not part 2, and starts at z = 0 on part 0 and z = 1
    // on part 1. The cases below depend on these values.
    kyHoleTerm* hole = addDialogHole(*s.scene, {0, 1}, 10, 20, 4.8f, "H");
    hole->normal = kyV3d(0, 1, 0); // model z, stored in the order y, z, x
    kyCustomizeHoles page;
    page.show();
    EXPECT_EQ(page.m_comboPart->count(), 3);
    EXPECT_EQ(page.m_comboPart->currentIndex(), -1);
    // A shift other than 0 leaves the missing part as the reason to report. No hole is selected
    // yet either, so the message also shows that the part is checked before the selection.
    page.m_moveHoles->setValue(2.5);
    // No part chosen: nothing moves, and a box says so.
    unattendedPrompts().clearTranscript();
    clickButton(page.m_moveButton);
    EXPECT_EQ(hole->startPositions.at(1), kyV3d(10, 20, 1));
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Move holes: Choose the part whose holes move: no hole was moved.")});
    // Choosing a part resets the shift; a shift of 0 moves nothing, said.
    page.m_comboPart->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(page.m_moveHoles->value(), 0.0);
    // With a hole selected and a part chosen, the shift of 0 is the one thing left that can stop
    // the move.
    hole->selected = true;
    unattendedPrompts().clearTranscript();
    clickButton(page.m_moveButton);
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Move holes: The shift is 0: no hole was moved.")});
    EXPECT_EQ(hole->startPositions.at(1), kyV3d(10, 20, 1));
    hole->selected = false;
    // No hole selected: the warning.
    page.m_moveHoles->setValue(2.5);
    unattendedPrompts().clearTranscript();
    clickButton(page.m_moveButton);
    EXPECT_EQ(unattendedPrompts().transcript(), QStringList{QStringLiteral("Warning: No holes are selected")});
    hole->selected = true;
    // Drops earlier messages, so that the list compared below holds this move's message alone.
    headlessServices().clearRecords();
    clickButton(page.m_moveButton);
    // The position is in the order x, y, z, unlike the normal, so the shift is added to the last
    // value: 1 + 2.5 = 3.5. These numbers are exact as floats, which allows a plain comparison.
    // The same hole's start on part 0 must stay where it was.
    EXPECT_EQ(hole->startPositions.at(1), kyV3d(10, 20, 3.5f));
    EXPECT_EQ(hole->startPositions.at(0), kyV3d(10, 20, 0));
    EXPECT_EQ(headlessServices().doneMessages(),
              QStringList{QStringLiteral("Moved 1 hole of %1 by 2.5 along the hole's normal").arg(s.scene->getPartName(1))});
    // A selected hole that does not go through the part: said, not moved.
    page.m_comboPart->setCurrentIndex(2);
    // Set after the part is chosen, because choosing a part resets the shift to 0 and the message
    // would then be about the shift. The hole is still selected from the move before.
    page.m_moveHoles->setValue(1.0);
    unattendedPrompts().clearTranscript();
    clickButton(page.m_moveButton);
    EXPECT_EQ(unattendedPrompts().transcript(),
              QStringList{QStringLiteral("Move holes: None of the selected holes goes through %1: no hole was moved.")
                              .arg(s.scene->getPartName(2))});
    page.m_fastScale->setValue(2.0);
    EXPECT_FLOAT_EQ(s.scene->fixtureShapes.drawScale, 2.0f);
}

// ---- Colors page ----

TEST(ColorsPage, ChooserAnswersTable)
{
    // The button pressed, the chooser's answer and what is stored; a
    // cancelled chooser (invalid answer) changes nothing.
    struct Case {
        const char* label;
        // A function instead of a pointer, since the page is created inside the loop and the part
        // buttons are entries of a list that belongs to it.
        std::function<QAbstractButton*(kyCustomizeColors&)> button;
        QVariant answer;
        std::function<QColor(const PageScene&)> stored;
        QColor expected;
    };
    // Its alpha of 40 shows whether transparency is dropped. QColor(10, 20, 30) has alpha 255 and
    // comparing colours includes alpha, so a stored alpha of 40 would fail the opaque cases.
    const QColor seeThrough(10, 20, 30, 40);
    const Case cases[] = {
        {"part colour, stored opaque", [](kyCustomizeColors& p) { return p.partButtons.at(1); }, seeThrough,
         [](const PageScene& s) { return QColor::fromRgba(s.scene->partColours[1]); }, QColor(10, 20, 30)},
        {"part colour, cancelled", [](kyCustomizeColors& p) { return p.partButtons.at(1); }, QVariant(),
         [](const PageScene& s) { return QColor::fromRgba(s.scene->partColours[1]); }, QColor(1, 2, 3)},
        {"font colour, stored opaque", [](kyCustomizeColors& p) { return p.m_btnFontColor; }, seeThrough,
         [](const PageScene& s) { return QColor::fromRgba(s.scene->fontColour); }, QColor(10, 20, 30)},
        {"grid colour", [](kyCustomizeColors& p) { return p.m_btnGridColor; }, QColor(7, 8, 9),
         [](const PageScene& s) { return s.scene->gridColour; }, QColor(7, 8, 9)},
        {"net colour, cancelled", [](kyCustomizeColors& p) { return p.m_btnNetColor; }, QVariant(),
         [](const PageScene& s) { return s.scene->netColour; }, QColor(4, 5, 6)},
        {"background", [](kyCustomizeColors& p) { return p.m_btnBGColor; }, QColor(200, 0, 0),
         [](const PageScene& s) { return s.view.backgroundColor; }, QColor(200, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PageScene s;
        // The value is in Qt's ARGB order: ff is the alpha, and 01, 02, 03 are red, green and
        // blue. This gives the QColor(1, 2, 3) expected when the chooser is cancelled.
        s.scene->partColours[1] = 0xff010203u;
        s.scene->netColour = QColor(4, 5, 6);
        kyCustomizeColors page;
        page.show();
        QAbstractButton* button = c.button(page);
        // The key changes when the button gets another icon. Comparing it after the click shows
        // that the swatch is redrawn for a chosen colour and left alone for a cancelled one.
        const qint64 icon = button->icon().cacheKey();
        unattendedPrompts().queueAnswer(c.answer);
        clickButton(button);
        // The answer was used up, so the chooser did open. The cancelled cases need this, because
        // an unchanged colour would look the same if the button did nothing.
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_EQ(c.stored(s), c.expected);
        EXPECT_EQ(button->icon().cacheKey() != icon, c.answer.isValid());
    }
    // Without a project the chooser does not open.
    CurrentScene none(nullptr);
    kyCustomizeColors empty;
    EXPECT_EQ(empty.m_partColors->rowCount(), 0);
    unattendedPrompts().queueAnswer(QColor(1, 1, 1));
    clickButton(empty.m_btnFontColor);
    EXPECT_EQ(unattendedPrompts().pendingAnswers(), 1);
    // The unused answer has to be removed, or the next prompt, possibly in another test, would
    // receive it.
    unattendedPrompts().clearAnswers();
}

// ---- Toolbars page ----

namespace {
// Headless services with a window of two toolbars.
class ToolbarServices : public kyHeadlessServices
{
public:
    ToolbarServices()
    {
        main = window.addToolBar("main");
        view = window.addToolBar("view");
    }
    QWidget* mainToolBar() const override { return main; }
    QWidget* viewToolBar() const override { return view; }
    // Declared before the two pointers and already built when the constructor body adds the
    // toolbars. The window is the toolbars' parent and deletes them, so the pointers own nothing.
    QMainWindow window;
    QToolBar* main;
    QToolBar* view;
};
} // namespace

TEST(ToolbarsPage, BoxesShowAndHideTheToolbars)
{
    ToolbarServices services;
    // From here on the page finds its toolbars through these services, so they have to be
    // registered before it is built.
    registerWinMain(nullptr, &services);
    {
        kyCustomizeToolbars page;
        EXPECT_TRUE(page.m_checkMainToolbar->isChecked());
        EXPECT_TRUE(page.m_checkCameraToolbar->isChecked());
        page.show();
        clickButton(page.m_checkMainToolbar);
        // The window itself is not shown, so isVisible() would be false for both toolbars.
        // isVisibleTo() tells whether a toolbar would appear if the window did, which is what the
        // box controls.
        EXPECT_FALSE(services.main->isVisibleTo(&services.window));
        EXPECT_TRUE(services.view->isVisibleTo(&services.window));
    }
    kyCustomizeToolbars reopened;
    EXPECT_FALSE(reopened.m_checkMainToolbar->isChecked());
    // The services are a local object, so they are taken out of the registration before the test
    // returns and destroys them.
    registerWinMain(nullptr, nullptr);
}

// ---- Camera, Light and Folders pages ----

TEST(CameraPage, WheelFactorAndDirectionAreStoredAndApplied)
{
    SettingsFolder folder("settings-camera");
    kyGlWidget view;
    CurrentScene current(nullptr, &view);
    appSettings()->setValue("pxt_CameraMouseWheelKoef5", 150);
    kyCustomizeCamera page;
    page.show();
    EXPECT_EQ(page.m_sliderCamWheel->value(), 12);
    // The slider already stands at 12, although 150 is stored. Pressing the button in this state
    // must leave the stored value as it is.
    clickButton(page.m_button1);
    EXPECT_EQ(appSettings()->value("pxt_CameraMouseWheelKoef5").toInt(), 150);
    struct Case {
        int value;
        double factor;
    };
    // A larger slider value gives a smaller factor, from 0.97 at 3 down to 0.5 at 100. Each value
    // differs from the one before, so each one triggers a change. The factor for 50 is given to
    // four decimals, hence the tolerance of 1e-4.
    for (const Case& c : {Case{3, 0.97}, Case{100, 0.5}, Case{50, 0.6739}}) {
        page.m_sliderCamWheel->setValue(c.value);
        EXPECT_NEAR(view.wheelZoomFactor, c.factor, 1e-4) << c.value;
        EXPECT_EQ(appSettings()->value("pxt_CameraMouseWheelKoef5").toInt(), c.value);
    }
    clickButton(page.m_button1);
    // Pressed now with the slider at 50, the button does take effect and brings the factor back to
    // 0.9.
    EXPECT_NEAR(view.wheelZoomFactor, 0.9, 1e-12);
    clickButton(page.m_checkCamReverseZoom);
    // Compared with the box instead of a fixed value, so the check holds whichever state the box
    // starts in.
    EXPECT_EQ(appSettings()->value("CameraReverseWheel5").toBool(), page.m_checkCamReverseZoom->isChecked());
    EXPECT_EQ(view.reverseWheel, page.m_checkCamReverseZoom->isChecked());
}

TEST(LightPage, PreviewsTheAngleFromTheDial)
{
    SettingsFolder folder("settings-light");
    kyGlWidget view;
    CurrentScene current(nullptr, &view);
    appSettings()->setValue("pxt_light_angle", 45.0f);
    kyCustomizeLight page;
    EXPECT_DOUBLE_EQ(page.light_angle->value(), 45.0);
    EXPECT_EQ(page.m_lightDial->value(), 90);
    EXPECT_TRUE(page.light_on->isChecked());
    struct Case {
        int angle;
        float x, y;
    };
    // The light moves on a circle of radius 5: at 60 degrees x = 5 cos 60 = 2.5 and y = 5 sin 60 =
    // 4.330127, while the other two components stay at 3 and 0. The dial opens at 90 and setting
    // an equal value emits no signal, so 90 is tried after 60.
    for (const Case& c : {Case{60, 2.5f, 4.330127f}, Case{90, 0.0f, 5.0f}, Case{0, 5.0f, 0.0f}}) {
        page.m_lightDial->setValue(c.angle);
        EXPECT_DOUBLE_EQ(page.light_angle->value(), c.angle);
        // An absolute tolerance is used because the cosine of 90 degrees computed in floating
        // point is not exactly 0, and a relative comparison with 0 would reject the tiny
        // remainder.
        EXPECT_NEAR(view.lightPosition[0], c.x, 1e-5) << c.angle;
        EXPECT_NEAR(view.lightPosition[1], c.y, 1e-5) << c.angle;
        EXPECT_FLOAT_EQ(view.lightPosition[2], 3.0f);
        EXPECT_FLOAT_EQ(view.lightPosition[3], 0.0f);
    }
    // A preview stores nothing.
    EXPECT_FLOAT_EQ(appSettings()->value("pxt_light_angle").toFloat(), 45.0f);
}

TEST(FoldersPage, PickedFoldersAreStoredAtOnce)
{
    SettingsFolder folder("settings-folders");
    // The log file and the temporary folder belong to the whole process, and picking a folder
    // changes both. Their old values are kept here and put back at the end.
    const QString logBefore = sessionLog.getFilePath();
    const QString tempBefore = mainServices().tempPath();
    headlessServices().setDataPath("/data/now");
    const QString picked = freshDir("picked-temp");
    {
        kyCustomizeFolders page;
        EXPECT_EQ(page.m_lineDataPath->text(), "/data/now");
        EXPECT_EQ(page.m_lineTempPath->text(), tempBefore);
        page.show();
        // Cancelled choosers change nothing.
        clickButton(page.m_buttonSelPath);
        // No answer is queued for these two clicks, which counts as cancelling.
        clickButton(page.m_buttonSelPath2);
        // Asks whether the key exists instead of reading its value: a cancelled chooser must not
        // write even the unchanged path.
        EXPECT_FALSE(appSettings()->contains("Data path"));
        EXPECT_FALSE(appSettings()->contains("Temp path"));
        unattendedPrompts().queueAnswer(picked);
        clickButton(page.m_buttonSelPath2);
        EXPECT_EQ(page.m_lineTempPath->text(), picked);
        EXPECT_EQ(appSettings()->value("Temp path").toString(), picked);
        EXPECT_EQ(mainServices().tempPath(), picked);
        // The session log moves to the picked folder immediately, without the page being closed or
        // confirmed.
        EXPECT_EQ(QFileInfo(sessionLog.getFilePath()).absolutePath(), picked);
    }
    kyCustomizeFolders reopened;
    EXPECT_EQ(reopened.m_lineTempPath->text(), picked);
    // setFolder() takes a folder while getFilePath() returns the whole file path, so the file name
    // is cut off first.
    sessionLog.setFolder(QFileInfo(logBefore).absolutePath());
    headlessServices().setTempPath(tempBefore);
}

TEST(TestSolversPage, DeclinedRelativeBuildUnchecksTheRelativeTests)
{
    auto scene = openGeneratedProject("testsolvers-relative", {});
    ASSERT_TRUE(scene);
    CurrentScene current(scene.get());
    // Starts from an empty list, so the three configurations counted below are those of the three
    // boxes clicked.
    scene->problemSet->setTestConfigurations({});
    ModalPrompts modal;
    kyCustomizeTestSolversMode page;
    page.show();
    clickButton(page.m_chkPP_GI);
    clickButton(page.m_chkRP_GI);
    clickButton(page.m_chkRP_GPM);
    ASSERT_EQ(scene->problemSet->testConfigurations().size(), 3);
    // Queued before the click, because the question is asked and answered while the click is being
    // handled.
    modal.queueAnswer(int(kyPromptService::No));
    clickButton(page.m_testButton);
    // Two relative tests are ticked, yet the question about the relative problem appears once for
    // both.
    EXPECT_TRUE(modal.transcript().filter("Creation of the relative problem").size() == 1);
    EXPECT_FALSE(page.m_chkRP_GI->isChecked());
    EXPECT_FALSE(page.m_chkRP_GPM->isChecked());
    const auto list = scene->problemSet->testConfigurations();
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list.first().relative);
    // The primal test is still ticked, but no TestSolvers.csv appears next to the project after
    // the refusal.
    EXPECT_FALSE(QFile::exists(QFileInfo(scene->projectPath()).absolutePath() + "/TestSolvers.csv"));
}

TEST(InterpolationPage, AToleranceReinterpolatesAtOnceTheTypeDoesNot)
{
    auto scene = openGeneratedProject("interpolation-tolerance", {});
    ASSERT_TRUE(scene);
    CurrentScene current(scene.get());
    // Counts the entries that are 0 or more, over all parts of the default net. A negative entry
    // stands for no match, and with the maps dropped the count is 0.
    const auto mapped = [&]() {
        int n = 0;
        for (const QVector<int>& map : scene->netSet->defaultNet()->partVertexMaps)
            for (int q : map)
                n += q >= 0 ? 1 : 0;
        return n;
    };
    const int before = mapped();
    // If nothing were mapped at the start, the final comparison would be 0 with 0 and would pass
    // without any interpolation.
    ASSERT_GT(before, 0);
    // With the maps dropped, only a new interpolation brings them back.
    scene->netSet->defaultNet()->partVertexMaps.clear();
    kyCustomizeInterpolation page;
    page.show();
    clickButton(page.m_radio_spline);
    // The degree field is disabled for splines, but setValue() works on a disabled control too, so
    // this is still a real change, and it must not bring the maps back.
    page.m_degree->setValue(6);
    EXPECT_EQ(mapped(), 0);
    page.m_quadSpinX->setValue(12.0);
    EXPECT_FLOAT_EQ(scene->quadTolerance.x, 12.0f);
    // The wider tolerance, 12 instead of the initial 10, maps as many vertices as before on this
    // model. What matters is that the maps are filled again at all.
    EXPECT_EQ(mapped(), before);
    EXPECT_EQ(scene->interpolationType, 2);
}

TEST(ScalePage, BallScaleRedrawsTheForceBallsOfTheCurrentNet)
{
    // Declared before the scene, which is opened with a pointer to it, so the view is destroyed
    // last.
    kyGlWidget view;
    auto scene = openGeneratedProject("balls-force", {}, &view);
    ASSERT_TRUE(scene);
    CurrentScene current(scene.get(), &view);
    // Two fastened holes more than the project installs.
    kyFastenerTerm fastener;
    fastener.name = "F";
    // Tries the holes in order and counts the successful installations. A hole that refuses the
    // fastener is passed over, and the loop ends after two successes or at the last hole.
    for (int h = 0, added = 0; h < scene->holes.size() && added < 2; ++h)
        added += scene->installFixtureInHole(&fastener, h) ? 1 : 0;
    // Counts every hole that holds a fastener, the project's own included, because each of them
    // should get a ball. Fixtures of another type are left out.
    int fastened = 0;
    for (const kyHoleTerm* h : scene->holes)
        fastened += h->installedFixture && h->installedFixture->type == kyTERM_FASTENER ? 1 : 0;
    ASSERT_GE(fastened, 2);
    // The lists the window's force displays show: the current net's.
    kyCalcNet* net = scene->netSet->currentNet();
    const int holes = scene->holes.size();
    // fill() with a size also resizes the list, so each hole gets one value. Equal values within a
    // list let the first ball stand for all of them.
    net->meanHoleForces.fill(5.0f, holes);
    net->maxHoleForces.fill(7.0f, holes);
    view.ballsFlag = true;
    // The cast assumes that the first display object is a sphere, which holds when a force field
    // is shown. An empty list gives 0 instead of reading a missing element.
    const auto radius = [&]() {
        return scene->displayObjects.isEmpty() ? 0.0f : static_cast<kyGlSphere*>(scene->displayObjects.first())->radius;
    };
    kyCustomizeBalls page;
    page.show();
    // The fields and what a new ball scale shows: the force balls of the
    // fastened holes (12, 13) or nothing (14).
    struct Case {
        int field;
        double scale;
        int balls;
    };
    float first = 0.0f;
    // Each scale differs from the one before, so each step triggers a redraw. The last case
    // follows one with balls and expects none, so it also shows that the old balls are removed.
    for (const Case& c : {Case{kyFIELD_MEAN_FORCE, 1.5, fastened}, Case{kyFIELD_MEAN_FORCE, 3.0, fastened},
                          Case{kyFIELD_MAX_FORCE, 4.5, fastened}, Case{kyFIELD_FORCE_IN_NODES, 6.0, 0}}) {
        SCOPED_TRACE(c.field);
        // Writing the field directly redraws nothing by itself; the change of scale that follows
        // does.
        scene->displayedField = kyResultField(c.field);
        page.m_spinLineScale->setValue(c.scale);
        EXPECT_EQ(scene->displayObjects.size(), c.balls);
        if (c.balls > 0 && first == 0.0f)
            first = radius();
        if (c.balls > 0) {
            // The radius is proportional to the scale: 3.0 gives twice the radius at 1.5, and 4.5
            // three times. The last of these shows the maximum forces, 7 instead of 5, and still
            // expects exactly three times, so the force does not enter the radius here.
            EXPECT_NEAR(radius(), first * float(c.scale / 1.5), 1e-4f * first);
        }
    }
}
