// The window at the size it opens with: in every selection mode each action
// of the four toolbars is on a button the user sees, inside its toolbar and
// the window, and every toolbar has the length it asks for (none hides
// actions behind its "»" pop-up); the Visualization box and the Calculate
// button among them. The entry app_gl_1024x768 runs it on a screen of
// 1024 x 768 pixels, the others on a larger one. The pictures of
// the modes go to KYLN_TEST_PICTURES when it is set.

#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kybatchtest;

TEST(ToolBarLayoutGl, EveryActionIsReachableAtTheDefaultSize)
{
    GeneratedWindow w(QStringLiteral("layout-default"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    EXPECT_EQ(win->size(), win->defaultSize());
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win, kytest::eventWaitMs));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(win->width(), screen.width());
    EXPECT_LE(win->height(), screen.height());
    // The entry that runs this on a small screen names its size, so that it
    // cannot pass on another.
    const QString expected = qEnvironmentVariable("KYLN_EXPECT_SCREEN");
    if (!expected.isEmpty())
        EXPECT_EQ(QStringLiteral("%1x%2").arg(QGuiApplication::primaryScreen()->geometry().width())
                      .arg(QGuiApplication::primaryScreen()->geometry().height()),
                  expected);

    QToolBar* bars[] = {win->toolBar, win->toolBar->analysisBar(), win->toolBar->resultBar(), win->leftToolBar,
                        win->leftToolBar->displayBar()};
    const char* const modes[] = {"single", "hole-group", "ffe-group", "probe-group", "clamp-group"};
    for (int mode = 0; mode < 5; ++mode) {
        SCOPED_TRACE(modes[mode]);
        win->toolBar->selectionModeBox()->setCurrentIndex(mode);
        ASSERT_EQ(w.scene()->selectionMode, mode);
        QCoreApplication::processEvents();
        for (QToolBar* bar : bars) {
            SCOPED_TRACE(bar->windowTitle().toStdString());
            ASSERT_TRUE(bar->isVisible());
            EXPECT_TRUE(win->rect().contains(QRect(bar->mapTo(win, QPoint(0, 0)), bar->size())));
            // The room the toolbar asks for, along its length: a toolbar
            // given less puts its last actions behind its "»" pop-up.
            const bool horizontal = bar->orientation() == Qt::Horizontal;
            EXPECT_TRUE(QTest::qWaitFor(
                [bar, horizontal] {
                    return horizontal ? bar->width() >= bar->sizeHint().width()
                                      : bar->height() >= bar->sizeHint().height();
                },
                kytest::eventWaitMs))
                << "size " << bar->width() << "x" << bar->height() << ", asks for " << bar->sizeHint().width() << "x"
                << bar->sizeHint().height();
            for (QAction* a : bar->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                const QWidget* shown = bar->widgetForAction(a);
                ASSERT_NE(shown, nullptr) << a->text().toStdString();
                EXPECT_TRUE(shown->isVisible()) << a->text().toStdString();
                EXPECT_TRUE(bar->rect().contains(shown->geometry())) << a->text().toStdString();
            }
        }
        // The two that hid behind the pop-up in the Hole group mode.
        for (const QWidget* named : {static_cast<QWidget*>(win->toolBar->visualizationModeBox()),
                                     static_cast<QWidget*>(win->toolBar->calculateButton())}) {
            EXPECT_TRUE(named->isVisible());
            EXPECT_TRUE(win->rect().contains(QRect(named->mapTo(win, QPoint(0, 0)), named->size())));
        }
        kytest::keepPicture(win->grab().toImage(), QStringLiteral("default-size-%1x%2-%3")
                                                       .arg(screen.width())
                                                       .arg(screen.height())
                                                       .arg(QLatin1String(modes[mode])));
    }
}
