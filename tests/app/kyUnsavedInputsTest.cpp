// Inputs of the calculation that the project's files do not keep (the
// Operations tab's external-load switch, the Solver and Multinets pages,
// Tools > FFE order mode): results calculated with one of them away from
// what an open gives are saved where a reopen and Calculate give them, and
// left out, with a word on how to have them written, where it gives other
// ones; the project opened again calculates with what the files keep, and a
// save of those results writes them as a further reopen and Calculate give
// them.

#include "kyGeneratedWindow.h"
#include "kySavedResults.h"

#include "assembly/kyClampTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "commands/kyCommandAddClampProbe.h"
#include "commands/kyCommandModiFixtureSet.h"
#include "dialogs/kyCustomizeMultinet.h"
#include "dialogs/kyCustomizeSolver.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyTreeItemRoles.h"
#include "workspace/kyWinTreeOperation.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>

using namespace kybatchtest;

namespace {

// A clamp with a force on the default net, so that a save has a clamp
// result to write or leave out.
void addClamp(kyWinMain& window)
{
    kyNetScene& s = *window.currentScene();
    const QVector<int>& nodes = s.getCalcNetSet()->defaultNet()->nodes;
    window.undoStack->push(new kyCommandAddClampProbe(kyTERM_CLAMP, 0, nodes.at(nodes.size() / 3), kyV3d(0, 0, 1)));
    int at = -1;
    for (int t = 0; t < s.stageTermCount(); ++t)
        if (s.stageTermAt(t)->type == kyTERM_CLAMP)
            at = t;
    ASSERT_GE(at, 0);
    kyClampTerm force;
    force.partIndices = s.stageTermAt(at)->partIndices.mid(0, 1);
    force.forces = {kyV3d(0, 0, 120.0f)};
    window.undoStack->push(new kyCommandModiFixtureSet({at}, 0x200, force));
    window.undoStack->clear();
}

// A window on the project of the folder, with the clamp of addClamp.
void openWithClamp(std::unique_ptr<kyWinMain>& window, const QString& dir)
{
    window.reset(new kyWinMain);
    window->setupWindow();
    window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    if (window->currentScene())
        addClamp(*window);
}

// The stage tree's external-load switch of the current stage, clicked.
void switchLoad(kyWinMain& window)
{
    kyWinTreeOperation* tree = window.workPanel->stageTree();
    QTreeWidgetItem* stage = tree->topLevelItem(window.currentScene()->currentStage);
    ASSERT_NE(stage, nullptr);
    bool clicked = false;
    for (int i = 0; i < stage->childCount(); ++i)
        if (treeItemKind(stage->child(i)) == kyITEM_STAGE_LOAD) {
            window.workPanel->onItemClickOperations(stage->child(i), 0);
            clicked = true;
        }
    ASSERT_TRUE(clicked);
}

// The displacements along the normals at the default net's nodes.
std::vector<double> normalDisplacements(const kyNetScene& s)
{
    std::vector<double> out;
    for (int node : s.getCalcNetSet()->defaultNet()->nodes)
        out.push_back(double(s.complexNodes.at(node).displacement.dot(s.complexNodes.at(node).normal)));
    return out;
}

// How many entries differ by more than a part in 10^5 of the largest.
int differing(const std::vector<double>& a, const std::vector<double>& b)
{
    double scale = 0.0;
    for (double v : b)
        scale = std::max(scale, std::fabs(v));
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += std::fabs(a[i] - b[i]) > 1e-5 * scale ? 1 : 0;
    return n + int(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
}

// Every gravity value of the generated project's gravity matrices (only
// the 3-D problem's with onlyThreeD) set to 0: the external load switched
// on adds nothing (to the 3-D problem).
void zeroGravity(const QString& dir, bool onlyThreeD = false)
{
    const QByteArray list = readFile(dir + QStringLiteral("/proj_gravity.dat"));
    for (QByteArray line : list.split('\n')) {
        line = line.trimmed();
        if (!line.startsWith("GravityMatrix") || (onlyThreeD && !line.contains("3D")))
            continue;
        const QString name = dir + QLatin1Char('/') + QString::fromLatin1(line.mid(line.indexOf('=') + 1).trimmed());
        QByteArray bytes = readFile(name);
        // A name (int32 length, its characters, a NUL), the count and two
        // int32; then per node int32 n, int32 id and n float32.
        qint32 length = 0, count = 0;
        memcpy(&length, bytes.constData(), 4);
        int at = 4 + length + 1;
        memcpy(&count, bytes.constData() + at, 4);
        at += 12;
        for (int i = 0; i < count && at + 8 <= bytes.size(); ++i) {
            qint32 n = 0;
            memcpy(&n, bytes.constData() + at, 4);
            at += 8;
            for (int k = 0; k < n && at + 4 <= bytes.size(); ++k, at += 4)
                memset(bytes.data() + at, 0, 4);
        }
        writeFile(name, bytes);
    }
}

// A setting clicked on a page made for the click, as a user sets it.
using Click = std::function<void(kyWinMain&)>;
template <class Page>
Click onPage(std::function<void(Page&)> click)
{
    return [click](kyWinMain&) {
        Page page;
        click(page);
    };
}
Click solverPage(std::function<void(kyCustomizeSolver&)> click)
{
    return onPage<kyCustomizeSolver>(std::move(click));
}
Click multinetPage(std::function<void(kyCustomizeMultinet&)> click)
{
    return onPage<kyCustomizeMultinet>(std::move(click));
}
// The relative formulation, its problem built as the Customize dialog's OK
// builds it.
void relativeOn(kyWinMain& w)
{
    kyNetScene& s = *w.currentScene();
    for (int net = 0; net <= s.getCalcNetSet()->netCount(); ++net)
        ASSERT_TRUE(s.problemSet->createRelativeProblem(net, false));
    kyCustomizeSolver page;
    page.m_radioRelative->click();
}

// What a user's click leaves behind: the window looks at the results again
// once the click is done.
void clickDone(kyWinMain& window)
{
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
    QCoreApplication::processEvents();
}

// Tools > FFE order mode, switched.
void ffeOrderMode(kyWinMain& w)
{
    bool found = false;
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text() == QStringLiteral("FFE order mode")) {
            a->trigger();
            found = true;
        }
    ASSERT_TRUE(found);
}

struct Case {
    const char* what;
    QStringList project;   // generator options
    Click set;             // the setting away from what an open gives
    Click back;            // ... and back as the open gives it
    const char* said;      // the words that name what keeps the results out; empty: written
    bool changesResults;   // where left out: the reopen's Calculate gives other displacements
    Click prepare = nullptr;       // before the setting, kept throughout
    const char* prepared = "";     // what the prepared state alone keeps out
    std::function<void(const QString&)> files = nullptr; // the generated files changed
    bool saveAs = false;   // saved with Save project as... into a new folder
};

} // namespace

// Every setting of the Customize pages and of the Operations tab that a
// solve reads, set before a Calculate:
// - the save writes the displacements and the clamps' results exactly
//   where a reopen and Calculate give them (within a part in 10^5 of the
//   largest displacement): with another formulation or method, with
//   "Improve previous solution", with the external load of a stage switched
//   on that loads nothing; it leaves them out, saying once which input kept
//   them out and how to have them written, where the reopen calculates
//   other ones (the 3-D problem with whatever it reads, further nets, a
//   load that loads);
// - set and set back before the Calculate, the results calculated before
//   are current again, and a save writes them;
// - set back, the results are no longer current (the inputs in force are
//   not those they were calculated for): a save writes none, and a second
//   Calculate gives the results a save writes and a reopen calculates.
TEST(UnsavedInputs, SavedResultsAreThoseAReopenCalculates)
{
    const QStringList threePlates = {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"),
                                     QStringLiteral("--seed=3874")};
    const QStringList small = {QStringLiteral("--grid=7x5"), QStringLiteral("--seed=3875")};
    const QStringList small3d = {QStringLiteral("--grid=7x5"), QStringLiteral("--3d"), QStringLiteral("--seed=3876")};
    const QStringList twoNets = {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=2"),
                                 QStringLiteral("--seed=3877")};
    const QStringList threeNets = {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=3"),
                                   QStringLiteral("--seed=3878")};
    const char* load = "the external load of stage \"Stage 2\" switched on (Operations tab)";
    const char* threeD = "the 3D problem (Customize > Solver)";
    const char* further = "further nets solved after the default net (Customize > Multinets)";
    const Click asm_ = solverPage([](kyCustomizeSolver& p) { p.m_radio_ASM->click(); });
    const Click primal = solverPage([](kyCustomizeSolver& p) {
        p.m_radioPrimal->click();
        p.m_radio_ASM->click();
    });
    const Click on3d = solverPage([](kyCustomizeSolver& p) { p.m_chk3D->click(); });
    auto toggle = [](QCheckBox* (*box)(kyCustomizeSolver&)) {
        return solverPage([box](kyCustomizeSolver& p) { box(p)->click(); });
    };
    auto activeNet = [](Qt::CheckState state) {
        return multinetPage([state](kyCustomizeMultinet& p) {
            ASSERT_GE(p.m_tableWidget->rowCount(), 1);
            p.m_tableWidget->item(0, 0)->setCheckState(state);
        });
    };
    // The last further net first, or back.
    const Click swapNets = multinetPage([](kyCustomizeMultinet& p) {
        ASSERT_EQ(p.m_tableWidget->rowCount(), 2);
        p.onTableClicked(1, 0);
        p.m_buttonUp->click();
    });
    const Click bothActive = multinetPage([](kyCustomizeMultinet& p) {
        for (int r = 0; r < p.m_tableWidget->rowCount(); ++r)
            p.m_tableWidget->item(r, 0)->setCheckState(Qt::Checked);
    });
    const Case cases[] = {
        {"the external load switched on", threePlates, switchLoad, switchLoad, load, true},
        {"the external load switched on, saved as", threePlates, switchLoad, switchLoad, load, true, nullptr, "",
         nullptr, true},
        {"the external load switched on where it loads nothing", threePlates, switchLoad, switchLoad, "", false,
         nullptr, "", [](const QString& dir) { zeroGravity(dir); }},
        {"the dual problem", small, solverPage([](kyCustomizeSolver& p) { p.m_radioDual->click(); }), primal, "",
         false},
        {"the gradient projection method", small, solverPage([](kyCustomizeSolver& p) { p.m_radio_GPM->click(); }),
         asm_, "", false},
        {"the dual problem with Lemke's method", small,
         solverPage([](kyCustomizeSolver& p) {
             p.m_radioDual->click();
             p.m_radio_LM->click();
         }),
         primal, "", false},
        {"the dual problem with the interior point method", small,
         solverPage([](kyCustomizeSolver& p) {
             p.m_radioDual->click();
             p.m_radio_IPM->click();
         }),
         primal, "", false},
        {"the dual problem with the gradient projection method", small,
         solverPage([](kyCustomizeSolver& p) {
             p.m_radioDual->click();
             p.m_radio_GPM->click();
         }),
         primal, "", false},
        {"the relative problem", small, relativeOn, primal, "", false},
        {"the relative problem with the gradient projection method", small,
         [](kyWinMain& w) {
             relativeOn(w);
             kyCustomizeSolver page;
             page.m_radio_GPM->click();
         },
         primal, "", false},
        {"the relative problem with the interior point method", small,
         [](kyWinMain& w) {
             relativeOn(w);
             kyCustomizeSolver page;
             page.m_radio_IPM->click();
         },
         primal, "", false},
        {"Improve previous solution", small, toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkRefine; }),
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkRefine; }), "", false},
        {"the 3D problem", small3d, on3d, on3d, threeD, false},
        {"friction in 3D", small3d, toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkFriction; }),
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkFriction; }), threeD, false, on3d, threeD},
        {"the fixing in drills in 3D", small3d,
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkDrillFix; }),
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkDrillFix; }), threeD, false, on3d, threeD},
        {"no fixing in fasteners in 3D", small3d,
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkFastFix; }),
         toggle([](kyCustomizeSolver& p) -> QCheckBox* { return p.m_chkFastFix; }), threeD, false, on3d, threeD},
        {"another tangential gap limit in 3D", small3d,
         solverPage([](kyCustomizeSolver& p) { p.m_tangLimit->setValue(0.05); }),
         solverPage([](kyCustomizeSolver& p) { p.m_tangLimit->setValue(0.2); }), threeD, false, on3d, threeD},
        {"the FFE order mode in 3D", small3d, ffeOrderMode, ffeOrderMode, threeD, false, on3d, threeD},
        {"a further net active", twoNets, activeNet(Qt::Checked), activeNet(Qt::Unchecked), further, true},
        {"every net computed", twoNets, multinetPage([](kyCustomizeMultinet& p) { p.m_radioPrecise->click(); }),
         multinetPage([](kyCustomizeMultinet& p) { p.m_radioSelective->click(); }), further, true},
        {"the further nets in another order", threeNets, swapNets, swapNets, further, true, bothActive, further},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool written = QString::fromUtf8(c.said).isEmpty();
        const bool preparedWritten = QString::fromUtf8(c.prepared).isEmpty();
        const QString tag = QStringLiteral("unsaved-%1").arg(++number);
        unattendedPrompts().clearAnswers();
        unattendedPrompts().clearTranscript();
        QString dir;
        const std::unique_ptr<kyGenProject> gen = generate(tag, c.project, dir);
        ASSERT_TRUE(gen);
        if (c.files)
            c.files(dir);
        std::unique_ptr<kyWinMain> window;
        openWithClamp(window, dir);
        ASSERT_TRUE(window && window->currentScene());
        kyWinMain& w = *window;
        if (c.prepare)
            c.prepare(w);
        EXPECT_EQ(w.currentScene()->inputsTheFilesDoNotKeep().join(QStringLiteral(" and ")),
                  QString::fromUtf8(c.prepared));

        // Set and set back before a Calculate: what the solve reads is what
        // the Calculate before read, so its results are current again, the
        // Calculate button grey, and a save writes them (where the prepared
        // state keeps them out, it says so once).
        if (!c.saveAs) {
            w.onActionCalculate();
            ASSERT_TRUE(w.currentScene()->resultsCurrent());
            c.set(w);
            clickDone(w);
            c.back(w);
            clickDone(w);
            EXPECT_TRUE(w.currentScene()->resultsCurrent()) << "set and set back";
            EXPECT_EQ(w.toolBar->calcState(), 0) << "the Calculate button, set and set back";
            w.onActionSaveProject();
            const QString said = w.statusBar()->currentMessage();
            EXPECT_EQ(said.count(QStringLiteral("were not written")), preparedWritten ? 0 : 1) << said.toStdString();
            const SavedResults kept = compareSavedResults(*w.currentScene(), dir);
            ASSERT_TRUE(kept.failure.isEmpty()) << kept.failure.toStdString();
            EXPECT_EQ(kept.withResults, preparedWritten ? kept.rows : 0) << "set and set back";
            EXPECT_EQ(kept.differing, 0);
        }

        // Set, Calculate, Save.
        c.set(w);
        EXPECT_EQ(w.currentScene()->inputsTheFilesDoNotKeep().join(QStringLiteral(" and ")), QString::fromUtf8(c.said));
        w.onActionCalculate();
        ASSERT_TRUE(w.takeFailures().isEmpty());
        ASSERT_TRUE(w.currentScene()->resultsCurrent()) << "calculated";
        EXPECT_EQ(w.toolBar->calcState(), 0);
        const std::vector<double> withSetting = normalDisplacements(*w.currentScene());
        unattendedPrompts().clearTranscript();
        QString folder = dir;
        if (c.saveAs) {
            folder = dir + QStringLiteral("/copy");
            ASSERT_TRUE(QDir().mkpath(folder));
            unattendedPrompts().queueAnswer(folder + QStringLiteral("/proj.kvr"));
            w.onActionSaveProjectAs();
        } else {
            w.onActionSaveProject();
        }
        ASSERT_TRUE(w.takeFailures().isEmpty());
        const QString status = w.statusBar()->currentMessage();
        EXPECT_TRUE(status.startsWith(c.saveAs ? QStringLiteral("Project saved as ") : QStringLiteral("Project saved to ")))
            << status.toStdString();
        if (written) {
            EXPECT_FALSE(status.contains(QStringLiteral("not written"))) << status.toStdString();
        } else {
            EXPECT_EQ(status.count(QStringLiteral("were not written")), 1) << status.toStdString();
            EXPECT_TRUE(status.contains(QStringLiteral("The calculated displacements and clamp results were not "
                                                       "written: they were calculated with ")
                                        + QString::fromUtf8(c.said)))
                << status.toStdString();
            EXPECT_TRUE(status.contains(QStringLiteral(". To have them written, "))
                        && status.endsWith(QStringLiteral(", Calculate and save again")))
                << "how to have them written: " << status.toStdString();
        }
        EXPECT_FALSE(unattendedPrompts().transcript().join('\n').contains(QStringLiteral("not written"))) << "a box";
        {
            const QVector<float> clamps = savedClampResults(folder + QStringLiteral("/proj_stages.bin"));
            ASSERT_EQ(clamps.size(), 1);
            EXPECT_EQ(clamps.first() != kyThroughConnectionTerm::notComputed, written) << "the clamp result";
        }

        // Set back: the results held are not those of the inputs in force;
        // a save writes none and says so, once, naming no input. A second Calculate
        // gives the results of the state in force, which a save writes
        // where the prepared state keeps none out.
        c.back(w);
        clickDone(w);
        EXPECT_FALSE(w.currentScene()->resultsCurrent()) << "set back";
        EXPECT_EQ(w.toolBar->calcState(), 1) << "the Calculate button";
        if (!c.saveAs) {
            w.onActionSaveProject();
            const QString outdated = w.statusBar()->currentMessage();
            EXPECT_TRUE(outdated.endsWith(QStringLiteral(
                "The calculated displacements and clamp results were not written: the project has no results of "
                "its inputs as they stand. To have them written, Calculate and save again")))
                << outdated.toStdString();
            EXPECT_EQ(outdated.count(QStringLiteral("not written")), 1) << outdated.toStdString();
            EXPECT_FALSE(outdated.contains(QStringLiteral("calculated with"))) << outdated.toStdString();
            const SavedResults none = compareSavedResults(*w.currentScene(), dir);
            ASSERT_TRUE(none.failure.isEmpty()) << none.failure.toStdString();
            EXPECT_EQ(none.withResults, 0) << "results of another setting written";
            w.onActionCalculate();
            ASSERT_TRUE(w.currentScene()->resultsCurrent());
            w.onActionSaveProject();
            const SavedResults fresh = compareSavedResults(*w.currentScene(), dir);
            ASSERT_TRUE(fresh.failure.isEmpty()) << fresh.failure.toStdString();
            EXPECT_EQ(fresh.withResults, preparedWritten ? fresh.rows : 0);
            EXPECT_EQ(fresh.differing, 0);
            // Saved again as it was after the first Calculate.
            c.set(w);
            EXPECT_FALSE(w.currentScene()->resultsCurrent()) << "calculated with the setting back";
            w.onActionCalculate();
            w.onActionSaveProject();
        }

        // The project opened again, which calculates with the settings as
        // an open gives them. Where the save wrote results, they are those
        // of the open's Calculate and of a second one; where it left them
        // out, the reopen calculates other ones where the setting changes
        // the results (the generated three-dimensional stiffness moves no
        // node along its normal by a tangential row: the 3-D cases give the
        // same normal displacements here, and are left out of it).
        w.onActionOpenProject(folder + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(w.currentScene());
        EXPECT_TRUE(w.currentScene()->inputsTheFilesDoNotKeep().isEmpty());
        ASSERT_TRUE(w.currentScene()->resultsCurrent()) << "the open calculates";
        const int moved = differing(normalDisplacements(*w.currentScene()), withSetting);
        if (written) {
            EXPECT_EQ(moved, 0) << "the results of the setting are not those a reopen calculates";
        } else if (c.changesResults) {
            EXPECT_GT(moved, 0) << "the setting changes no result: the case shows nothing";
        }
        const SavedResults saved = compareSavedResults(*w.currentScene(), folder);
        ASSERT_TRUE(saved.failure.isEmpty()) << saved.failure.toStdString();
        EXPECT_GT(saved.rows, 0);
        EXPECT_EQ(saved.withResults, written ? saved.rows : 0) << "displacements written";
        EXPECT_EQ(saved.differing, 0) << saved.differing << " of " << saved.rows
                                      << " saved rows are not those of a reopen and Calculate";
        unattendedPrompts().clearAnswers();
    }
}

// The external load and the 3-D problem both on: the save names both, with
// both remedies, also where the 3-D problem's gravity matrices carry no
// load while the two-dimensional ones do (the 3-D results hold none of it,
// but the remedy for the 3-D problem alone would leave it); following the
// words, the next save writes the results. The project names only its
// two-dimensional gravity values: the three-dimensional ones come from its
// gravity-load list (Tools > Load gravity), without which the 3-D
// Calculate refuses the load.
TEST(UnsavedInputs, EveryInputThatKeepsResultsOutIsNamed)
{
    const char* said = "they were calculated with the external load of stage \"Stage 2\" switched on (Operations tab) "
                       "and the 3D problem (Customize > Solver), which the project's files do not keep (the project "
                       "opened again calculates without them). To have them written, switch that load off and "
                       "switch \"Solve 3D problem\" off, Calculate and save again";
    for (const bool loadOnlyIn2d : {false, true}) {
        SCOPED_TRACE(loadOnlyIn2d ? "the 3-D gravity matrices carry no load" : "both carry it");
        QString dir;
        const std::unique_ptr<kyGenProject> gen =
            generate(QStringLiteral("unsaved-both-%1").arg(int(loadOnlyIn2d)),
                     {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--3d"),
                      QStringLiteral("--grid=7x5"), QStringLiteral("--seed=3879")},
                     dir);
        ASSERT_TRUE(gen);
        if (loadOnlyIn2d)
            zeroGravity(dir, true);
        std::unique_ptr<kyWinMain> window;
        openWithClamp(window, dir);
        ASSERT_TRUE(window && window->currentScene());
        kyWinMain& w = *window;
        const Click on3d = solverPage([](kyCustomizeSolver& p) { p.m_chk3D->click(); });
        switchLoad(w);
        on3d(w);
        unattendedPrompts().queueAnswer(dir + QStringLiteral("/proj_gravity.dat"));
        w.onActionGravityLoad();
        w.onActionCalculate();
        ASSERT_TRUE(w.takeFailures().isEmpty());
        ASSERT_TRUE(w.currentScene()->resultsCurrent());
        w.onActionSaveProject();
        const QString status = w.statusBar()->currentMessage();
        EXPECT_TRUE(status.endsWith(QString::fromUtf8(said))) << status.toStdString();
        EXPECT_EQ(status.count(QStringLiteral("were not written")), 1) << status.toStdString();

        // As the words say.
        switchLoad(w);
        on3d(w);
        clickDone(w);
        w.onActionCalculate();
        ASSERT_TRUE(w.currentScene()->resultsCurrent());
        w.onActionSaveProject();
        EXPECT_FALSE(w.statusBar()->currentMessage().contains(QStringLiteral("not written")))
            << w.statusBar()->currentMessage().toStdString();
        const SavedResults saved = compareSavedResults(*w.currentScene(), dir);
        ASSERT_TRUE(saved.failure.isEmpty()) << saved.failure.toStdString();
        EXPECT_EQ(saved.withResults, saved.rows);
        EXPECT_EQ(saved.differing, 0);
    }
}

// An input switched away and back before the Calculate leaves nothing
// unsaved: the save writes the results.
TEST(UnsavedInputs, AnInputSwitchedBackIsSavedWithItsResults)
{
    GeneratedWindow w(QStringLiteral("unsaved-back"),
                      {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"), QStringLiteral("--seed=3871")});
    ASSERT_TRUE(w.scene());
    switchLoad(*w.window);
    w.window->onActionCalculate();
    switchLoad(*w.window);
    {
        kyCustomizeSolver page;
        page.m_radio_GPM->click();
        page.m_radio_ASM->click();
    }
    EXPECT_TRUE(w.scene()->inputsTheFilesDoNotKeep().isEmpty());
    w.window->onActionCalculate();
    ASSERT_TRUE(w.scene()->resultsCurrent());
    w.window->onActionSaveProject();
    EXPECT_FALSE(w.window->statusBar()->currentMessage().contains(QStringLiteral("not written")));
    const SavedResults saved = compareSavedResults(*w.scene(), w.dir);
    ASSERT_TRUE(saved.failure.isEmpty()) << saved.failure.toStdString();
    EXPECT_EQ(saved.withResults, saved.rows);
    EXPECT_EQ(saved.differing, 0);
}

// Initial gaps loaded from a gap file (floats of every digit) calculate the
// same after a save and reopen: the files keep every gap exactly.
TEST(UnsavedInputs, GapsFromAGapFileCalculateTheSameAfterASaveAndReopen)
{
    GeneratedWindow w(QStringLiteral("unsaved-gaps"), {QStringLiteral("--grid=7x5"), QStringLiteral("--gap-files=1")});
    ASSERT_TRUE(w.scene());
    const QStringList clouds = QDir(w.dir + QStringLiteral("/gapcloud")).entryList({QStringLiteral("*.bin")});
    ASSERT_FALSE(clouds.isEmpty());
    // The generated gaps have four decimals: the file's gaps get every
    // digit of a float (a count, then per sub-area its int32 count of gaps
    // and the gaps).
    QByteArray bytes = readFile(w.dir + QStringLiteral("/gapcloud/") + clouds.first());
    int changed = 0;
    for (int at = 4; at + 8 <= bytes.size();) {
        qint32 count = 0;
        memcpy(&count, bytes.constData() + at, 4);
        ASSERT_GE(count, 0);
        at += 4;
        for (int k = 0; k < count && at + 4 <= bytes.size(); ++k, at += 4) {
            float g = 0.0f;
            memcpy(&g, bytes.constData() + at, 4);
            if (g == -5000.0f)
                continue;
            g = g * 1.2345678f + 1e-7f * float(k + 1);
            memcpy(bytes.data() + at, &g, 4);
            changed += QByteArray::number(double(g), 'g', 6).toFloat() != g ? 1 : 0;
        }
    }
    ASSERT_GT(changed, 0) << "no gap beyond six digits";
    const QString file = w.dir + QStringLiteral("/digits.bin");
    writeFile(file, bytes);
    unattendedPrompts().queueAnswer(file);
    w.window->onActionLoadGapFromBin();
    ASSERT_TRUE(w.window->takeFailures().isEmpty());
    w.window->onActionCalculate();
    ASSERT_TRUE(w.scene()->resultsCurrent());
    const QByteArray digest = w.scene()->calculationInputDigest();
    w.window->onActionSaveProject();
    w.window->onActionOpenProject(w.dir + QStringLiteral("/proj.kvr"));
    ASSERT_TRUE(w.scene());
    EXPECT_TRUE(w.scene()->calculationInputDigest() == digest) << "the reopened project solves another problem";
    const SavedResults saved = compareSavedResults(*w.scene(), w.dir);
    ASSERT_TRUE(saved.failure.isEmpty()) << saved.failure.toStdString();
    EXPECT_EQ(saved.withResults, saved.rows);
    EXPECT_EQ(saved.differing, 0);
}
