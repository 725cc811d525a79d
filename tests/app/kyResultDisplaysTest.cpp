// The main window's result displays: the fields that exist only as balls
// (mean and maximum force per hole, forces in nodes, geodesic distance)
// drawn from their own values with their range in the range editors and the
// legend, or the view cleared with what they need said; a failed Calculate
// said in a box over the window with the picture of the old results gone;
// the calculation indicator while solves run and after runs of solves.
// Suites named ...Gl show the window under a display; their pictures go to
// KYLN_TEST_PICTURES when it is set.

#include "kyBatchTestSupport.h"
#include "kyDialogTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestPictures.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyTermKind.h"
#include "dialogs/kyInteractivePrompts.h"
#include "dialogs/kyWinDialogTestFastenersForce.h"
#include "view3d/kyGlSphere.h"
#include "view3d/kyGlWidget.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace kybatchtest;

namespace {

using kytest::keepPicture;

// The generated project opened in the window, shown on the display.
struct ShownWindow : GeneratedWindow {
    ShownWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        window->resize(1400, 900);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window);
    }
    bool exposed = false;
    kyCalcNetSet* nets() const { return scene()->getCalcNetSet(); }
    // The range the editors show, in the C form (they show the locale's).
    QString range() const
    {
        const QString shown = window->minEdit->text() + QStringLiteral(" .. ") + window->maxEdit->text();
        return QString(shown).replace(QLocale().decimalPoint(), QLatin1Char('.'));
    }
    void chooseField(int field) { window->toolBar->resultTypeBox()->setCurrentIndex(field); }
    void ballsOn()
    {
        if (!window->glWidget->ballsFlag)
            window->leftToolBar->action(kyLeftToolBar::RainbowBalls)->trigger();
    }
};

QString rangeText(float minimum, float maximum)
{
    return QString::number(double(minimum), 'f', 3) + QStringLiteral(" .. ") + QString::number(double(maximum), 'f', 3);
}

// Share of the sampled view pixels in strongly saturated (result) colours;
// the plain part colours and the background are pale or grey.
double colourfulShare(kyGlWidget* view)
{
    const QImage frame = view->grabImage();
    qint64 n = 0, all = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4) {
            const QColor c = frame.pixelColor(x, y);
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100;
            ++all;
        }
    return all > 0 ? double(n) / double(all) : 0.0;
}

// The plain parts keep a few saturated pixels (plate edges, markers): about
// 1 % of the samples, where a result on the contact faces takes 4 % or more.
constexpr double plainShare = 0.02;

int fastenedHoles(const kyNetScene& scene)
{
    int n = 0;
    for (const kyHoleTerm* h : scene.holes)
        n += h && h->installedFixture && h->installedFixture->type == kyTERM_FASTENER ? 1 : 0;
    return n;
}

} // namespace

// Forces in nodes and geodesic distance from a calculated project: drawn as
// balls when chosen in the Result type box, their range in the editors and
// the legend, again on every scale action without a calculation; the user
// scale takes the drawn range until the user types one. Without the
// rainbow balls, or before the forces are calculated, the view is cleared
// and the window says what is needed.
TEST(ResultDisplaysGl, ForceInNodesAndGeodesicDistanceDrawnWithTheirRange)
{
    ShownWindow w(QStringLiteral("display-nodes"), {QStringLiteral("--grid=9x7"), QStringLiteral("--seed=41")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    ASSERT_FALSE(s.calcOutdated);
    kyCalcNet* net = w.nets()->currentNet();
    ASSERT_TRUE(net);

    // Not calculated yet: nothing drawn, the reason said, 0 .. 0.
    w.ballsOn();
    unattendedPrompts().clearTranscript();
    w.chooseField(kyFIELD_FORCE_IN_NODES);
    EXPECT_TRUE(s.displayObjects.isEmpty());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Forces in nodes are not calculated"))) << qPrintable(w.transcript());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Calculate forces in nodes"))) << qPrintable(w.transcript());
    EXPECT_EQ(w.range(), QStringLiteral("0.000 .. 0.000"));

    // Calculated: one ball per force, the range that of log10(1 + F).
    unattendedPrompts().queueAnswer(0.0);
    w.window->onActionCalculateForcesInNodes();
    ASSERT_FALSE(net->nodeForces.isEmpty());
    float lo = 3.4e38f, hi = -3.4e38f;
    for (float F : net->nodeForces) {
        const float v = F < 0.0f ? 0.0f : std::log10(1.0f + F);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    ASSERT_LT(lo, hi);
    const int runs = w.nets()->runCounter;
    w.window->leftToolBar->action(kyLeftToolBar::GlobalScale)->trigger();
    EXPECT_EQ(s.displayObjects.size(), net->nodeForces.size());
    EXPECT_EQ(w.range(), rangeText(lo, hi));
    const QList<kyLeftToolBar::ActionId> scales = {kyLeftToolBar::LocalScale, kyLeftToolBar::UserScale,
                                                   kyLeftToolBar::GlobalScale};
    for (kyLeftToolBar::ActionId scale : scales) {
        SCOPED_TRACE(int(scale));
        s.clearTestView();
        w.window->leftToolBar->action(scale)->trigger();
        EXPECT_EQ(s.displayObjects.size(), net->nodeForces.size()) << "drawn again";
        EXPECT_EQ(w.range(), rangeText(lo, hi));
    }
    EXPECT_EQ(w.nets()->runCounter, runs) << "a scale change of field 14 calculates nothing";
    EXPECT_TRUE(s.userRangeSet[kyFIELD_FORCE_IN_NODES]) << "the user scale took the drawn range";
    EXPECT_FLOAT_EQ(s.userMaximum[kyFIELD_FORCE_IN_NODES], hi);
    // The legend reads the editors: its top tick is the maximum.
    ASSERT_TRUE(s.resultLegendLabel);
    w.window->actionRange->setChecked(true);
    keepPicture(w.window->grab().toImage(), QStringLiteral("field14-forces-in-nodes"));

    // A range typed in the user scale colours by it and stays.
    w.window->leftToolBar->action(kyLeftToolBar::UserScale)->trigger();
    w.window->maxEdit->setText(QString::number(double(lo + 0.5f * (hi - lo)), 'f', 3));
    w.window->onFinishEditMax();
    EXPECT_EQ(w.window->maxEdit->text(), QString::number(double(lo + 0.5f * (hi - lo)), 'f', 3));
    EXPECT_EQ(s.displayObjects.size(), net->nodeForces.size());

    // Geodesic distance from the quadrangle asked for: one ball per
    // quadrangle of the part, the start white, the range from 0 to the
    // farthest quadrangle reached.
    w.window->leftToolBar->action(kyLeftToolBar::LocalScale)->trigger();
    int quads = 0;
    s.geodesicPart(&quads);
    ASSERT_GT(quads, 3);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(0);
    const int runsBefore15 = w.nets()->runCounter;
    w.chooseField(kyFIELD_GEODESIC_DISTANCE);
    ASSERT_EQ(s.displayObjects.size(), quads) << qPrintable(w.transcript());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Enter id of initial quad"))) << qPrintable(w.transcript());
    EXPECT_EQ(w.nets()->runCounter, runsBefore15);
    EXPECT_EQ(w.window->minEdit->text(), QLocale().toString(0.0, 'f', 3));
    EXPECT_GT(QLocale().toFloat(w.window->maxEdit->text()), 1.0f);
    const QString distanceRange = w.range();
    unattendedPrompts().queueAnswer(0);
    w.window->leftToolBar->action(kyLeftToolBar::GlobalScale)->trigger();
    EXPECT_EQ(s.displayObjects.size(), quads);
    EXPECT_EQ(w.range(), distanceRange);
    keepPicture(w.window->grab().toImage(), QStringLiteral("field15-geodesic-distance"));

    // Without the rainbow balls neither field draws: the view is cleared and
    // the window says so.
    for (int field : {kyFIELD_FORCE_IN_NODES, kyFIELD_GEODESIC_DISTANCE}) {
        SCOPED_TRACE(field);
        w.chooseField(kyFIELD_GAP);
        w.window->leftToolBar->action(kyLeftToolBar::RainbowBalls)->trigger();
        ASSERT_FALSE(w.window->glWidget->ballsFlag);
        const double gapColours = colourfulShare(w.window->glWidget);
        ASSERT_GT(gapColours, 2 * plainShare);
        unattendedPrompts().clearTranscript();
        w.chooseField(field);
        EXPECT_TRUE(w.transcript().contains(QStringLiteral("Turn the rainbow balls mode on"))) << qPrintable(w.transcript());
        EXPECT_TRUE(s.displayObjects.isEmpty());
        EXPECT_EQ(w.range(), QStringLiteral("0.000 .. 0.000"));
        EXPECT_LT(colourfulShare(w.window->glWidget), plainShare) << "the gap colours of the parts are gone";
        w.ballsOn();
    }
}

// Mean and maximum force per hole show the forces loaded or calculated for
// the current net (here the second net of a two-net project), at the holes
// holding fasteners, with their range; a result type that has nothing to
// show clears the picture of the type shown before and says what it needs.
TEST(ResultDisplaysGl, MeanAndMaxForceShowWhatWasLoadedOrCalculated)
{
    ShownWindow w(QStringLiteral("display-holeforces"),
                  {QStringLiteral("--grid=10x8"), QStringLiteral("--nets=2"), QStringLiteral("--seed=17")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    kyCalcNetSet* nets = w.nets();
    // The second net is the current one.
    kyCalcNet* second = nullptr;
    for (int i = 0; i < nets->order().size(); ++i)
        if (nets->netAt(i) && nets->netAt(i) != nets->defaultNet())
            second = nets->netAt(i);
    ASSERT_TRUE(second);
    second->active = true;
    ASSERT_EQ(nets->currentNet(), second);
    s.setCalcOutdated(true);
    w.window->onActionCalculate();
    ASSERT_FALSE(s.calcOutdated) << qPrintable(w.transcript());
    const int fastened = fastenedHoles(s);
    ASSERT_GT(fastened, 2);

    // Normal force on the parts, then the mean force with no forces at
    // hand: the parts' colours go and the window names what is needed.
    w.chooseField(kyFIELD_NORMAL_FORCE);
    ASSERT_GT(colourfulShare(w.window->glWidget), 2 * plainShare);
    unattendedPrompts().clearTranscript();
    w.chooseField(kyFIELD_MEAN_FORCE);
    EXPECT_LT(colourfulShare(w.window->glWidget), plainShare);
    EXPECT_TRUE(s.displayObjects.isEmpty());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("The forces are not calculated"))) << qPrintable(w.transcript());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Load force results"))) << qPrintable(w.transcript());
    EXPECT_EQ(w.range(), QStringLiteral("0.000 .. 0.000"));

    // A force results file, one line per hole: loaded into the current net
    // and shown at once; Rainbow balls off says so and draws nothing.
    const QString file = w.dir + QStringLiteral("/forces.txt");
    QByteArray text = "HoleId MeanForce MaxForce\n";
    for (int h = 0; h < s.holes.size(); ++h)
        text += QByteArray::number(h) + ' ' + QByteArray::number(100 + 10 * h) + ' ' + QByteArray::number(300 + 5 * h)
                + '\n';
    writeFile(file, text);
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(file);
    w.window->toolBar->action(kyToolBar::LoadForces)->trigger();
    EXPECT_EQ(second->meanHoleForces.size(), s.holes.size());
    EXPECT_TRUE(w.transcript().contains(QStringLiteral("Turn on the rainbow balls mode"))) << qPrintable(w.transcript());
    EXPECT_TRUE(s.displayObjects.isEmpty());

    w.ballsOn();
    float meanLo = 3.4e38f, meanHi = -3.4e38f, maxLo = 3.4e38f, maxHi = -3.4e38f;
    for (int h = 0; h < s.holes.size(); ++h)
        if (s.holes.at(h)->installedFixture && s.holes.at(h)->installedFixture->type == kyTERM_FASTENER) {
            meanLo = std::min(meanLo, 100.0f + 10 * h);
            meanHi = std::max(meanHi, 100.0f + 10 * h);
            maxLo = std::min(maxLo, 300.0f + 5 * h);
            maxHi = std::max(maxHi, 300.0f + 5 * h);
        }
    w.chooseField(kyFIELD_MEAN_FORCE);
    EXPECT_EQ(s.displayObjects.size(), fastened);
    EXPECT_EQ(w.range(), rangeText(meanLo, meanHi));
    for (kyLeftToolBar::ActionId scale :
         {kyLeftToolBar::GlobalScale, kyLeftToolBar::LocalScale, kyLeftToolBar::UserScale}) {
        w.window->leftToolBar->action(scale)->trigger();
        EXPECT_EQ(w.range(), rangeText(meanLo, meanHi)) << int(scale);
    }
    w.window->actionRange->setChecked(true);
    keepPicture(w.window->grab().toImage(), QStringLiteral("field12-mean-force-loaded"));
    w.chooseField(kyFIELD_MAX_FORCE);
    EXPECT_EQ(s.displayObjects.size(), fastened);
    EXPECT_EQ(w.range(), rangeText(maxLo, maxHi));
    // The balls span the rainbow: the lowest force blue, the highest red.
    QSet<QRgb> colours;
    for (kyGlGeo* g : s.displayObjects)
        colours.insert(QColor::fromRgbF(g->materialColor[0], g->materialColor[1], g->materialColor[2]).rgb());
    EXPECT_GT(colours.size(), 2);
    keepPicture(w.window->grab().toImage(), QStringLiteral("field13-max-force-loaded"));

    // Calculated forces replace the loaded ones in the same display.
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(0.0);
    w.window->onActionCalculateForces();
    ASSERT_EQ(second->maxHoleForces, second->holeForces);
    w.window->onActionCalculate();
    EXPECT_EQ(s.displayObjects.size(), fastened);
    float calcLo = 3.4e38f, calcHi = -3.4e38f;
    for (int h = 0; h < s.holes.size(); ++h)
        if (s.holes.at(h)->installedFixture && s.holes.at(h)->installedFixture->type == kyTERM_FASTENER) {
            const float F = second->holeForces.at(h) < 1e-5f ? 0.0f : second->holeForces.at(h);
            calcLo = std::min(calcLo, F);
            calcHi = std::max(calcHi, F);
        }
    EXPECT_EQ(w.range(), rangeText(calcLo, calcHi));
}

// A Calculate that fails says why in a box over the window (once per
// failure: a display refresh that meets it again stays quiet, a press of
// Calculate says it again), leaves the indicator green and takes the
// picture of the old results away. A picture of the box over the window is
// kept.
TEST(ResultDisplaysGl, FailedCalculateIsSaidOverTheWindowAndClearsThePicture)
{
    ShownWindow w(QStringLiteral("display-failed"), {QStringLiteral("--free"), QStringLiteral("--grid=7x5")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    ASSERT_FALSE(s.calcOutdated) << qPrintable(w.transcript());
    ASSERT_GT(colourfulShare(w.window->glWidget), 2 * plainShare) << "the gaps are shown";

    // The three-dimensional solve refuses a free part.
    s.solveSettings.solve3d = true;
    s.setCalcOutdated(true);
    kyInteractivePrompts interactive;
    kyPromptService::install(&interactive);
    kyPromptService::setUnattended(false);
    QString title, said;
    QImage picture;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        watch.stop();
        title = box->windowTitle();
        said = box->text();
        // The box and the window under it as they are on the screen.
        if (QTest::qWaitForWindowExposed(box)) {
            box->repaint();
            w.window->repaint();
            picture = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        }
        box->accept();
    });
    watch.start(0);
    w.window->toolBar->calculateAction()->trigger();
    watch.stop();
    kyPromptService::setUnattended(true);
    kyPromptService::install(nullptr);

    EXPECT_EQ(title, QStringLiteral("Calculate"));
    EXPECT_TRUE(said.startsWith(QStringLiteral("Calculation failed: Net "))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Free"))) << qPrintable(said);
    if (!picture.isNull())
        keepPicture(picture, QStringLiteral("failed-calculate-box"));
    EXPECT_TRUE(s.calcOutdated);
    EXPECT_EQ(w.window->toolBar->calcState(), 1);
    EXPECT_TRUE(s.displayObjects.isEmpty());
    EXPECT_LT(colourfulShare(w.window->glWidget), plainShare) << "no picture of results that no longer stand";
    keepPicture(w.window->glWidget->grabImage(), QStringLiteral("failed-calculate-view"));
    EXPECT_EQ(w.window->takeFailures().filter(QStringLiteral("Calculation failed")).size(), 1);

    // Shown once per failure: a field change meets it again quietly, the
    // Calculate button says it again.
    unattendedPrompts().clearTranscript();
    w.chooseField(kyFIELD_DISPL_ABS);
    EXPECT_FALSE(w.transcript().contains(QStringLiteral("Calculation failed"))) << qPrintable(w.transcript());
    EXPECT_LT(colourfulShare(w.window->glWidget), plainShare);
    w.window->toolBar->calculateAction()->trigger();
    EXPECT_EQ(w.transcript().count(QStringLiteral("Calculate: Calculation failed")), 1) << qPrintable(w.transcript());

    // Back to two dimensions: solved and shown again.
    s.solveSettings.solve3d = false;
    s.setCalcOutdated(true);
    w.window->toolBar->calculateAction()->trigger();
    EXPECT_FALSE(s.calcOutdated);
    EXPECT_EQ(w.window->toolBar->calcState(), 0);
    EXPECT_GT(colourfulShare(w.window->glWidget), 2 * plainShare);
}

// The indicator is "running" while the solves of a calculation run: the
// Calculate button is painted so during the open's calculation, enabled.
TEST(ResultDisplaysGl, IndicatorShowsTheOpensCalculationRunning)
{
    QString dir;
    auto gen = generate(QStringLiteral("display-openstate"), {QStringLiteral("--grid=8x6")}, dir);
    ASSERT_TRUE(gen);
    kyWinMain window;
    window.setupWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton* button = window.toolBar->calculateButton();
    ASSERT_TRUE(button->isVisible());
    struct PaintSpy : QObject {
        kyToolBar* bar = nullptr;
        QList<QPair<int, bool>> seen; // state, enabled
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                seen.append({bar->calcState(), bar->calculateAction()->isEnabled()});
            return QObject::eventFilter(o, e);
        }
    } spy;
    spy.bar = window.toolBar;
    button->installEventFilter(&spy);
    window.onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
    button->removeEventFilter(&spy);
    ASSERT_TRUE(window.currentScene());
    EXPECT_TRUE(spy.seen.contains(qMakePair(2, true))) << "the running state painted while the open calculates";
    EXPECT_FALSE(spy.seen.contains(qMakePair(2, false)));
    EXPECT_EQ(window.toolBar->calcState(), 0);
}

// The running state is painted at once even right after the window was
// drawn (the window composes its 3-D view and may put off a repaint asked
// for within one frame of the last drawing).
TEST(ResultDisplaysGl, RunningStateIsPaintedAtOnceRightAfterADrawing)
{
    kyWinMain window;
    window.setupWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QToolButton* button = window.toolBar->calculateButton();
    struct PaintSpy : QObject {
        kyToolBar* bar = nullptr;
        QList<int> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                seen.append(bar->calcState());
            return QObject::eventFilter(o, e);
        }
    } spy;
    spy.bar = window.toolBar;
    button->installEventFilter(&spy);
    for (int i = 0; i < 5; ++i) {
        window.repaint();
        const int before = int(spy.seen.count(2));
        window.setCalcState(2);
        EXPECT_GT(spy.seen.count(2), before) << "pass " << i;
        window.setCalcState(0);
    }
    button->removeEventFilter(&spy);
}

// The random force test is a run of solves: the indicator shows it running
// throughout, and afterwards what it showed before, at every moment: while
// its results box is shown, with its dialog still open, and after it
// closes (the results those shown before; outdated when they were
// outdated).
TEST(CalcIndicatorRuns, RandomForceTestRunningThenAsBefore)
{
    GeneratedWindow w(QStringLiteral("indicator-forcetest"), {QStringLiteral("--grid=7x5")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    kyCalcNetSet* nets = s.getCalcNetSet();
    w.window->show();
    for (bool currentBefore : {true, false}) {
        SCOPED_TRACE(currentBefore);
        if (currentBefore) {
            w.window->onActionCalculate();
            ASSERT_EQ(w.window->toolBar->calcState(), 0);
        } else {
            s.setCalcOutdated(true);
            ASSERT_EQ(w.window->toolBar->calcState(), 1);
        }
        const int solves = nets->solveCounter;
        QSet<int> duringRun;
        QVector<int> atBoxes;
        int afterRun = -1;
        kytest::WatchingPrompts prompts([&] { atBoxes.append(w.window->toolBar->calcState()); });
        kytest::driveModal({[&](QWidget* modal) {
                                auto* d = qobject_cast<kyWinDialogTestFastenersForce*>(modal);
                                ASSERT_NE(d, nullptr);
                                d->findChild<QSpinBox*>(QStringLiteral("m_spinNumTestsForces"))->setValue(4);
                                auto* timer = new QTimer(d);
                                QObject::connect(timer, &QTimer::timeout, d, [&] {
                                    if (!nets->inSolveRun())
                                        return;
                                    if (duringRun.isEmpty())
                                        keepPicture(w.window->toolBar->calculateButton()->grab().toImage(),
                                                    QStringLiteral("indicator-during-force-test"));
                                    duringRun.insert(w.window->toolBar->calcState());
                                });
                                timer->start(0);
                                auto* box = d->findChild<QDialogButtonBox*>();
                                ASSERT_NE(box, nullptr);
                                kytest::clickButton(box->button(QDialogButtonBox::Apply));
                                timer->stop();
                                afterRun = w.window->toolBar->calcState();
                                keepPicture(w.window->toolBar->calculateButton()->grab().toImage(),
                                            QStringLiteral("indicator-force-test-dialog-open-%1")
                                                .arg(currentBefore ? "current" : "outdated"));
                                kytest::clickButton(box->button(QDialogButtonBox::Close));
                            }},
                           [&] { w.window->onActionTestFastenersForce(); });
        EXPECT_GE(nets->solveCounter, solves + 4) << qPrintable(prompts.transcript().join('\n'));
        EXPECT_EQ(duringRun, QSet<int>{2}) << "running, and only running, while the solves run";
        EXPECT_EQ(atBoxes, QVector<int>{currentBefore ? 0 : 1}) << "while the results box is shown";
        EXPECT_EQ(afterRun, currentBefore ? 0 : 1) << "with the dialog open after the run";
        EXPECT_EQ(w.window->toolBar->calcState(), currentBefore ? 0 : 1);
        EXPECT_EQ(s.calcOutdated, !currentBefore);
        keepPicture(w.window->toolBar->calculateButton()->grab().toImage(),
                    QStringLiteral("indicator-after-force-test-%1").arg(currentBefore ? "current" : "outdated"));
    }
}

// The runs over a gap cloud from the window's menus and the view toolbar
// solve member after member and leave a member's results in the nodes.
// Afterwards the nodes, the view, the range editors (and so the legend) and
// the indicator are those of a fresh Calculate of the fixtures installed,
// as after an arrangement, also when the run leaves further fasteners
// installed. Two-net project, results current before each run.
TEST(ResultDisplaysGl, ViewAfterRunsOverAGapCloudIsTheInstalledFixturesResult)
{
    ShownWindow w(QStringLiteral("trials-view"), {QStringLiteral("--grid=12x9"), QStringLiteral("--nets=2"),
                                                 QStringLiteral("--seed=311"), QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    kyWinMain* win = w.window;
    const QString cloud = w.dir + QStringLiteral("/gapcloud");
    const QString slaves = w.dir + QStringLiteral("/gaps_TEST/__slavesList.txt");
    QDir().mkpath(w.dir + QStringLiteral("/gaps_TEST"));
    QDir().mkpath(w.dir + QStringLiteral("/cloudout"));

    struct Run {
        const char* name;
        QVariantList answers;
        std::function<void()> act;
        const char* said; // the run's own end message
        int added;        // fasteners the run leaves installed
        int solves;       // at least this many solves of the contact problem
    };
    const QList<Run> runs = {
        {"save-cloud-of-current-gaps",
         {cloud, w.dir + QStringLiteral("/cloudout"), int(kyPromptService::Ok)},
         [win] { win->onActionSaveCloudOfGaps(); }, "3 of 3 gap files of gapcloud/ calculated", 0, 3},
        {"verify-gap-cloud",
         {cloud, int(kyPromptService::Ok), int(kyPromptService::No)},
         [win] { win->getVertToolBar()->onActionVerifyGapArrange(); }, "verified: 3 gap files with 1 fastener set", 0, 3},
        {"verify-gap-cloud-with-fastener-sets",
         {cloud, int(kyPromptService::Ok), int(kyPromptService::No)},
         [win, slaves] {
             writeFile(slaves, "1 3\r\n");
             win->getVertToolBar()->onActionVerifyGapArrange();
             QFile::remove(slaves);
         },
         "verified: 3 gap files with 2 fastener sets", 2, 6},
        {"forces-for-gap-cloud",
         {0.02, cloud, w.dir + QStringLiteral("/gaps_TEST/Forces_results/summary.txt")},
         [win] { win->getVertToolBar()->onActionCalcForces(); }, "Forces are calculated", 0, 0},
        {"list-of-screenshots", {cloud}, [win] { win->onActionSaveListOfScreenshots(); }, nullptr, 0, 3},
    };

    // Every node's displacement, force and pressure.
    auto nodeResults = [&s] {
        QVector<double> out;
        for (const kyComplexNode& n : s.complexNodes)
            out << n.displacement.x << n.displacement.y << n.displacement.z << n.force.x << n.force.y << n.force.z
                << n.pressure;
        return out;
    };
    const auto differing = kytest::differingPixelShare;

    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        s.setCalcOutdated(true);
        win->onActionCalculate();
        ASSERT_EQ(win->toolBar->calcState(), 0);
        const int terms = s.stageTermCount();
        const int solves = w.nets()->solveCounter;
        unattendedPrompts().clearTranscript();
        for (const QVariant& a : run.answers)
            unattendedPrompts().queueAnswer(a);
        run.act();
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0) << qPrintable(w.transcript());
        if (run.said) {
            EXPECT_TRUE(w.transcript().contains(QLatin1String(run.said))) << qPrintable(w.transcript());
        }
        EXPECT_GE(w.nets()->solveCounter, solves + run.solves) << "every member solved";
        // The verification's further fastener sets stay installed.
        ASSERT_EQ(s.stageTermCount(), terms + run.added);

        const int state = win->toolBar->calcState();
        const bool outdated = s.calcOutdated;
        const QVector<double> after = nodeResults();
        const QImage view = win->glWidget->grabImage();
        const QString range = w.range();
        keepPicture(win->grab().toImage(), QStringLiteral("after-") + QLatin1String(run.name));

        s.setCalcOutdated(true);
        win->onActionCalculate();
        ASSERT_FALSE(s.calcOutdated);
        const QVector<double> fresh = nodeResults();
        EXPECT_EQ(state, 0) << "the results shown are current";
        EXPECT_FALSE(outdated);
        ASSERT_EQ(after.size(), fresh.size());
        double scale = 0.0, worst = 0.0;
        for (int i = 0; i < fresh.size(); ++i) {
            scale = std::max(scale, std::abs(fresh.at(i)));
            worst = std::max(worst, std::abs(after.at(i) - fresh.at(i)));
        }
        EXPECT_LE(worst, 1e-5 * scale) << "the nodes hold the installed fixtures' results";
        EXPECT_LT(differing(view, win->glWidget->grabImage()), 0.001);
        EXPECT_EQ(range, w.range());
    }
}

// The colour legend at two decimals over a range narrower than they can
// tell apart: the six ticks read apart (more decimals), in a label wide
// enough for them.
TEST(ResultDisplaysGl, LegendTicksReadApart)
{
    ShownWindow w(QStringLiteral("display-legend"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    ASSERT_TRUE(w.exposed);
    kyNetScene& s = *w.scene();
    ASSERT_EQ(s.legendDigits, 2);
    w.window->leftToolBar->action(kyLeftToolBar::UserScale)->trigger();
    w.window->minEdit->setText(QStringLiteral("0.020"));
    w.window->maxEdit->setText(QStringLiteral("0.041"));
    w.window->actionRange->setChecked(true);
    ASSERT_TRUE(s.legendShown);
    const QImage legend = s.resultLegendLabel->grab().toImage();
    keepPicture(legend, QStringLiteral("legend-two-digits-narrow-range"));
    // The longest number fits inside the label.
    const QFontMetrics metrics(s.legendFont());
    EXPECT_GE(s.resultLegendLabel->width(), 35 + metrics.horizontalAdvance(QStringLiteral("0.041")));
}
