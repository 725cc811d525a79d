// Inputs of the calculation that the project's files do not keep (the
// Operations tab's external-load switch, the Solver and Multinets pages):
// results calculated with one of them away from what an open gives are no
// results of the project as saved. A save after such a Calculate writes no
// displacements and no clamp results, and says once why; the project opened
// again calculates with what the files keep, and a save of those results
// writes them as a further reopen and Calculate give them.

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

#include <QCheckBox>
#include <QDir>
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

struct Case {
    const char* what;
    QStringList project; // generator options
    std::function<void(kyWinMain&)> set; // the input away from what an open gives
    const char* said;    // the words that name it
    bool changesResults; // the reopened project's Calculate gives other displacements
    bool saveAs = false; // saved with Save project as... into a new folder
};

} // namespace

// Each input the files do not keep, set before a Calculate: the save writes
// no result columns (no displacement in the default net's initial-gap file,
// every clamp's result "not computed") and says once which input kept them
// out; the project opened again holds the input as an open gives it and
// calculates; saved then, it writes the displacements and clamp results,
// and a reopen and Calculate of that save gives the same rows.
TEST(UnsavedInputs, ResultsOfInputsTheFilesDoNotKeepAreNotSaved)
{
    const QStringList threePlates = {QStringLiteral("--plates=3"), QStringLiteral("--fixed=0"),
                                     QStringLiteral("--seed=3870")};
    const QStringList small = {QStringLiteral("--grid=7x5")};
    auto solverPage = [](std::function<void(kyCustomizeSolver&)> click) {
        return [click](kyWinMain&) {
            kyCustomizeSolver page;
            click(page);
        };
    };
    const Case cases[] = {
        {"the external load switched on", threePlates, switchLoad,
         "the external load of stage \"Stage 2\" switched on (Operations tab)", true},
        {"the external load switched on, saved as", threePlates, switchLoad,
         "the external load of stage \"Stage 2\" switched on (Operations tab)", true, true},
        {"the dual problem", small, solverPage([](kyCustomizeSolver& p) { p.m_radioDual->click(); }),
         "the dual problem (Customize > Solver)", false},
        {"the gradient projection method", small, solverPage([](kyCustomizeSolver& p) { p.m_radio_GPM->click(); }),
         "the gradient projection method (Customize > Solver)", false},
        {"the dual problem with Lemke's method", small,
         solverPage([](kyCustomizeSolver& p) {
             p.m_radioDual->click();
             p.m_radio_LM->click();
         }),
         "the dual problem (Customize > Solver) and Lemke's method (Customize > Solver)", false},
        {"the relative problem", small,
         [](kyWinMain& w) {
             ASSERT_TRUE(w.currentScene()->problemSet->createRelativeProblem(0, false));
             kyCustomizeSolver page;
             page.m_radioRelative->click();
         },
         "the relative problem (Customize > Solver)", false},
        {"Improve previous solution", small, solverPage([](kyCustomizeSolver& p) { p.m_chkRefine->click(); }),
         "\"Improve previous solution\" (Customize > Solver)", false},
        {"the 3D problem", {QStringLiteral("--grid=7x5"), QStringLiteral("--3d")},
         solverPage([](kyCustomizeSolver& p) { p.m_chk3D->click(); }), "the 3D problem (Customize > Solver)", false},
        {"a further net active", {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=2")},
         [](kyWinMain&) {
             kyCustomizeMultinet page;
             ASSERT_GE(page.m_tableWidget->rowCount(), 1);
             page.m_tableWidget->item(0, 0)->setCheckState(Qt::Checked);
         },
         "further nets solved after the default net (Customize > Multinets)", false},
        {"every net computed", {QStringLiteral("--grid=7x5"), QStringLiteral("--nets=2")},
         [](kyWinMain&) {
             kyCustomizeMultinet page;
             page.m_radioPrecise->click();
         },
         "further nets solved after the default net (Customize > Multinets)", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeneratedWindow w(QStringLiteral("unsaved-%1").arg(++number), c.project);
        ASSERT_TRUE(w.scene());
        addClamp(*w.window);
        ASSERT_TRUE(w.scene()->inputsTheFilesDoNotKeep().isEmpty());
        c.set(*w.window);
        EXPECT_EQ(w.scene()->inputsTheFilesDoNotKeep().join(QStringLiteral(" and ")), QString::fromUtf8(c.said));
        w.window->onActionCalculate();
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        ASSERT_TRUE(w.scene()->resultsCurrent()) << "calculated";
        EXPECT_EQ(w.window->toolBar->calcState(), 0);
        const std::vector<double> withInput = normalDisplacements(*w.scene());

        // The save leaves the results out, and says why once.
        unattendedPrompts().clearTranscript();
        QString folder = w.dir;
        if (c.saveAs) {
            folder = w.dir + QStringLiteral("/copy");
            ASSERT_TRUE(QDir().mkpath(folder));
            unattendedPrompts().queueAnswer(folder + QStringLiteral("/proj.kvr"));
            w.window->onActionSaveProjectAs();
        } else {
            w.window->onActionSaveProject();
        }
        ASSERT_TRUE(w.window->takeFailures().isEmpty());
        const QString status = w.window->statusBar()->currentMessage();
        EXPECT_TRUE(status.startsWith(c.saveAs ? QStringLiteral("Project saved as ") : QStringLiteral("Project saved to ")))
            << status.toStdString();
        EXPECT_EQ(status.count(QStringLiteral("were not written")), 1) << status.toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral("The calculated displacements and clamp results were not written: "
                                                   "they were calculated with ")
                                    + QString::fromUtf8(c.said)))
            << status.toStdString();
        EXPECT_FALSE(w.transcript().contains(QStringLiteral("not written"))) << "a box: " << w.transcript().toStdString();
        const SavedResults saved = compareSavedResults(*w.scene(), folder);
        ASSERT_TRUE(saved.failure.isEmpty()) << saved.failure.toStdString();
        EXPECT_GT(saved.rows, 0);
        EXPECT_EQ(saved.withResults, 0) << "displacements written";
        const QVector<float> clamps = savedClampResults(folder + QStringLiteral("/proj_stages.bin"));
        ASSERT_EQ(clamps.size(), 1);
        EXPECT_EQ(clamps.first(), kyThroughConnectionTerm::notComputed) << "a clamp result written";

        // The project opened again: the input as an open gives it; its
        // Calculate is what the save's results would have had to be.
        w.window->onActionOpenProject(folder + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(w.scene());
        EXPECT_TRUE(w.scene()->inputsTheFilesDoNotKeep().isEmpty());
        w.window->onActionCalculate();
        ASSERT_TRUE(w.scene()->resultsCurrent());
        const int moved = differing(normalDisplacements(*w.scene()), withInput);
        if (c.changesResults) {
            EXPECT_GT(moved, 0) << "the input changes no result: the case shows nothing";
        }

        // Saved with the inputs as an open gives them: written, and a
        // reopen and Calculate of that save gives the same rows.
        w.window->onActionSaveProject();
        EXPECT_FALSE(w.window->statusBar()->currentMessage().contains(QStringLiteral("not written")));
        w.window->onActionOpenProject(folder + QStringLiteral("/proj.kvr"));
        ASSERT_TRUE(w.scene());
        const SavedResults again = compareSavedResults(*w.scene(), folder);
        ASSERT_TRUE(again.failure.isEmpty()) << again.failure.toStdString();
        EXPECT_EQ(again.withResults, again.rows) << "displacements written";
        EXPECT_EQ(again.differing, 0) << again.differing << " of " << again.rows
                                      << " saved rows are not those of a reopen and Calculate";
        const QVector<float> clampsAgain = savedClampResults(folder + QStringLiteral("/proj_stages.bin"));
        ASSERT_EQ(clampsAgain.size(), 1);
        EXPECT_NE(clampsAgain.first(), kyThroughConnectionTerm::notComputed) << "the clamp result left out";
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
