// Numbers as the window shows them and as the session log keeps them, under
// German on the real window: what the view's labels, Arrange by probability
// and the status bar show is in German's form; the session log, which the
// same messages reach, keeps the C form. Pictures go to KYLN_TEST_PICTURES
// when it is set.

#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "common/kySessionLog.h"
#include "dialogs/kyCustomizeHoles.h"
#include "dialogs/kyWinDialogArrangeProb.h"
#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "view3d/kyGlWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QOpenGLContext>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kybatchtest;
using kytest::keepPicture;

namespace {

// The entries the session log received since the mark.
struct LogSince {
    LogSince() : file(sessionLog.getFilePath()), start(QFileInfo(file).size()) {}
    QStringList lines() const
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(start))
            return {};
        return QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QString file;
    qint64 start = 0;
};

} // namespace

// Under German: Arrange by probability says "0,0%" before a run; a
// fastener's label shows its force and position as "ForceN=150,00 Pos=(
// 7,50 ...)"; a hole move and the hole-shift generator say their figures in
// the status bar in German's form, and the session log receives the same
// messages with the C form's figures, and no number in German's form.
TEST(LocaleTextsGl, GermanOnScreenAndTheCFormInTheSessionLog)
{
    kytest::LocaleScope german("de_DE");
    GeneratedWindow w(QStringLiteral("locale-texts"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    w.window->resize(1200, 900);
    w.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window, kytest::eventWaitMs));
    kyGlWidget* view = w.window->glWidget;
    ASSERT_TRUE(view->context() && view->context()->isValid());
    kyNetScene& s = *w.scene();
    const LogSince log;

    {
        kyWinDialogArrangeProb dialog(w.window);
        EXPECT_EQ(dialog.m_prob->text(), QStringLiteral("0,0%"));
        dialog.show();
        keepPicture(dialog.grab().toImage(), QStringLiteral("arrange-by-probability-german"));
    }

    // The label of the first fastener: its force along the normal and its
    // position.
    kyFixtureTerm* fastener = nullptr;
    for (int t = 0; t < s.stageTermCount() && !fastener; ++t)
        fastener = dynamic_cast<kyFixtureTerm*>(s.stageTermAt(t));
    ASSERT_TRUE(fastener);
    const int term = s.indexOfStageTerm(fastener);
    fastener->fieldMask = 0x8 | 0x10;
    fastener->forceN = 150.0f;
    s.solveSettings.stiffness = 0.0f;
    s.fasteningInfoShown = true;
    view->repaint();
    ASSERT_GT(s.fasteningInfoLabels.size(), term);
    const QString info = s.fasteningInfoLabels.at(term)->text();
    const QRegularExpression shape(
        QStringLiteral("^ ForceN=150,00 Pos=\\( *(-?\\d+,\\d\\d) +(-?\\d+,\\d\\d) +(-?\\d+,\\d\\d)\\)$"));
    const QRegularExpressionMatch m = shape.match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    const kyHoleTerm* hole = s.holeAt(fastener->holeIndex);
    ASSERT_TRUE(hole);
    const kyV3d at = hole->startPositions.value(fastener->drawPartSlot);
    const float shown[3] = {at.x, at.y, at.z};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(QLocale().toDouble(m.captured(k + 1)), shown[k], 0.006) << info.toStdString();
    keepPicture(w.window->grab().toImage(), QStringLiteral("fastening-info-german"));
    s.fasteningInfoShown = false;
    // The hole colouring's legend (its numbers: kyGlScene::legendTexts).
    s.holeColouring = 0;
    view->repaint();
    EXPECT_TRUE(s.holeLegendLabel->isVisible());
    keepPicture(w.window->grab().toImage(), QStringLiteral("hole-colouring-legend-german"));
    s.holeColouring = 3;

    // A hole moved along its normal on the first part, by 0,125.
    kyHoleTerm* moved = s.holes.first();
    moved->selected = true;
    {
        kyCustomizeHoles page;
        page.m_comboPart->setCurrentIndex(moved->partIndices.first());
        page.m_moveHoles->setValue(0.125);
        kytest::clickButton(page.m_moveButton);
    }
    const QString movedSaid = w.window->statusBar()->currentMessage();
    EXPECT_TRUE(movedSaid.contains(QStringLiteral(" by 0,125 along"))) << movedSaid.toStdString();
    // Hole shifts of diameter 0,175.
    {
        kyWinDialogGenerateHoleShift shift(w.window);
        auto* diameter = shift.findChild<QDoubleSpinBox*>();
        ASSERT_TRUE(diameter);
        diameter->setValue(0.175);
        shift.onButtonAccepted();
    }
    const QString shiftSaid = w.window->statusBar()->currentMessage();
    EXPECT_TRUE(shiftSaid.contains(QStringLiteral("diameter 0,175 mm"))) << shiftSaid.toStdString();
    keepPicture(w.window->grab().toImage(), QStringLiteral("hole-shifts-said-german"));

    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(QString(movedSaid).replace(QStringLiteral("0,125"), QStringLiteral("0.125"))))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QString(shiftSaid).replace(QStringLiteral("0,175"), QStringLiteral("0.175"))))
        << lines.join('\n').toStdString();
    const QRegularExpression germanNumber(QStringLiteral("\\d,\\d"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(germanNumber)) << line.toStdString();
}
