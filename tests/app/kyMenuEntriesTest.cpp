// The menu entries of the actions that no toolbar button reaches: walking
// the menu bar finds each one in its menu with a status tip; each is off
// without a project (the coupling's entries also without the project's
// external-solver model) and, triggered, reaches its action.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"
#include "gaps/kyCfemModel.h"
#include "view3d/kyGlWidget.h"
#include "view3d/kyMonitorLabelChecks.h"
#include "workspace/kyLeftToolBar.h"

#include <QAction>
#include <QDir>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace kybatchtest;

namespace {

// Every entry of the menu bar by its path ("Menu/Entry", the menu titles
// without their "&"), after each menu was announced as opening.
QMap<QString, QAction*> walkMenus(QMenuBar* bar)
{
    QMap<QString, QAction*> out;
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            if (a->menu())
                walk(a->menu(), path + a->text().remove('&') + '/');
            else
                out.insert(path + a->text().remove('&'), a);
        }
    };
    for (QAction* a : bar->actions())
        walk(a->menu(), a->text().remove('&') + '/');
    return out;
}

QString transcript()
{
    return unattendedPrompts().transcript().join('\n');
}

// The entries and what they need: 0 a project, 1 the project's
// external-solver model, 2 nothing.
const struct {
    const char* path;
    int needs;
} entries[] = {
    {"File/Export contact zone", 0},         {"View/Separate junction area", 2},
    {"View/Reset hole normals", 0},          {"View/Invert monitor points", 0},
    {"View/Hide all test views", 0},         {"Gap/Load Best Fit pattern", 0},
    {"Gap/Import Best Fit measurements", 0}, {"Gap/Reset Init gap with Best Fit gap", 0},
    {"Fastening/Load fastenings for order", 0}, {"Tools/Load coordinate grid", 0},
    {"Tools/Load CFEM points", 1},           {"Tools/Run CFEM", 1},
    {"Tools/FFE order mode", 0},
};

} // namespace

TEST(MenuEntries, EveryActionWithoutAButtonHasAnEntryThatReachesIt)
{
    // Without a project: present, with a status tip, off unless they need
    // nothing.
    {
        unattendedPrompts().clearTranscript();
        kyWinMain empty;
        empty.setupWindow();
        const QMap<QString, QAction*> found = walkMenus(empty.mainMenu);
        for (const auto& e : entries) {
            SCOPED_TRACE(e.path);
            QAction* a = found.value(QString::fromLatin1(e.path));
            ASSERT_NE(a, nullptr);
            EXPECT_FALSE(a->statusTip().isEmpty());
            EXPECT_EQ(a->isEnabled(), e.needs == 2);
        }
    }

    GeneratedWindow w(QStringLiteral("menu-walk"),
                      {QStringLiteral("--grid=5x4"), QStringLiteral("--cfem"), QStringLiteral("--no-reference")});
    kyWinMain* win = w.window;
    kyNetScene* scene = w.scene();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->cfemModel && scene->cfemModel->bdfModel) << qPrintable(w.transcript());
    const QString data = win->dataPath();
    // A run of the coupling that fails at once: no solver there.
    appSettings()->setValue(QStringLiteral("CFEM solver"), w.dir + QStringLiteral("/no-solver"));

    // Each row: trigger, then what shows that the action ran.
    auto saysFirst = [](const QString& line) {
        return [line](QAction* a) {
            unattendedPrompts().clearTranscript();
            a->trigger();
            ASSERT_FALSE(unattendedPrompts().transcript().isEmpty());
            EXPECT_EQ(unattendedPrompts().transcript().first(), line);
        };
    };
    const QMap<QString, std::function<void(QAction*)>> runs = {
        {"File/Export contact zone", saysFirst("Export contact zone...: " + data)},
        {"View/Separate junction area",
         [&](QAction* a) {
             const bool was = win->glWidget->separateJunction;
             a->trigger();
             EXPECT_NE(win->glWidget->separateJunction, was);
             a->trigger();
         }},
        {"View/Reset hole normals",
         [&](QAction* a) {
             // A hole on a contact node takes that node's normal.
             ASSERT_FALSE(scene->holes.isEmpty());
             scene->holes.first()->pivotPosition = scene->complexNodes.at(scene->subAreas.first().nodes.first()).position;
             scene->holes.first()->normal = kyV3d(7, 7, 7);
             a->trigger();
             EXPECT_NEAR(scene->holes.first()->normal.length(), 1.0f, 1e-4f);
         }},
        {"View/Invert monitor points",
         [&](QAction* a) {
             ASSERT_GT(scene->monitorPoints.count(), 0);
             const bool was = scene->monitorLabelChecks->pointChecked(0);
             a->trigger();
             EXPECT_NE(scene->monitorLabelChecks->pointChecked(0), was);
         }},
        {"View/Hide all test views",
         [&](QAction* a) {
             win->onShowHoleNormals();
             ASSERT_FALSE(scene->testViewLines.isEmpty());
             a->trigger();
             EXPECT_TRUE(scene->testViewLines.isEmpty());
             EXPECT_TRUE(scene->displayObjects.isEmpty());
         }},
        {"Gap/Load Best Fit pattern", saysFirst("Open Best Fit Pattern File...: " + data)},
        {"Gap/Import Best Fit measurements",
         // Without a BestFit folder the chooser starts in the project's
         // folder, with no error box before it.
         saysFirst("Open Best Fit Measurement Template...: " + data)},
        {"Gap/Reset Init gap with Best Fit gap", saysFirst("Open Created Gap with Best Fit File...: " + data)},
        {"Fastening/Load fastenings for order",
         [&](QAction* a) {
             // The stage's own fastenings read back replace it: the count
             // stays (a plain load would add them again).
             const QString file = w.dir + QStringLiteral("/order.dat");
             ASSERT_TRUE(scene->writeInstalledFixtures(file));
             const int before = scene->stageTermCount();
             ASSERT_GT(before, 0);
             unattendedPrompts().queueAnswer(file);
             a->trigger();
             EXPECT_EQ(scene->stageTermCount(), before);
             EXPECT_TRUE(transcript().contains("Load fastenings: " + data)) << qPrintable(transcript());
         }},
        {"Tools/Load coordinate grid", saysFirst("Load Grid: ")},
        {"Tools/Load CFEM points", saysFirst("Load points: " + data)},
        {"Tools/Run CFEM",
         [&](QAction* a) {
             unattendedPrompts().clearTranscript();
             a->trigger();
             EXPECT_TRUE(transcript().contains("Run CFEM: The finite-element solver program")) << qPrintable(transcript());
         }},
        {"Tools/FFE order mode",
         [&](QAction* a) {
             ASSERT_FALSE(scene->solveSettings.fastenerOrderMode);
             a->trigger();
             EXPECT_TRUE(scene->solveSettings.fastenerOrderMode);
             EXPECT_TRUE(a->isChecked());
             // The verification now verifies an arrangement, after asking.
             unattendedPrompts().clearTranscript();
             unattendedPrompts().queueAnswer(data);
             unattendedPrompts().queueAnswer(int(kyPromptService::Cancel));
             win->leftToolBar->action(kyLeftToolBar::VerifyGapArrange)->trigger();
             EXPECT_TRUE(transcript().contains("FFE order: FFE order mode is turned on.")) << qPrintable(transcript());
             a->trigger();
             EXPECT_FALSE(scene->solveSettings.fastenerOrderMode);
         }},
    };

    // With the project: on, and each reaches its action.
    const QMap<QString, QAction*> found = walkMenus(win->mainMenu);
    // The menus as a user sees them, for a look when KYLN_TEST_PICTURES
    // names a folder.
    const QString pictures = qEnvironmentVariable("KYLN_TEST_PICTURES");
    if (!pictures.isEmpty()) {
        QDir().mkpath(pictures);
        for (QAction* m : win->mainMenu->actions()) {
            m->menu()->resize(m->menu()->sizeHint());
            m->menu()->grab().save(pictures + QStringLiteral("/menu-") + m->text().remove('&') + QStringLiteral(".png"));
        }
    }
    ASSERT_EQ(runs.size(), int(std::size(entries)));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.path);
        QAction* a = found.value(QString::fromLatin1(e.path));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        ASSERT_TRUE(runs.contains(QString::fromLatin1(e.path)));
        runs.value(QString::fromLatin1(e.path))(a);
        unattendedPrompts().clearAnswers();
    }

    // A project without the coupling's model: its two entries stay off.
    delete scene->cfemModel;
    scene->cfemModel = nullptr;
    const QMap<QString, QAction*> again = walkMenus(win->mainMenu);
    EXPECT_FALSE(again.value(QStringLiteral("Tools/Load CFEM points"))->isEnabled());
    EXPECT_FALSE(again.value(QStringLiteral("Tools/Run CFEM"))->isEnabled());
    EXPECT_TRUE(again.value(QStringLiteral("Tools/FFE order mode"))->isEnabled());
    appSettings()->remove(QStringLiteral("CFEM solver"));
}
