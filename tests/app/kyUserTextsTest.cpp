// What a user reads in a German session: the numbers of the messages in the
// locale's form, one question for the gap of both force actions, a best-fit
// file that is no pattern refused under the action's name with what its line
// should hold, and the status bar's long messages readable whole.

#include "kyGeneratedWindow.h"

#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyStatusMessage.h"
#include "app/kyWinMain.h"
#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeProgress.h"
#include "arrangement/kyCloudForces.h"
#include "assembly/kyNetScene.h"
#include "common/kyMainServices.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "dialogs/kyInteractivePrompts.h"
#include "dialogs/kyLibraryTable.h"
#include "dialogs/kyWinDialogGenerateHoleShift.h"
#include "dialogs/kyWinDialogLibrary.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kybatchtest;

namespace {

// The number questions answered as a user answers them: the text typed into
// the question's field and Return pressed; every other question unattended.
class TypedAnswers : public kyUnattendedPrompts
{
public:
    explicit TypedAnswers(const QString& typed) : m_typed(typed)
    {
        kyPromptService::setUnattended(false);
        kyPromptService::install(this);
    }
    ~TypedAnswers() override
    {
        kyPromptService::install(nullptr);
        kyPromptService::setUnattended(true);
    }
    TypedAnswers(const TypedAnswers&) = delete;
    TypedAnswers& operator=(const TypedAnswers&) = delete;

    struct Asked {
        QString title, label;
        int decimals;
        bool taken;
        double value;
    };
    QVector<Asked> asked;

    double real(QWidget* parent, const QString& title, const QString& label, double value, double min, double max,
                int decimals, bool* ok) override
    {
        bool closed = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* box = dialog ? dialog->findChild<QAbstractSpinBox*>() : nullptr;
            if (!box)
                return;
            box->setFocus();
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, m_typed);
            QTest::keyClick(box, Qt::Key_Return);
            closed = !dialog->isVisible();
            if (!closed)
                dialog->reject();
        });
        bool taken = false;
        const double got = kyInteractivePrompts().real(parent, title, label, value, min, max, decimals, &taken);
        asked.append({title, label, decimals, taken && closed, got});
        if (ok)
            *ok = taken;
        return got;
    }

private:
    QString m_typed;
};

} // namespace

// Calculate forces and the forces over a gap cloud ask the same question:
// "0,0025" typed under German is kept by both, and the completion box says
// the gap in German's form.
TEST(UserTexts, BothForceActionsTakeTheSameGapAndSayItInGerman)
{
    kytest::LocaleScope german("de_DE");
    CalculatedWindow w(QStringLiteral("ut-forces"));
    ASSERT_TRUE(w.scene());
    TypedAnswers typed(QStringLiteral("0,0025"));
    typed.queueAnswer(int(kyPromptService::Ok)); // "Are you sure ...?"
    w.window->onActionCalculateForces();
    // The cloud's question, then no folder chosen: nothing runs.
    EXPECT_FALSE(kyCloudForces::askAndRun(*w.scene(), mainServices().dataPath(), w.window));

    const QString said = typed.transcript().join(QLatin1Char('\n'));
    ASSERT_EQ(typed.asked.size(), 2) << said.toStdString();
    for (const auto& a : typed.asked) {
        SCOPED_TRACE(a.label.toStdString());
        EXPECT_EQ(a.title, typed.asked.first().title);
        EXPECT_EQ(a.label, typed.asked.first().label);
        EXPECT_EQ(a.decimals, typed.asked.first().decimals);
        EXPECT_TRUE(a.taken);
        EXPECT_DOUBLE_EQ(a.value, 0.0025);
    }
    EXPECT_TRUE(said.contains(QStringLiteral("Forces are calculated\r\n(delta = 0,0025)"))) << said.toStdString();
}

// The hole-shift generator's news and the library's cells under German; an
// edited cell "175,5" stands beside cells in the same form.
TEST(UserTexts, HoleShiftNewsAndLibraryCellsInGerman)
{
    kytest::LocaleScope german("de_DE");
    CalculatedWindow w(QStringLiteral("ut-cells"));
    ASSERT_TRUE(w.scene());

    {
        kyWinDialogGenerateHoleShift shift(w.window);
        auto* diameter = shift.findChild<QDoubleSpinBox*>();
        ASSERT_TRUE(diameter);
        diameter->setValue(0.175);
        shift.onButtonAccepted();
        const QString said = w.window->statusBar()->currentMessage();
        EXPECT_TRUE(said.contains(QStringLiteral("diameter 0,175 mm"))) << said.toStdString();
    }

    kyWinDialogLibrary library(w.window);
    kyLibraryTable* table = library.fastenerTable;
    ASSERT_GT(table->rowCount(), 0);
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 1; column <= 3; ++column) {
            const QString text = table->item(row, column)->text();
            EXPECT_TRUE(text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('.'))) << text.toStdString();
            EXPECT_EQ(text.size(), std::max(6, text.trimmed().size())) << "\"%6.2f\": at least six characters";
        }
    table->setCurrentCell(0, 1);
    table->item(0, 1)->setText(QStringLiteral("175,5"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("175,5"));
    EXPECT_EQ(table->item(0, 2)->text().trimmed().count(QLatin1Char(',')), 1);
}

// The arrangement dialogs' "Gap, mm" follows the engine in German's form.
TEST(UserTexts, ArrangementGapLabelInGerman)
{
    struct Labels : kyArrangeDialogView {
        void setIterationText(const QString&) override {}
        void setGapText(const QString& t) override { gap = t; }
        void setProgressValue(int) override {}
        QString gap;
    } labels;
    currentArrangeNumberDialog = &labels;
    for (const auto& c : {std::make_pair("C", "0.2033"), std::make_pair("de_DE", "0,2033")}) {
        kytest::LocaleScope in(c.first);
        arrangeProgress(3, 0.20334f);
        EXPECT_EQ(labels.gap.toStdString(), c.second) << c.first;
    }
    currentArrangeNumberDialog = nullptr;
}

// Load Best Fit pattern with a file that is no pattern: the box names the
// action and says what the line should hold.
TEST(UserTexts, LoadBestFitPatternSaysWhatTheLineShouldHold)
{
    kytest::LocaleScope german("de_DE");
    CalculatedWindow w(QStringLiteral("ut-bestfit"));
    ASSERT_TRUE(w.scene());
    const struct {
        const char* name;
        QByteArray text;
        const char* said;
    } cases[] = {
        {"wrong.bfp", "NumPoints = 3\r\n1 0 0 0\r\n",
         "Load Best Fit pattern: Can't read Best Fit Pattern in file : wrong.bfp   at line : 1\nLine 1 should hold "
         "the line \"numBestFitNodes = N\", N the number of best-fit points, at least 1."},
        {"rows.bfp", "numBestFitNodes = 2\r\n n x y z name\r\n1 0 0 0 a\r\n3 0 0 0 b\r\n",
         "Load Best Fit pattern: Can't read Best Fit Pattern in file : rows.bfp   at line : 4\nLine 4 should hold "
         "point row 2: the row number 2, then x, y and z, then the point's name."},
        {"quads.bfp",
         "numBestFitNodes = 1\r\nh\r\n1 0 0 0 a\r\nnumAddNodes = 1\r\nh\r\n2 1 0 0 b\r\nQuadranglesBF = 1\r\n1 2 3 1\r\n",
         "Load Best Fit pattern: Can't read Best Fit Pattern in file : quads.bfp   at line : 8\nLine 8 should hold "
         "quadrangle row 1 of 1: four corner numbers from 1 to 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = w.dir + QStringLiteral("/") + QLatin1String(c.name);
        ASSERT_TRUE(kytest::writeBytes(path, c.text));
        unattendedPrompts().clearTranscript();
        unattendedPrompts().queueAnswer(path);
        w.window->onActionReadBestFitPattern();
        const QStringList t = unattendedPrompts().transcript();
        ASSERT_EQ(t.size(), 2) << t.join('|').toStdString();
        EXPECT_EQ(t.at(1).toStdString(), c.said);
        EXPECT_FALSE(w.scene()->bestFitPatternLoaded);
    }
}

// A long message (the news of the library's Apply, of Set of params) is
// readable whole on the status bar, beside the range editors, at 1024 x 768
// and at 1600 x 1000: its area wraps it and the bar grows to hold it.
TEST(UserTexts, LongStatusMessagesAreReadableWhole)
{
    kytest::LocaleScope german("de_DE");
    CalculatedWindow w(QStringLiteral("ut-status"));
    ASSERT_TRUE(w.scene());
    w.window->actionRange->setChecked(true);
    w.window->show();
    auto* area = w.window->statusBar()->findChild<kyStatusMessage*>();
    ASSERT_TRUE(area);
    // The library's Apply after an edit, said as it says it.
    QString applied;
    {
        kyWinDialogLibrary library(w.window);
        library.fastenerTable->setCurrentCell(0, 3);
        library.fastenerTable->item(0, 3)->setText(QStringLiteral("175,5"));
        library.updateColorsAndOtherParams();
        applied = w.window->statusBar()->currentMessage();
        ASSERT_TRUE(applied.startsWith(QStringLiteral("Library applied: "))) << applied.toStdString();
    }
    const QString path = w.dir + QStringLiteral("/gaps_TEST/randGap_al=0.00250_g=0.05_n=0.1/Set_of_params_list.txt");
    const QString params =
        QStringLiteral("Set of params: 4 random gap clouds of 10 gap files each written to the folders "
                       "randGap_al=0.00250_g=0.05_n=0.1 and 3 more under gaps_TEST/; list %1; the pairs (0,05; "
                       "0,0025), (0,05; 0,005), (0,1; 0,0025) and (0,1; 0,005) in the order of the list")
            .arg(path);
    for (const QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        w.window->resize(size);
        for (const QString& message : {applied, params}) {
            SCOPED_TRACE(message.left(20).toStdString());
            w.window->reportDone(message);
            // The area is as high as its text takes, and the bar holds it
            // (and grows or shrinks with it).
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    QStatusBar* bar = w.window->statusBar();
                    // As high as its text takes, or as the editors beside it.
                    const int row = std::max(area->heightFor(area->width()), w.window->minEdit->sizeHint().height());
                    return area->height() == row && bar->rect().contains(
                               QRect(area->mapTo(bar, QPoint(0, 0)), area->size()));
                },
                kytest::eventWaitMs))
                << area->height() << " " << area->heightFor(area->width()) << " " << area->width() << " "
                << area->minimumHeight() << " " << w.window->statusBar()->height();
            EXPECT_EQ(area->text(), message);
            // All of it inside the bar, left of the range editors, which
            // stay shown.
            const QRect inBar(area->mapTo(w.window->statusBar(), QPoint(0, 0)), area->size());
            EXPECT_TRUE(w.window->statusBar()->rect().contains(inBar));
            EXPECT_LT(inBar.right(), w.window->minEdit->geometry().left());
            EXPECT_TRUE(w.window->minEdit->isVisible());
            if (message == params) {
                // Longer than a line at either width: wrapped.
                EXPECT_GE(area->height(), 2 * area->fontMetrics().height());
            }
            kytest::keepPicture(w.window->grab().toImage(),
                        QStringLiteral("status-%1-%2").arg(message == params ? "params" : "apply").arg(size.width()));
        }
    }
    // A short message takes one line again; a cleared one none.
    w.window->reportDone(QStringLiteral("Camera written to v.cam"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->height() < 2 * area->fontMetrics().height(); },
                                kytest::eventWaitMs));
    EXPECT_LT(area->height(), 2 * area->fontMetrics().height());
    w.window->statusBar()->clearMessage();
    EXPECT_TRUE(area->text().isEmpty());
}
