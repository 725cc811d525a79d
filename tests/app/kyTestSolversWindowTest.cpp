// Customize > Test solvers from the main window, with fixture sets in the
// project's "fixinst/" folder that differ from the installed fixtures: the
// table gets its rows, and afterwards the project is as it was: the current
// stage's fixtures, no unsaved change, no new undo step, and the view, the
// range editors and the calculation indicator of before. Suites named ...Gl
// show the window under a display; their pictures go to KYLN_TEST_PICTURES
// when it is set.

#include "kyBatchTestSupport.h"
#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kySceneState.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "assembly/kyStage.h"
#include "calculation/kyProblemSet.h"
#include "dialogs/kyCustomizeTestSolversMode.h"
#include "dialogs/kyWinDialogCustomize.h"
#include "solver/kyQuadraticProblem.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyToolBar.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

// The table's rows (lines that end in ";" after the header).
int tableRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    int n = 0;
    for (int i = 1; i < lines.size(); ++i)
        n += lines.at(i).endsWith(QLatin1Char(';'));
    return n;
}

} // namespace

// With the results current before the run they are current again after it
// (the installed fixtures calculated again: the same view and range); with
// them outdated before, they stay outdated. Either way the project has no
// unsaved change and the same undo history.
TEST(TestSolversRunGl, ProjectViewAndIndicatorAsBeforeTheRun)
{
    GeneratedWindow w(QStringLiteral("testsolvers-window"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=5")});
    ASSERT_TRUE(w.scene());
    kyWinMain* win = w.window;
    win->resize(1400, 900);
    win->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
    kyNetScene& s = *w.scene();
    kyStage* stage = s.currentStagePtr();
    ASSERT_TRUE(stage);
    const QVector<kyThroughConnectionTerm*> own = stage->terms();
    ASSERT_GE(own.size(), 3);

    // Two sets that differ from the installed fixtures: every other one,
    // and all but the last.
    const QString fix = w.dir + QStringLiteral("/fixinst");
    ASSERT_TRUE(QDir().mkpath(fix));
    QVector<kyThroughConnectionTerm*> everyOther;
    for (int i = 0; i < own.size(); i += 2)
        everyOther.append(own.at(i));
    for (const auto& set : {qMakePair(QStringLiteral("/set1.dat"), everyOther),
                            qMakePair(QStringLiteral("/set2.dat"), own.mid(0, own.size() - 1))}) {
        QFile file(fix + set.first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kyThroughConnectionTerm::setText(set.second));
    }
    const QString table = w.dir + QStringLiteral("/TestSolvers.csv");
    s.problemSet->setTestConfigurations({{kyPRIMAL, kyASM, false}, {kyDUAL, kyGPM, false}});

    for (bool currentBefore : {true, false}) {
        SCOPED_TRACE(currentBefore ? "results current before" : "results outdated before");
        s.setCalcOutdated(true);
        if (currentBefore)
            win->onActionCalculate();
        ASSERT_EQ(win->toolBar->calcState(), currentBefore ? 0 : 1);
        ASSERT_FALSE(win->projectModified());
        const QString state = kytest::sceneStateText(s);
        const int undoIndex = win->undoStack->index();
        const int undoCount = win->undoStack->count();
        const QImage view = win->glWidget->grabImage();
        const QString range = win->minEdit->text() + QStringLiteral(" .. ") + win->maxEdit->text();
        QFile::remove(table);

        kytest::ModalPrompts prompts;
        bool pressed = false;
        kytest::driveModal({[&](QWidget* modal) {
                               auto* d = qobject_cast<kyWinDialogCustomize*>(modal);
                               ASSERT_NE(d, nullptr);
                               d->tabWidget->setCurrentWidget(d->testSolversPage);
                               kytest::clickButton(d->testSolversPage->m_testButton);
                               pressed = true;
                               if (currentBefore)
                                   kytest::keepPicture(d->grab().toImage(),
                                                       QStringLiteral("customize-test-solvers-after-run"));
                               kytest::clickButton(d->buttonBox->button(QDialogButtonBox::Cancel));
                           }},
                           [win] { win->onActionCustomize(); });
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(prompts.transcript().isEmpty()) << qPrintable(prompts.transcript().join('\n'));
        EXPECT_EQ(tableRows(table), 4) << "two sets, two configurations";

        EXPECT_EQ(s.currentStagePtr(), stage);
        EXPECT_EQ(stage->terms(), own);
        EXPECT_TRUE(kytest::sameSceneState(kytest::sceneStateText(s), state));
        EXPECT_FALSE(win->projectModified()) << "no unsaved change";
        EXPECT_EQ(win->undoStack->index(), undoIndex);
        EXPECT_EQ(win->undoStack->count(), undoCount);
        EXPECT_EQ(win->toolBar->calcState(), currentBefore ? 0 : 1);
        EXPECT_EQ(s.calcOutdated, !currentBefore);
        if (currentBefore) {
            EXPECT_LT(kytest::differingPixelShare(view, win->glWidget->grabImage()), 0.001);
            EXPECT_EQ(win->minEdit->text() + QStringLiteral(" .. ") + win->maxEdit->text(), range);
        }
        kytest::keepPicture(win->grab().toImage(),
                            QStringLiteral("window-after-test-solvers-%1").arg(currentBefore ? "current" : "outdated"));
    }
}
