// The Customize dialog as a whole: its tabs, OK (light, solver matrices,
// refused combinations, typed folders) and Cancel, run modally on the
// offscreen platform; settings read back after a restart of the settings
// object.

#include "kyDialogTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyCalcNetSet.h"
#include "calculation/kyProblemSet.h"
#include "common/kyHeadlessServices.h"
#include "common/kyMainServices.h"
#include "common/kySessionLog.h"
#include "dialogs/kyCustomizeCamera.h"
#include "dialogs/kyCustomizeFolders.h"
#include "dialogs/kyCustomizeLight.h"
#include "dialogs/kyCustomizeSolver.h"
#include "dialogs/kyCustomizeTestSolversMode.h"
#include "dialogs/kyInteractivePrompts.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "solver/kyDenseMatrix.h"
#include "solver/kyFlexibilitySource.h"
#include "solver/kyQuadraticProblem.h"
#include "view3d/kyGlWidget.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kytest;

namespace {


void pressOk(kyWinDialogCustomize& d)
{
    clickButton(d.buttonBox->button(QDialogButtonBox::Ok));
}

void pressCancel(kyWinDialogCustomize& d)
{
    clickButton(d.buttonBox->button(QDialogButtonBox::Cancel));
}

// A step on the Customize dialog.
ModalStep onCustomize(std::function<void(kyWinDialogCustomize&)> act)
{
    // The step keeps its own copy of act, since it runs later, inside runModal. A failed ASSERT
    // leaves only this lambda: act is then skipped, while the test body goes on.
    return [act](QWidget* modal) {
        auto* d = qobject_cast<kyWinDialogCustomize*>(modal);
        ASSERT_NE(d, nullptr);
        act(*d);
    };
}

// Compared with whole transcript entries by count() and contains() of QStringList, so the
// "Warning: " prefix and the punctuation must match exactly; a part of the text would not be
// found.
const QString refused = "Warning: This combination of problem and solver is invalid. Please, choose other options";

} // namespace

TEST(CustomizeDialog, TabsInTheirOrder)
{
    CurrentScene none(nullptr);
    kyWinDialogCustomize dialog;
    EXPECT_EQ(dialog.windowTitle(), "Customize");
    EXPECT_EQ(dialog.maximumSize().height(), 510);
    const QStringList labels = {"Solver", "Interpolation", "Scale", "Holes", "Multinets", "Camera",
                                "Light", "Colors", "Test solvers", "Toolbars", "Folders"};
    // An ASSERT, because the loop below takes its bounds from labels and the later checks rely on
    // the positions: index 3 is "Holes", index 0 is "Solver".
    ASSERT_EQ(dialog.tabWidget->count(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(dialog.tabWidget->tabText(i), labels.at(i));
    EXPECT_TRUE(dialog.tabWidget->tabIcon(3).isNull() == false);
    EXPECT_TRUE(dialog.tabWidget->tabIcon(0).isNull());
    EXPECT_EQ(dialog.tabWidget->widget(0), dialog.solverPage);
}

// Every tab is in sight, with its whole label and no scroll arrows, at the
// dialog's size and at its smallest width (on a screen wide enough for the
// tabs, as under the virtual display of the tests).
TEST(CustomizeDialogGl, EveryTabInSight)
{
    CurrentScene none(nullptr);
    kyWinDialogCustomize dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kytest::eventWaitMs));
    QTabBar* bar = dialog.tabWidget->tabBar();
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // A screen narrower than the tabs could not show them all whatever the dialog does, so the
    // test stops here with a reason instead of failing on each tab.
    ASSERT_GT(screenWidth, bar->sizeHint().width() + 60) << "needs a screen wider than the tabs";
    EXPECT_LE(dialog.width(), screenWidth);
    // Both widths are read once, when the list is built, so the resize in the first pass does not
    // alter the second.
    for (int width : {dialog.width(), dialog.minimumWidth()}) {
        SCOPED_TRACE(width);
        dialog.resize(width, dialog.height());
        // Lets the pending resize and layout events run; otherwise the tab rectangles read below
        // could still be those of the previous width.
        QApplication::processEvents();
        for (int i = 0; i < bar->count(); ++i) {
            // QRect::right() is x + width - 1, so a tab that ends exactly at the bar's edge has
            // right() equal to bar->width() - 1 and still passes.
            EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << i;
            EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << i;
        }
        // QTabBar keeps its scroll arrows as child tool buttons even while they are not needed, so
        // their visibility is checked and not their existence.
        for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
            EXPECT_FALSE(arrow->isVisible());
    }
}

TEST(CustomizeDialog, WithoutAProjectOkStoresTheLightAndStaysOpen)
{
    // Inputs on the dialog without a project, then the closing button; the
    // keys written and whether the dialog closed.
    struct Case {
        const char* label;
        int dial;          // -1 untouched
        bool lightOff;
        bool ok;           // OK pressed (else Cancel)
        bool angleStored;
        bool closed;
    };
    // Only a changed angle makes OK write, and it then writes the on-off key as well; the second
    // row shows that the box alone does not trigger it.
    const Case cases[] = {
        {"a new angle is stored on OK, the dialog stays open", 60, false, true, true, false},
        {"a changed on-off box alone writes nothing", -1, true, true, false, false},
        {"Cancel closes and stores nothing", 60, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, because the contains() checks below would otherwise find the
        // keys stored by the first case.
        SettingsFolder folder("customize-light");
        kyGlWidget view;
        CurrentScene current(nullptr, &view);
        ModalPrompts modal;
        kyWinDialogCustomize dialog;
        bool openAfter = false;
        const int result = runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                                        // Dial values start at 0 here, so a negative one can stand
                                        // for "leave the dial alone".
                                        if (c.dial >= 0)
                                            d.lightPage->m_lightDial->setValue(c.dial);
                                        if (c.lightOff)
                                            clickButton(d.lightPage->light_on);
                                        if (c.ok)
                                            pressOk(d);
                                        else
                                            pressCancel(d);
                                        // Read before done() below, which hides the dialog and
                                        // would make every case look closed.
                                        openAfter = d.isVisible();
                                        // Without this the modal loop would not end when OK leaves
                                        // the dialog open. The code -1 is neither Accepted (1) nor
                                        // Rejected (0), so the result tells this forced end from a
                                        // real Cancel.
                                        if (openAfter)
                                            d.done(-1);
                                    })});
        EXPECT_EQ(!openAfter, c.closed);
        EXPECT_EQ(result, c.closed ? int(QDialog::Rejected) : -1);
        EXPECT_EQ(appSettings()->contains("pxt_light_angle"), c.angleStored);
        // The same flag serves both keys: they are expected together or not at all.
        EXPECT_EQ(appSettings()->contains("pxt_light_on"), c.angleStored);
        if (c.angleStored) {
            EXPECT_FLOAT_EQ(appSettings()->value("pxt_light_angle").toFloat(), 60.0f);
            EXPECT_TRUE(appSettings()->value("pxt_light_on").toBool());
        }
        // Cancel puts the light back at the stored angle (0).
        if (!c.ok) {
            EXPECT_NEAR(view.lightPosition[0], 5.0f, 1e-6);
        }
    }
}

TEST(CustomizeDialog, RefusedCombinationsKeepTheDialogOpenOnCancelEscapeAndClose)
{
    CurrentScene none(nullptr);
    ModalPrompts modal;
    kyWinDialogCustomize dialog;
    QStringList transcriptSeen;
    bool openAfterCancel = false, openAfterEscape = false, openAfterClose = false;
    const int result = runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                                    // Selecting this method makes the current combination invalid,
                                    // and the page is left that way through all three attempts to
                                    // close.
                                    d.solverPage->m_radio_IPM->setChecked(true);
                                    modal.clearTranscript();
                                    pressCancel(d);
                                    openAfterCancel = d.isVisible();
                                    QTest::keyClick(&d, Qt::Key_Escape);
                                    openAfterEscape = d.isVisible();
                                    d.close();
                                    openAfterClose = d.isVisible();
                                    // Copied before the valid method is restored, so it holds just
                                    // the three refusals: one each for Cancel, Escape and close().
                                    transcriptSeen = modal.transcript();
                                    // With a valid method again the last Escape is accepted and
                                    // yields Rejected. If the invalid choice stayed, the dialog
                                    // would refuse this one too and runModal would have nothing to
                                    // end it.
                                    d.solverPage->m_radio_ASM->setChecked(true);
                                    QTest::keyClick(&d, Qt::Key_Escape);
                                })});
    EXPECT_TRUE(openAfterCancel);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(openAfterClose);
    EXPECT_EQ(transcriptSeen.count(refused), 3) << transcriptSeen.join(" | ").toStdString();
    EXPECT_EQ(result, QDialog::Rejected);
}

// A generated project and its scene made current.
struct ProjectScene {
    // Declared before current, which is built from the raw scene pointer: members are destroyed in
    // reverse order, so current goes while the scene still exists.
    std::unique_ptr<kyNetScene> scene;
    std::unique_ptr<CurrentScene> current;
    // When no project could be opened both pointers stay null; tests must assert p.scene before
    // they use it or call loaded(), which dereferences it.
    explicit ProjectScene(const QString& tag, const QStringList& args = {})
    {
        scene = openGeneratedProject(tag, args);
        if (scene)
            current = std::make_unique<CurrentScene>(scene.get());
    }
    // Whether the dual (dual = 1) or relative (kind 1) problem of every net
    // holds its block matrices.
    QVector<bool> loaded(int dual, int kind) const
    {
        QVector<bool> out;
        // The bound is inclusive because netCount() leaves out the default net, which has index 0.
        // A project made with --nets=2 has netCount() 1 and gives two entries, for nets 0 and 1.
        for (int net = 0; net <= scene->netSet->netCount(); ++net) {
            const kyQuadraticProblem* p = scene->problemSet->findProblem(net, dual, false, kind);
            // A problem that does not exist counts as not loaded, just like one whose blocks are
            // empty, so the result has an entry for each net either way.
            out.append(p && !p->blocks.empty());
        }
        return out;
    }
};

TEST(CustomizeDialog, OkPreparesAndFreesTheMatricesOfTheFormulation)
{
    SettingsFolder folder("customize-matrices");
    ProjectScene p("customize-matrices");
    ASSERT_TRUE(p.scene);
    ModalPrompts modal;
    // One false per net, the default one included, to match the length of what loaded() returns;
    // vectors of different length would never compare equal.
    const QVector<bool> none(p.scene->netSet->netCount() + 1, false);
    // The formulation chosen on the Solver page, then OK; the problems that
    // hold matrices afterwards: none, or those that the first choice of the
    // formulation could prepare ("ready"; the default net's always).
    struct Case {
        const char* label;
        // A pointer to member names the button without a dialog at hand; each case applies it to
        // the solver page of its own new dialog.
        QRadioButton* Ui_Customize_Solver::*formulation;
        int dual;        // the dual problems hold matrices (1), do not (0), either (-1)
        bool relative;   // the relative problems hold matrices
    };
    using U = Ui_Customize_Solver;
    // The order matters: the cases share one project and each starts from the matrices the
    // previous one left. "Primal frees them" means something only after a case that loaded them,
    // and the third row needs the second to have freed them.
    const Case cases[] = {
        {"dual loads the dual matrices of every net", &U::m_radioDual, 1, false},
        {"primal frees them", &U::m_radioPrimal, 0, false},
        {"dual loads them again from their caches", &U::m_radioDual, 1, false},
        {"relative builds the relative matrices", &U::m_radioRelative, -1, true},
        {"primal frees both", &U::m_radioPrimal, 0, false},
    };
    // Filled by the first case that loads the kind in question and kept from then on, so the third
    // case must bring back exactly the nets the first one loaded.
    QVector<bool> dualReady, relativeReady;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kyWinDialogCustomize dialog;
        const int result = runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                                        clickButton(d.solverPage->*c.formulation);
                                        pressOk(d);
                                    })});
        EXPECT_EQ(result, QDialog::Accepted);
        // The first row is a dual one, so this baseline is set before the assertion below is first
        // reached.
        if (dualReady.isEmpty() && c.dual == 1)
            dualReady = p.loaded(1, 0);
        if (relativeReady.isEmpty() && c.relative)
            relativeReady = p.loaded(0, 1);
        ASSERT_FALSE(dualReady.isEmpty());
        EXPECT_TRUE(dualReady.first());
        // The relative row has -1: the build may or may not leave dual matrices in memory, and
        // both are accepted.
        if (c.dual >= 0) {
            EXPECT_EQ(p.loaded(1, 0), c.dual ? dualReady : none);
        }
        if (c.relative) {
            EXPECT_TRUE(relativeReady.first());
        }
        // Checked in every case, so a dual or primal choice that left or created relative matrices
        // would show here.
        EXPECT_EQ(p.loaded(0, 1), c.relative ? relativeReady : none);
    }
}

TEST(CustomizeDialog, DeclinedRelativeBuildKeepsTheDialogOpenAndAsksAgain)
{
    SettingsFolder folder("customize-relative");
    ProjectScene p("customize-relative");
    ASSERT_TRUE(p.scene);
    ModalPrompts modal;
    kyWinDialogCustomize dialog;
    // Each flag starts at the opposite of its expected value, so the test fails if the step never
    // runs.
    bool open = false, flag = true, checked = false;
    QStringList asked;
    const int result = runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                                    clickButton(d.solverPage->m_radioRelative);
                                    // Cleared so that the last check can tell that the accepted
                                    // build set it; it could otherwise be left over from opening
                                    // the project.
                                    p.scene->calcOutdated = false;
                                    // Only one answer is queued, for the first OK. The second OK
                                    // falls back on the default answer of ModalPrompts, which lets
                                    // the build go ahead.
                                    modal.queueAnswer(int(kyPromptService::No));
                                    pressOk(d);
                                    open = d.isVisible();
                                    // Read between the two presses: after a refusal the setting is
                                    // still off although the radio button stays checked, and that
                                    // is what makes the next OK ask again.
                                    flag = p.scene->solveSettings.relativeProblem;
                                    checked = d.solverPage->m_radioRelative->isChecked();
                                    // The second OK asks again; yes builds.
                                    pressOk(d);
                                    asked = modal.transcript();
                                })});
    EXPECT_TRUE(open);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(checked);
    // One question per OK, as each press tried to build; a count of 1 would mean the second press
    // skipped the question.
    EXPECT_EQ(asked.filter("Creation of the relative problem").size(), 2);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(p.scene->calcOutdated);
}

// Relative then OK on a project of two nets asks once per net, builds the
// relative problem of every net and closes with the formulation on.
TEST(CustomizeDialog, RelativeIsBuiltForEveryNet)
{
    SettingsFolder folder("customize-relative-nets");
    ProjectScene p("customize-relative-nets",
                   {QStringLiteral("--nets=2"), QStringLiteral("--grid=7x6"), QStringLiteral("--seed=223")});
    ASSERT_TRUE(p.scene);
    // The option counts all nets and netCount() only those beyond the default one, so two nets
    // give 1 here. The expected counts of 2 below rest on this.
    ASSERT_EQ(p.scene->netSet->netCount(), 1);
    ModalPrompts modal;
    kyWinDialogCustomize dialog;
    const int result = runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                                    clickButton(d.solverPage->m_radioRelative);
                                    // Drops whatever the click on the formulation may have
                                    // recorded, so that the count below covers the OK alone.
                                    modal.clearTranscript();
                                    pressOk(d);
                                })});
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(p.scene->solveSettings.relativeProblem);
    EXPECT_EQ(modal.transcript().filter("Creation of the relative problem").size(), 2);
    EXPECT_EQ(p.loaded(0, 1), QVector<bool>({true, true}));
}

namespace {

// The flexibility of a net whose blocks went bad: zero blocks, so that its
// dual operator cannot be factorised.
class ZeroFlexibility : public kyFlexibilitySource
{
public:
    // Takes the block sizes of the problem it will serve, so that the zero blocks have the shapes
    // that problem expects.
    explicit ZeroFlexibility(std::vector<int> sizes) : m_sizes(std::move(sizes)) {}
    std::vector<kyDenseMatrix*> readBlocks() override
    {
        // Makes one square block per size, for example 3x3 and 4x4 for sizes 3 and 4. They are
        // allocated with new on each call and not kept here, so the caller has to take them over.
        std::vector<kyDenseMatrix*> out;
        for (int s : m_sizes)
            out.push_back(new kyDenseMatrix(s, s));
        return out;
    }

private:
    std::vector<int> m_sizes;
};

// The modal prompts, but the warnings about a net are the real message box
// (for its picture).
class RealWarnings : public ModalPrompts
{
public:
    int message(QWidget* parent, Icon icon, const QString& title, const QString& text, int buttons,
                int defaultButton) override
    {
        // Both conditions are needed: other warnings and the questions about the relative build
        // must still be answered by the base class, or a real box would wait for a step the test
        // does not supply. A box shown this way does not pass through the base class.
        if (icon == Warning && text.startsWith(QLatin1String("Net ")))
            return kyInteractivePrompts().message(parent, icon, title, text, buttons, defaultButton);
        return ModalPrompts::message(parent, icon, title, text, buttons, defaultButton);
    }
};

} // namespace

// A relative build that fails for a further net says which net and why in a
// warning over the dialog; the dialog stays open with the relative
// formulation off (its button stays checked, so that the next OK tries
// again), and nothing else changes.
TEST(CustomizeDialogGl, RelativeBuildThatFailsNamesTheNet)
{
    SettingsFolder folder("customize-relative-fails");
    ProjectScene p("customize-relative-fails", {QStringLiteral("--nets=2"), QStringLiteral("--grid=7x6")});
    ASSERT_TRUE(p.scene);
    kyQuadraticProblem* D = p.scene->problemSet->findProblem(1, 1, false, 0);
    ASSERT_TRUE(D);
    // The flexibility must still be unread at this point; once the real blocks were loaded,
    // replacing the source would come too late to make the build fail.
    ASSERT_TRUE(D->flexibilityPending());
    // Only net 1 gets the zero blocks. The default net keeps its own source, so its build succeeds
    // first and the failure falls on the further net.
    D->setFlexibilitySource(new ZeroFlexibility(D->primalBlockSizes));
    RealWarnings modal;
    kyWinDialogCustomize dialog;
    bool open = false, flag = true, checked = false;
    QString boxText;
    bool pictured = false;
    // The three steps follow the modal windows as they come up. pressOk in the first blocks while
    // the warning is open, so the second step runs inside it; the first then resumes and reads the
    // flags, and the third closes the dialog.
    const int result = runModal(
        dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                     clickButton(d.solverPage->m_radioRelative);
                     modal.clearTranscript();
                     pressOk(d);
                     open = d.isVisible();
                     flag = p.scene->solveSettings.relativeProblem;
                     checked = d.solverPage->m_radioRelative->isChecked();
                 }),
                 [&](QWidget* box) {
                     auto* message = qobject_cast<QMessageBox*>(box);
                     ASSERT_NE(message, nullptr);
                     boxText = message->text();
                     // Taken before accept(), while the box is still open and its layout is the
                     // one the user sees.
                     pictured = savePicture(*message, QStringLiteral("customize_relative_fails"));
                     message->accept();
                 },
                 onCustomize([&](kyWinDialogCustomize& d) { pressCancel(d); })});
    EXPECT_EQ(boxText, QStringLiteral("Net 1: the relative problem cannot be built: the dual operator of the net "
                                      "cannot be built or inverted. Choose another formulation."));
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(open);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(checked);
    // Two questions show that the default net was handled and that net 1 was asked about and tried
    // before it failed.
    EXPECT_EQ(modal.transcript().filter("Creation of the relative problem").size(), 2);
    EXPECT_EQ(result, QDialog::Rejected);
    // The default net's relative problem was built; the failed one holds nothing.
    EXPECT_EQ(p.loaded(0, 1), QVector<bool>({true, false}));
}

TEST(CustomizeDialog, OkRefusesAnInvalidCombinationWithAProject)
{
    SettingsFolder folder("customize-combination");
    ProjectScene p("customize-combination");
    ASSERT_TRUE(p.scene);
    ModalPrompts modal;
    struct Case {
        QRadioButton* Ui_Customize_Solver::*formulation;
        QRadioButton* Ui_Customize_Solver::*method;
        bool refused;
    };
    using U = Ui_Customize_Solver;
    // Covers both outcomes: LM is refused with primal but accepted with dual, so the pair decides
    // and not the method alone.
    for (const Case& c : {Case{&U::m_radioPrimal, &U::m_radio_IPM, true}, Case{&U::m_radioPrimal, &U::m_radio_LM, true},
                          Case{&U::m_radioDual, &U::m_radio_LM, false}, Case{&U::m_radioPrimal, &U::m_radio_GPM, false}}) {
        kyWinDialogCustomize dialog;
        bool open = false;
        // The prompts object is shared by all cases, so a refusal recorded by an earlier case
        // would otherwise be found again in a case that expects none.
        modal.clearTranscript();
        runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                     clickButton(d.solverPage->*c.formulation);
                     clickButton(d.solverPage->*c.method);
                     pressOk(d);
                     // Read before the page is put back to a valid choice and Cancel is pressed,
                     // since Cancel closes the dialog.
                     open = d.isVisible();
                     // Cancel refuses an invalid combination just as OK does, so method and
                     // formulation are both set to a valid pair first; otherwise the refused cases
                     // would never leave runModal.
                     d.solverPage->m_radio_ASM->setChecked(true);
                     d.solverPage->m_radioPrimal->setChecked(true);
                     pressCancel(d);
                 })});
        EXPECT_EQ(open, c.refused);
        EXPECT_EQ(modal.transcript().contains(refused), c.refused);
    }
}

TEST(CustomizeDialog, TypedFoldersTable)
{
    // The data and temp fields as typed, then OK: the keys written, the temp
    // folder of the run and whether a new session log was started.
    const QString existing = freshDir("customize-folders-data");
    const QString newTemp = freshDir("customize-folders-temp");
    struct Case {
        const char* label;
        QString data;
        // A marker is needed because the current temp folder is known only at run time; an empty
        // string would be typed into the field as it is.
        QString temp;   // "<same>" the current temp folder
        bool closed;
        QString dataKey;
        QString tempKey;
        bool newLog;
    };
    // The last row shows the order of the checks: the data folder is accepted and its key written
    // before the temp folder is refused, so a dialog that stays open may already have stored one
    // of the two.
    const Case cases[] = {
        {"a data folder that does not exist is refused", "/no/such/folder", "<same>", false, "", "", false},
        {"an empty data field passes and writes nothing", "", "<same>", true, "", "", false},
        {"an existing data folder is stored", existing, "<same>", true, existing, "", false},
        {"the same temp folder starts no new log", existing, "<same>", true, existing, "", false},
        {"a new temp folder is stored and gets the log", existing, newTemp, true, existing, newTemp, true},
        {"a temp folder that does not exist is refused", existing, "/no/such/temp", false, existing, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SettingsFolder folder("customize-folders");
        ProjectScene p("customize-folders");
        ASSERT_TRUE(p.scene);
        // The temp folder and the session log belong to the whole process and outlast the case, so
        // both are remembered here and put back at its end.
        const QString tempBefore = mainServices().tempPath();
        const QString logBefore = sessionLog.getFilePath();
        ModalPrompts modal;
        kyWinDialogCustomize dialog;
        bool open = false, active = false;
        runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                     active = d.isActiveWindow();
                     d.foldersPage->m_lineDataPath->setText(c.data);
                     // With the marker the field keeps the text the page gave it, and OK must then
                     // recognise the folder as unchanged: no key is written and no new log begins.
                     if (c.temp != "<same>")
                         d.foldersPage->m_lineTempPath->setText(c.temp);
                     modal.clearTranscript();
                     pressOk(d);
                     open = d.isVisible();
                     // A refused folder leaves the dialog open, and done() is then the only thing
                     // that ends the modal loop.
                     if (open)
                         d.done(-1);
                 })});
        EXPECT_TRUE(active);
        EXPECT_EQ(!open, c.closed);
        // The warning must appear exactly when the dialog stays open; a refusal without a message
        // fails as well as a message without a refusal.
        EXPECT_EQ(modal.transcript().contains("Warning: Please choose existing folder"), !c.closed);
        EXPECT_EQ(appSettings()->value("Data path").toString(), c.dataKey);
        EXPECT_EQ(appSettings()->value("Temp path").toString(), c.tempKey);
        EXPECT_EQ(mainServices().tempPath(), c.newLog ? newTemp : tempBefore);
        // Folders are compared and not file names: the log has to move to the new temp folder in
        // the one case that changes it and stay in its folder in the others.
        EXPECT_EQ(QFileInfo(sessionLog.getFilePath()).absolutePath(),
                  c.newLog ? newTemp : QFileInfo(logBefore).absolutePath());
        sessionLog.setFolder(QFileInfo(logBefore).absolutePath());
        headlessServices().setTempPath(tempBefore);
    }
}

TEST(CustomizeDialog, TheTestSolversTabFollowsTheThreeDBox)
{
    auto scene = makeDialogScene();
    scene->project.rigidityMatrix3dFiles = QStringList{"k3d.bin"};
    CurrentScene current(scene.get());
    kyWinDialogCustomize dialog;
    dialog.show();
    clickButton(dialog.solverPage->m_chk3D);
    ASSERT_TRUE(scene->solveSettings.solve3d);
    // Still enabled right after the 3D box is clicked: the page takes up the new setting only when
    // its tab becomes the current one, as the next lines show.
    EXPECT_TRUE(dialog.testSolversPage->m_chkDP_LM->isEnabled());
    dialog.tabWidget->setCurrentWidget(dialog.testSolversPage);
    EXPECT_FALSE(dialog.testSolversPage->m_chkDP_LM->isEnabled());
    EXPECT_TRUE(dialog.testSolversPage->m_chkDP_GPM->isEnabled());
}

TEST(CustomizeDialog, SettingsWrittenByThePagesReadBackAfterARestart)
{
    SettingsFolder folder("customize-restart");
    kyGlWidget view;
    CurrentScene current(nullptr, &view);
    const QString data = freshDir("restart-data");
    const QString temp = freshDir("restart-temp");
    const QString tempBefore = mainServices().tempPath();
    const QString logBefore = sessionLog.getFilePath();
    ModalPrompts modal;
    {
        // The inner scope destroys the dialog and its pages before the settings are restarted, so
        // that nothing built on the old settings object is still alive then.
        kyWinDialogCustomize dialog;
        runModal(dialog, {onCustomize([&](kyWinDialogCustomize& d) {
                     d.cameraPage->m_sliderCamWheel->setValue(50);
                     clickButton(d.cameraPage->m_checkCamReverseZoom);
                     // The answer has to be queued before the click, because the folder chooser
                     // opens and returns within the click itself. The same goes for the temp
                     // folder below.
                     modal.queueAnswer(data);
                     clickButton(d.foldersPage->m_buttonSelPath);
                     modal.queueAnswer(temp);
                     clickButton(d.foldersPage->m_buttonSelPath2);
                     d.lightPage->m_lightDial->setValue(120);
                     clickButton(d.lightPage->light_on);
                     // Without a project OK stores the light and stays open.
                     pressOk(d);
                     // Follows the OK that left the dialog open, and must not undo what that OK
                     // stored: the light keys are read back below.
                     pressCancel(d);
                 })});
    }
    restartAppSettings();
    // Fetched after the restart, since a pointer taken earlier would belong to the settings object
    // that was replaced.
    QSettings* s = appSettings();
    EXPECT_EQ(s->value("pxt_CameraMouseWheelKoef5").toInt(), 50);
    EXPECT_TRUE(s->value("CameraReverseWheel5").toBool());
    EXPECT_EQ(s->value("Data path").toString(), data);
    EXPECT_EQ(s->value("Temp path").toString(), temp);
    EXPECT_FLOAT_EQ(s->value("pxt_light_angle").toFloat(), 120.0f);
    // The box starts checked and was clicked once, so false is the stored change and not a
    // default.
    EXPECT_FALSE(s->value("pxt_light_on").toBool());
    // And the pages show them when built afresh.
    kyCustomizeCamera camera;
    EXPECT_EQ(camera.m_sliderCamWheel->value(), 50);
    EXPECT_TRUE(camera.m_checkCamReverseZoom->isChecked());
    kyCustomizeLight light;
    EXPECT_DOUBLE_EQ(light.light_angle->value(), 120.0);
    EXPECT_FALSE(light.light_on->isChecked());
    kyCustomizeFolders folders;
    EXPECT_EQ(folders.m_lineTempPath->text(), temp);
    // Puts the log and the temp folder back for the tests that follow, as the chooser above
    // changed the temp folder of the running process.
    sessionLog.setFolder(QFileInfo(logBefore).absolutePath());
    headlessServices().setTempPath(tempBefore);
}
