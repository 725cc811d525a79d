// The workspace panel in the main window over an opened generated project:
// every tree shows the scene, after the open and after an edit on the
// window's undo stack, its undo and its redo. A picture of the window with the
// panel filled is written when KYLN_PICTURE_DIR names a folder.

#include "kyTestEnv.h"
#include "kyGenTestSupport.h"
#include "kyWorkspaceRows.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "commands/kyCommandDelAllFixtures.h"
#include "common/kyPromptService.h"
#include "workspace/kyWinTreeHole.h"
#include "workspace/kyWinWork.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

TEST(WorkspaceWindowGl, PanelFilledForAGeneratedProject)
{
    QString dir;
    ASSERT_TRUE(kytest::generateProject(QStringLiteral("panelwindow"),
                                        {QStringLiteral("--grid=9x7"), QStringLiteral("--plates=3")}, dir));
    unattendedPrompts().clearAnswers();
    kyWinMain w;
    w.setupWindow();
    w.resize(1280, 860);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, kytest::eventWaitMs));
    w.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    kyNetScene* scene = w.currentScene();
    ASSERT_NE(scene, nullptr);
    kyWinWork& panel = *w.workPanel;
    EXPECT_TRUE(panel.isVisible());
    kytest::expectTreesMatchScene(panel, *scene);

    // An edit on the window's undo stack, its undo and its redo: the
    // window hands the rebuilds the command names to the panel, and every
    // tree still shows the scene.
    const int terms = scene->stageTermCount();
    ASSERT_GT(terms, 0);
    w.undoStack->push(new kyCommandDelAllFixtures);
    EXPECT_EQ(scene->stageTermCount(), 0);
    kytest::expectTreesMatchScene(panel, *scene);
    w.undoStack->undo();
    EXPECT_EQ(scene->stageTermCount(), terms);
    kytest::expectTreesMatchScene(panel, *scene);
    w.undoStack->redo();
    kytest::expectTreesMatchScene(panel, *scene);
    w.undoStack->undo();

    panel.tabWidget()->setCurrentWidget(panel.holeTree());
    panel.holeTree()->expandAll();
    QApplication::processEvents();
    const QByteArray folder = qgetenv("KYLN_PICTURE_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(w.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/workspace_panel.png")));
    }
}
