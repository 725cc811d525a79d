// The stencil actions of the main window, driven without menus: the loading
// mode question and the stg data run, the ".stg" templates of every stencil,
// and the reset from several files with its messages.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyCounted.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyStencil.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"
#include "workspace/kyWinTreeInitGap.h"
#include "workspace/kyWinWork.h"

#include <QAbstractButton>
#include <QDir>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <memory>

using namespace kybatchtest;

namespace {

struct OpenWindow : GeneratedWindow {
    using GeneratedWindow::GeneratedWindow;
};

} // namespace

// The mode question offers the buttons of the point kinds present.
TEST(WinMainStencils, LoadingModeQuestion)
{
    struct Case {
        bool ab, cd;
        QStringList buttons;
        QString text;
    };
    const Case cases[] = {
        {true, false, {"Standard loading", "Auto A/B", "Cancel"}, "There are A and B points in stg template."},
        {false, true, {"Standard loading", "Auto C/D", "Cancel"}, "There are A, B, C and D points in stg template."},
        {true, true,
         {"Standard loading", "Auto A/B", "Auto C/D", "Auto A/B/C/D", "Mix A/B and C/D", "Cancel"},
         "There are A, B, C and D points in stg template."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(kyWinMain::createStgLoadingModeBox(nullptr, c.ab, c.cd));
        QStringList names;
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::NoRole)
                names << b->text();
        std::sort(names.begin(), names.end());
        QStringList expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        EXPECT_EQ(box->text(), c.text);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Loading gap to stg points"));
        EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("Cancel"));
        // The detail view keeps the lines, not their CR LF ends.
        EXPECT_TRUE(box->detailedText().remove('\r').endsWith(
            "\n\nReminder: outside the designated area the initial gap values will NOT change"));
        EXPECT_TRUE(box->detailedText().startsWith("Information about the required file format:"));
    }
}

// The stg data action: the question (the generator's stencils have A and B
// points), the file, the run into "gaps_TEST".
TEST(WinMainStencils, ReadStgDataAsksTheModeAndRuns)
{
    OpenWindow w(QStringLiteral("win-stg-data"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    ASSERT_EQ(w.scene()->stencils.size(), 1);
    // Masters 1, 3, 5, 7, 9: A1, A3, P5, B7, B9; mode 1 takes all five.
    writeFile(w.dir + QStringLiteral("/ab.txt"), "0.1 0.2\r\n0.3 0.4 0.5\r\n");
    unattendedPrompts().queueAnswer(QStringLiteral("Auto A/B"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/ab.txt"));
    w.window->onActionReadStgData();
    const QStringList t = unattendedPrompts().transcript();
    ASSERT_GE(t.size(), 2);
    EXPECT_EQ(t.at(0), QStringLiteral("Loading gap to stg points: There are A and B points in stg template."));
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/gaps_TEST/ab_lin/initGap0.bin")));
    EXPECT_FALSE(t.join('\n').contains(QStringLiteral("Gaps were not loaded")));

    // Cancel ends the action; a run that fails says so.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(QStringLiteral("Cancel"));
    w.window->onActionReadStgData();
    EXPECT_EQ(unattendedPrompts().transcript().size(), 1);
    unattendedPrompts().queueAnswer(QStringLiteral("Standard loading"));
    unattendedPrompts().queueAnswer(w.dir + QStringLiteral("/missing.txt"));
    w.window->onActionReadStgData();
    EXPECT_TRUE(unattendedPrompts().transcript().last().startsWith(
        QStringLiteral("Error: Gaps were not loaded. Check file or stg template\r\n")))
        << unattendedPrompts().transcript().last().toStdString();
    EXPECT_TRUE(unattendedPrompts().transcript().last().contains(QStringLiteral("\r\nCannot open the file missing.txt")));
}

// A malformed gap data file is refused before anything is written or
// changed: the message names the file and the line and says what the line
// should hold; no folder under "gaps_TEST", the initial gaps, the stencils
// and the results' state as they were, and no progress bar left behind. A
// good file says where its gaps went.
TEST(WinMainStencils, MalformedStgDataChangesNothing)
{
    OpenWindow w(QStringLiteral("win-stg-bad"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    ASSERT_EQ(w.scene()->stencils.size(), 1);
    ASSERT_EQ(w.scene()->stencils.at(0)->masterIndices.size(), 5);
    w.scene()->setCalcOutdated(false);
    QVector<QVector<float>> gaps;
    w.scene()->getSubAreaGaps(gaps);
    const QByteArray stencils = kyStencil::fileContent(w.scene()->stencils);
    struct Case {
        const char* mode;
        const char* name;
        QByteArray text;
        QString said;
    };
    const Case cases[] = {
        // The second sample one value short (the first is good).
        {"Standard loading", "short", "0.1 0.2 0.3 0.4 0.5\r\n\r\n0.1 0.2 0.3\r\n",
         "short.txt, line 3: 3 values; a line holds one value per master point of the stg template (5)"},
        {"Auto A/B", "word", "0.1 0.2\r\nx 0.4 0.5\r\n", "word.txt, line 2: value 1 is not a gap value: x"},
        {"Auto A/B", "ab", "0.1 0.2\r\n0.3 0.4\r\n",
         "ab.txt, lines 1 and 2: 4 values; two lines hold the values of the 5 A/B master points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = w.dir + '/' + c.name + ".txt";
        writeFile(file, c.text);
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(QString::fromLatin1(c.mode));
        unattendedPrompts().queueAnswer(file);
        w.window->onActionReadStgData();
        const QString shown = unattendedPrompts().transcript().join('\n');
        EXPECT_TRUE(shown.contains('\n' + c.said)) << shown.toStdString();
        EXPECT_FALSE(QFileInfo::exists(w.dir + "/gaps_TEST/" + c.name + "_lin"));
        QVector<QVector<float>> after;
        w.scene()->getSubAreaGaps(after);
        EXPECT_EQ(after, gaps);
        EXPECT_EQ(kyStencil::fileContent(w.scene()->stencils), stencils);
        EXPECT_FALSE(w.scene()->calcOutdated);
        EXPECT_EQ(w.window->progressBar, nullptr);
    }
    writeFile(w.dir + "/good.txt", "0.1 0.2 0.3 0.4 0.5\r\n0.2 0.2 0.3 0.4 0.5\r\n");
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(QStringLiteral("Standard loading"));
    unattendedPrompts().queueAnswer(w.dir + "/good.txt");
    w.window->onActionReadStgData();
    EXPECT_TRUE(unattendedPrompts().transcript().last().contains(
        "2 initial gaps interpolated from good.txt written to gaps_TEST/good_lin/"))
        << unattendedPrompts().transcript().join('\n').toStdString();
    EXPECT_EQ(w.window->progressBar, nullptr);
}

// The stg data run ends by interpolating the stencils' own values again,
// which becomes the project's initial gap: the box says how many layer
// pairs that changed and that the project is modified, and the window
// counts the project as modified. A second run, which changes nothing
// more, says nothing of it.
TEST(WinMainStencils, ReadStgDataSaysItReplacedTheInitialGap)
{
    OpenWindow w(QStringLiteral("win-stg-replaced"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    ASSERT_FALSE(w.window->projectModified());
    auto initialGaps = [&w]() {
        QVector<float> out;
        for (const kySubArea& area : w.scene()->subAreas)
            for (const kyLayerGap& g : area.gaps)
                out.append(g.initialGap);
        return out;
    };
    const QVector<float> before = initialGaps();
    writeFile(w.dir + "/good.txt", "0.1 0.2 0.3 0.4 0.5\r\n");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QVector<float> was = initialGaps();
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(QStringLiteral("Standard loading"));
        unattendedPrompts().queueAnswer(w.dir + "/good.txt");
        w.window->onActionReadStgData();
        const QVector<float> now = initialGaps();
        ASSERT_EQ(now.size(), was.size());
        int changed = 0;
        for (int i = 0; i < now.size(); ++i)
            changed += now.at(i) != was.at(i) ? 1 : 0;
        const QString box = unattendedPrompts().transcript().last();
        EXPECT_TRUE(box.startsWith("Loading gap to stg points: 1 initial gap interpolated from good.txt written to "
                                   "gaps_TEST/good_lin/"))
            << box.toStdString();
        const QString sentence = QStringLiteral("\r\nAt the end the stencils' own values were interpolated again, "
                                                "and the project's initial gap is now that interpolation (%1 changed): "
                                                "the project is modified; save it to keep the change, or close it "
                                                "without saving to drop it.");
        if (run == 0) {
            ASSERT_GT(changed, 0) << "the stencils' interpolation differs from the project's initial gap";
            EXPECT_TRUE(box.endsWith(sentence.arg(counted(changed, QStringLiteral("layer pair"))))) << box.toStdString();
            w.pictureBox(QStringLiteral("Loading gap to stg points"), QStringLiteral("stgDataReplaced"));
        } else {
            EXPECT_EQ(changed, 0);
            EXPECT_FALSE(box.contains(QStringLiteral("At the end"))) << box.toStdString();
        }
        EXPECT_TRUE(w.window->projectModified());
    }
    EXPECT_NE(initialGaps(), before);
}

// Saving writes one template per stencil, named after its parts; a name
// without ".stg" gets them too, so no stencil overwrites another.
TEST(WinMainStencils, SaveWritesOneTemplatePerStencil)
{
    OpenWindow w(QStringLiteral("win-stg-save"), {QStringLiteral("--grid=5x4"), QStringLiteral("--plates=3")});
    ASSERT_TRUE(w.scene());
    ASSERT_EQ(w.scene()->stencils.size(), 2);
    const QString out = kytest::freshDir(QStringLiteral("win-stg-save-out"));
    unattendedPrompts().queueAnswer(out + QStringLiteral("/tmpl.stg"));
    w.window->onActionSaveGapStencil();
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/tmpl_0_1.stg")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/tmpl_1_2.stg")));
    // The names differ from the one chosen: the message gives them.
    EXPECT_EQ(unattendedPrompts().transcript().last(),
              QStringLiteral("Save Current stencil...: Stencil templates written:\r\n") + out
                  + QStringLiteral("/tmpl_0_1.stg\r\n") + out + QStringLiteral("/tmpl_1_2.stg"));
    unattendedPrompts().queueAnswer(out + QStringLiteral("/plain"));
    w.window->onActionSaveGapStencil();
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/plain_0_1.stg")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/plain_1_2.stg")));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/plain")));

    // A folder that does not exist: nothing written, the failure shown.
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(out + QStringLiteral("/none/tmpl.stg"));
    w.window->onActionSaveGapStencil();
    ASSERT_EQ(unattendedPrompts().transcript().size(), 2);
    EXPECT_TRUE(unattendedPrompts().transcript().at(1).startsWith(QStringLiteral("Error writing stg file: ")));
}

// The reset from several files: each file that cannot be opened adds its
// line to the growing message; a format error names its line; a good file
// is read.
TEST(WinMainStencils, ResetFromSeveralFiles)
{
    OpenWindow w(QStringLiteral("win-stg-reset"), {QStringLiteral("--grid=5x4"), QStringLiteral("--stencil-field")});
    ASSERT_TRUE(w.scene());
    const QString field = w.dir + QStringLiteral("/") + w.gen->stencilFieldFile(0);
    writeFile(w.dir + QStringLiteral("/bad.stg"), "method = 1\r\nnumSlots = 1\r\nnumPoints = 0\r\nslotParts1 = 0\r\n");
    unattendedPrompts().queueAnswer(QStringList{w.dir + QStringLiteral("/a.stg"), w.dir + QStringLiteral("/b.stg"),
                                                w.dir + QStringLiteral("/bad.stg"), field});
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok)); // rewrite the project's stencil of parts 0 and 1
    w.window->onActionResetGapWithStencil();
    const QStringList t = unattendedPrompts().transcript();
    ASSERT_EQ(t.size(), 6);
    EXPECT_EQ(t.at(1), QStringLiteral("Error reading stg file: ") + w.dir + QStringLiteral("\nCan't open file : \na.stg\n"));
    EXPECT_EQ(t.at(2), QStringLiteral("Error reading stg file: ") + w.dir
                           + QStringLiteral("\nCan't open file : \na.stg\n\nCan't open file : \nb.stg\n"));
    EXPECT_EQ(t.at(3), QStringLiteral("Error reading gap file: Can't read file :\nbad.stg   at line : 4\n"));
    EXPECT_EQ(t.at(4), QStringLiteral("Read init gap stencil: Do you want to rewrite existing stencil?"));
    // The end says what the file that was read did.
    EXPECT_TRUE(t.at(5).startsWith(QStringLiteral("Reset stg template: ") + w.gen->stencilFieldFile(0)
                                   + QStringLiteral(": the stencil of ")))
        << qPrintable(t.at(5));
    EXPECT_TRUE(t.at(5).contains(QStringLiteral(" rewritten: 18 points, "))) << qPrintable(t.at(5));
    ASSERT_EQ(w.scene()->stencils.size(), 1);
    EXPECT_EQ(w.scene()->stencils.at(0)->pointCount(), 18);
    // The workspace's stencil tree shows the stencil read, not the one before.
    const kyStencil& read = *w.scene()->stencils.at(0);
    QTreeWidget* tree = w.window->workPanel->initGapTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->childCount(), read.masterIndices.size());
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->childCount(), read.slaveIndices.size());
}

// The view toolbar's interpolation on stencils measured on the generator's
// known field (read by the reset action): every layer pair gets the field's
// value within the method's error (the bounds of the scene's stencil tests),
// the stencils are written to the project's stencil file (named after the
// project when it has none), and the initial-gap files are copied into the
// project's "BestFit" folder when it exists; when it does not, the log says
// so.
TEST(WinMainStencils, InterpolationActionFollowsTheKnownField)
{
    OpenWindow w(QStringLiteral("win-interp"),
                 {QStringLiteral("--grid=13x7"), QStringLiteral("--plates=3"), QStringLiteral("--stencil-field")});
    kyNetScene* scene = w.scene();
    ASSERT_TRUE(scene);
    qDeleteAll(scene->stencils);
    scene->stencils.clear();
    scene->stencilFlags.clear();
    unattendedPrompts().queueAnswer(QStringList{w.dir + QStringLiteral("/") + w.gen->stencilFieldFile(0),
                                                w.dir + QStringLiteral("/") + w.gen->stencilFieldFile(1)});
    w.window->toolBar->action(kyToolBar::ResetStgTemplate)->trigger();
    ASSERT_EQ(scene->stencils.size(), 2) << qPrintable(w.transcript());
    const QString log = kytest::freshDir(QStringLiteral("win-interp-log"));
    sessionLog.setFolder(log);

    QAction* interpolate = w.window->leftToolBar->action(kyLeftToolBar::InterpInitGap);
    const struct {
        int type;
        float tolerance;
    } kinds[] = {{0, 2.5e-3f}, {2, 1e-4f}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        for (kySubArea& s : scene->subAreas)
            for (kyLayerGap& g : s.gaps)
                g.initialGap = 7.0f;
        scene->interpolationType = k.type;
        scene->setCalcOutdated(false);
        unattendedPrompts().clearTranscript();
        interpolate->trigger();
        EXPECT_TRUE(unattendedPrompts().transcript().isEmpty()) << qPrintable(w.transcript());
        EXPECT_FALSE(interpolate->isChecked());
        EXPECT_TRUE(scene->calcOutdated);
        EXPECT_EQ(w.window->toolBar->calcState(), 1);
        int pairs = 0;
        for (const kySubArea& s : scene->subAreas)
            for (int g = 0; g + 1 < s.layerCount(); ++g) {
                const kyV3d x = scene->complexNodes.at(s.nodeAt(g)).position;
                const float expected = float(w.gen->stencilField(s.parts.at(g), x.x, x.y));
                ASSERT_NEAR(s.gaps.at(g).initialGap, expected, k.tolerance) << x.x << " " << x.y << " pair " << g;
                ++pairs;
            }
        EXPECT_EQ(pairs, 13 * 7 * 2);
    }
    // The project's stencil file holds both stencils.
    const QString stencilFile = scene->project.initGapStencilFile;
    QVector<kyStencil*> saved;
    ASSERT_EQ(kyStencil::loadFile(stencilFile, saved), 0) << qPrintable(stencilFile);
    EXPECT_EQ(saved.size(), 2);
    qDeleteAll(saved);
    saved.clear();
    EXPECT_TRUE(readFile(sessionLog.getFilePath())
                    .contains("the initial-gap files were not written: the folder " + w.dir.toUtf8()
                              + "/BestFit/ does not exist"));
    // The status bar says what the interpolation set and wrote.
    EXPECT_EQ(w.window->statusBar()->currentMessage(),
              QStringLiteral("Initial gap of %1 layer pairs interpolated; stencils written to %2")
                  .arg(13 * 7 * 2)
                  .arg(QFileInfo(stencilFile).fileName()));

    // With a "BestFit" folder and no stencil file named by the project: the
    // copies, and a stencil file named after the project in its folder.
    ASSERT_TRUE(QDir(w.dir).mkdir(QStringLiteral("BestFit")));
    scene->project.initGapStencilFile.clear();
    interpolate->trigger();
    EXPECT_TRUE(QFile::exists(w.dir + QStringLiteral("/BestFit/BestFit_initgap0.dat")));
    EXPECT_TRUE(w.window->statusBar()->currentMessage().endsWith(
        QStringLiteral("; copies: BestFit/BestFit_initgap0.dat")))
        << qPrintable(w.window->statusBar()->currentMessage());
    EXPECT_EQ(scene->project.initGapStencilFile, w.dir + QStringLiteral("/proj_initGapStencil.bin"));
    ASSERT_EQ(kyStencil::loadFile(scene->project.initGapStencilFile, saved), 0);
    EXPECT_EQ(saved.size(), 2);
    qDeleteAll(saved);
}
