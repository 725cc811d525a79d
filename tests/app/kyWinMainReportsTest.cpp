// The force, pressure and monitor-report actions of the main window on a
// generated, calculated project, driven with queued answers.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyRandomEdits.h"
#include "kyTestEnv.h"
#include "kyTestPictures.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyComplexNode.h"
#include "calculation/kyProblemSet.h"
#include "common/kyPromptService.h"
#include "arrangement/kyCloudForces.h"
#include "dialogs/kyWinDialogPlot.h"
#include "view3d/kyMonitorPointBase.h"
#include "view3d/kyMonitorPointSet.h"
#include "workspace/kyLeftToolBar.h"
#include "workspace/kyMonitorComponentTable.h"
#include "workspace/kyToolBar.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>

#include <cmath>
#include <memory>

using namespace kybatchtest;

TEST(WinMainReports, FastenerForcesAreOneUndoStep)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    CalculatedWindow w(QStringLiteral("reports-forces"));
    ASSERT_TRUE(w.scene());
    ASSERT_FALSE(w.scene()->calcOutdated) << w.transcript().toStdString();
    const QVector<float> before = w.forces();
    const int steps = w.window->undoStack->count();

    // Declined confirmation, then cancelled input: nothing changes.
    unattendedPrompts().queueAnswer(int(kyPromptService::Cancel));
    w.window->onActionCalculateForces();
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(QVariant());
    w.window->onActionCalculateForces();
    EXPECT_EQ(w.window->undoStack->count(), steps);
    EXPECT_FALSE(w.scene()->calcOutdated);

    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(0.05);
    w.window->onActionCalculateForces();
    ASSERT_TRUE(w.transcript().contains("Forces are calculated\r\n(delta = 0.05)")) << w.transcript().toStdString();
    EXPECT_EQ(w.window->undoStack->count(), steps + 1);
    EXPECT_TRUE(w.scene()->calcOutdated);
    // Whole forces, one per diameter group, and the holes of a diameter agree.
    QHash<int, float> perDiameter;
    for (int i = 0; i < w.scene()->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i));
        if (!f || f->type != 1)
            continue;
        EXPECT_EQ(f->forceN, std::round(f->forceN));
        const int key = int(std::lround(w.scene()->holeAt(f->holeIndex)->size * 1000));
        if (perDiameter.contains(key)) {
            EXPECT_EQ(perDiameter.value(key), f->forceN);
        }
        perDiameter.insert(key, f->forceN);
    }
    EXPECT_FALSE(perDiameter.isEmpty());
    w.window->undoStack->undo();
    EXPECT_EQ(w.forces(), before);
}

// Calculate pressure on results that are out of date (the initial gap
// changed since the calculation): the pressure is that of the project as it
// stands, calculated first, not of the results before the change.
// The Mean Forces and Max Forces plots show what the last forces calculation
// gave each hole: after two runs of Calculate forces on the same inputs the
// one run's forces (not their sum), after a run over a gap cloud the cloud's
// means and maxima of its summary, and after a cloud run then Calculate
// forces that calculation's forces alone.
TEST(WinMainReports, MeanAndMaxPlotsShowTheLastForcesCalculation)
{
    CalculatedWindow w(QStringLiteral("reports-force-plots"), {QStringLiteral("--gap-files=3")});
    ASSERT_TRUE(w.scene());
    kyNetScene& s = *w.scene();
    kyCalcNet* net = s.netSet->currentNet();
    ASSERT_TRUE(net);
    const int holes = s.holes.size();
    // The bars the plot type shows, as (centre, count) pairs.
    int pictures = 0;
    auto plotted = [&pictures](const QString& type) {
        kyWinDialogPlot dialog(nullptr);
        dialog.plotTypeBox()->setCurrentText(type);
        dialog.onButtonUpload();
        dialog.show();
        kytest::keepPicture(dialog.grab().toImage(), QStringLiteral("force-plot-%1").arg(pictures++));
        QVector<QPair<double, double>> bars;
        for (int i = 0; i < dialog.plot()->plottableCount(); ++i)
            if (auto* b = qobject_cast<QCPBars*>(dialog.plot()->plottable(i)))
                for (auto it = b->data()->constBegin(); it != b->data()->constEnd(); ++it)
                    bars.append(qMakePair(it->key, it->value));
        return bars;
    };
    auto histogramOf = [](const QVector<float>& forces) {
        const kyWinDialogPlot::Histogram h = kyWinDialogPlot::histogram(forces, 50);
        QVector<QPair<double, double>> bars;
        for (int j = 0; j < h.centres.size(); ++j)
            bars.append(qMakePair(h.centres.at(j), h.counts.at(j)));
        return bars;
    };
    auto calculateForces = [&w] {
        unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
        unattendedPrompts().queueAnswer(0.0);
        w.window->onActionCalculateForces();
    };

    calculateForces();
    const QVector<float> once = net->holeForces;
    ASSERT_EQ(once.size(), holes);
    ASSERT_GT(*std::max_element(once.begin(), once.end()), 0.0f) << w.transcript().toStdString();
    calculateForces();
    ASSERT_EQ(net->holeForces, once) << "the same inputs give the same forces";
    EXPECT_EQ(plotted(QStringLiteral("Mean Forces")), histogramOf(once));
    EXPECT_EQ(plotted(QStringLiteral("Max Forces")), histogramOf(once));

    // A run over the cloud: its summary's means and maxima.
    const QString summary = w.dir + QStringLiteral("/cloud_summary");
    ASSERT_EQ(kyCloudForces::run(s, w.dir, w.dir + QStringLiteral("/gapcloud"), summary, 0.0f).outcome,
              kyCloudForces::Done)
        << w.transcript().toStdString();
    QFile file(summary + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVector<float> means, maxima;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() == 6) {
            means.append(fields.at(4).toFloat());
            maxima.append(fields.at(5).toFloat());
        }
    }
    ASSERT_EQ(means.size(), holes);
    // The summary writes six digits; the plots draw the lists it was
    // written from.
    ASSERT_EQ(net->meanHoleForces.size(), holes);
    ASSERT_EQ(net->maxHoleForces.size(), holes);
    for (int h = 0; h < holes; ++h) {
        EXPECT_NEAR(net->meanHoleForces.at(h), means.at(h), 1e-5 * (1.0 + std::fabs(means.at(h)))) << h;
        EXPECT_NEAR(net->maxHoleForces.at(h), maxima.at(h), 1e-5 * (1.0 + std::fabs(maxima.at(h)))) << h;
    }
    EXPECT_EQ(plotted(QStringLiteral("Mean Forces")), histogramOf(net->meanHoleForces));
    EXPECT_EQ(plotted(QStringLiteral("Max Forces")), histogramOf(net->maxHoleForces));
    ASSERT_NE(net->maxHoleForces, once) << "the cloud's members differ from the project's gap";

    // Then Calculate forces: its forces only, in both plots.
    calculateForces();
    ASSERT_EQ(net->holeForces, once);
    EXPECT_EQ(plotted(QStringLiteral("Mean Forces")), histogramOf(once));
    EXPECT_EQ(plotted(QStringLiteral("Max Forces")), histogramOf(once));
}

TEST(WinMainReports, PressureOfOutdatedResultsIsCalculatedAnew)
{
    CalculatedWindow w(QStringLiteral("reports-pressure-outdated"));
    ASSERT_TRUE(w.scene());
    auto pressures = [&]() {
        QVector<float> p;
        for (const kyComplexNode& n : w.scene()->complexNodes)
            p << n.pressure;
        return p;
    };
    w.window->onActionCalculatePressure();
    const QVector<float> before = pressures();
    QVector<QVector<float>> gaps;
    w.scene()->getSubAreaGaps(gaps);
    for (auto& area : gaps)
        for (float& g : area)
            g += 0.2f;
    ASSERT_TRUE(w.scene()->setSubAreaGaps(gaps));
    w.scene()->setCalcOutdated(true);
    unattendedPrompts().clearTranscript();
    w.window->onActionCalculatePressure();
    EXPECT_TRUE(w.transcript().contains("Pressure is calculated")) << w.transcript().toStdString();
    EXPECT_FALSE(w.scene()->calcOutdated);
    const QVector<float> after = pressures();
    EXPECT_NE(after, before);
    // The same as a Calculate followed by the pressure.
    w.window->onActionCalculate();
    w.window->onActionCalculatePressure();
    EXPECT_EQ(pressures(), after);
}

TEST(WinMainReports, NodeForcesAndPressure)
{
    CalculatedWindow w(QStringLiteral("reports-nodes"));
    ASSERT_TRUE(w.scene());
    kyCalcNet* net = w.scene()->netSet->currentNet();
    net->nodeForces = {-1.0f};
    // Pressure leaves the calculation state as it was.
    w.window->onActionCalculatePressure();
    EXPECT_TRUE(w.transcript().contains("Pressure is calculated")) << w.transcript().toStdString();
    EXPECT_FALSE(w.scene()->calcOutdated);

    // Target 0: the solver runs and the list is replaced by the forces of
    // the chosen part (non-negative, scaled to daN). They are a result of
    // their own: no input of the calculation changed, so the indicator
    // stays as it was (grey: the results are current), and switching the
    // balls on afterwards calculates nothing; from an outdated project it
    // stays green.
    kyToolBar* bar = w.window->getHorToolBar();
    kyLeftToolBar* view = w.window->getVertToolBar();
    for (bool currentBefore : {true, false}) {
        SCOPED_TRACE(currentBefore);
        if (!currentBefore)
            w.scene()->setCalcOutdated(true);
        ASSERT_EQ(bar->calcState(), currentBefore ? 0 : 1);
        net->nodeForces = {-1.0f};
        const int solves = w.scene()->netSet->solveCounter;
        unattendedPrompts().queueAnswer(0.0);
        w.window->onActionCalculateForcesInNodes();
        EXPECT_EQ(w.scene()->calcOutdated, !currentBefore);
        EXPECT_EQ(bar->calcState(), currentBefore ? 0 : 1);
        ASSERT_FALSE(net->nodeForces.isEmpty());
        EXPECT_LE(net->nodeForces.size(), net->getDofNodes(false).size());
        for (float f : net->nodeForces)
            EXPECT_GE(f, 0.0f);
        const QVector<float> forces = net->nodeForces;
        if (currentBefore) {
            QAction* balls = view->action(kyLeftToolBar::RainbowBalls);
            balls->trigger();
            balls->trigger();
            EXPECT_EQ(w.scene()->netSet->solveCounter, solves) << "the balls' Calculate solves nothing";
            EXPECT_EQ(bar->calcState(), 0);
        }
        EXPECT_EQ(net->nodeForces, forces);
    }
}

TEST(WinMainReports, MonitorReportWrittenOrFailureNamed)
{
    CalculatedWindow w(QStringLiteral("reports-monitor"));
    ASSERT_TRUE(w.scene());
    const QString out = kytest::freshDir(QStringLiteral("reports-monitor.out"));
    unattendedPrompts().queueAnswer(out + "/monitor.txt");
    w.window->onActionReportMonitor();
    EXPECT_TRUE(QFileInfo::exists(out + "/monitor.txt"));
    EXPECT_FALSE(w.transcript().contains("Can't write"));

    const QString bad = out + "/missing/folder/monitor.txt";
    unattendedPrompts().queueAnswer(bad);
    w.window->onActionReportMonitor();
    EXPECT_TRUE(w.transcript().contains("Can't write the report to " + bad)) << w.transcript().toStdString();
    EXPECT_FALSE(QFileInfo::exists(bad));
}

TEST(WinMainReports, ForcesWithoutFastenersAsksNothing)
{
    CalculatedWindow w(QStringLiteral("reports-nofast"));
    ASSERT_TRUE(w.scene());
    for (int i = w.scene()->stageTermCount() - 1; i >= 0; --i)
        if (w.scene()->stageTermAt(i)->type == 1)
            w.scene()->removeStageTermAt(i);
    w.window->onActionCalculateForces();
    EXPECT_TRUE(w.transcript().contains("No fasteners, forces can't be calculated"));
    EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
}

TEST(WinMainReports, WithoutResultsRefusedAndNothingChanged)
{
    // An opened project that was not calculated still has its problem set:
    // the actions solve on their own. Without one (nothing to compute the
    // results from) each action is refused and nothing changes.
    CalculatedWindow w(QStringLiteral("reports-noresults"), {}, false);
    ASSERT_TRUE(w.scene());
    const QString refused = QStringLiteral("The project has no calculation results: calculate it first.");
    kyCalcNet* net = w.scene()->netSet ? w.scene()->netSet->currentNet() : nullptr;
    ASSERT_TRUE(net);
    net->nodeForces = {7.0f};
    net->maxHoleForces = {3.0f};
    const QVector<float> before = w.forces();
    const int steps = w.window->undoStack->count();
    struct Detached {
        kyNetScene* scene;
        kyProblemSet* set;
        ~Detached() { scene->problemSet = set; }
    } detached{w.scene(), w.scene()->problemSet};
    w.scene()->problemSet = nullptr;
    // Without its problem set the calculation reads other settings.
    const bool outdated = w.scene()->calcOutdated;

    struct Action {
        const char* name;
        void (kyWinMain::*slot)();
        QList<QVariant> answers;
    };
    const Action actions[] = {
        {"forces", &kyWinMain::onActionCalculateForces, {int(kyPromptService::Ok), 0.05}},
        {"forces in nodes", &kyWinMain::onActionCalculateForcesInNodes, {0.0}},
        {"pressure", &kyWinMain::onActionCalculatePressure, {}},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        unattendedPrompts().clearTranscript();
        for (const QVariant& v : a.answers)
            unattendedPrompts().queueAnswer(v);
        (w.window->*a.slot)();
        EXPECT_TRUE(w.transcript().contains(refused)) << w.transcript().toStdString();
        EXPECT_FALSE(w.transcript().contains("calculated")) << w.transcript().toStdString();
        EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
        EXPECT_EQ(w.window->undoStack->count(), steps);
        EXPECT_EQ(w.forces(), before);
        EXPECT_EQ(w.scene()->calcOutdated, outdated);
        EXPECT_EQ(net->nodeForces, QVector<float>{7.0f});
        EXPECT_EQ(net->maxHoleForces, QVector<float>{3.0f});
    }
}

// A project with a part marked "Free", calculated: the force, node-force and
// pressure actions cannot solve its problem with extra rows. Each says so at
// once (not "no calculation results" or a bare "Force couldn't be
// achieved"), asks nothing and changes nothing. The box as a user sees it
// is kept as a picture.
TEST(WinMainReports, FreePartProjectSaysWhyForcesAreNotComputed)
{
    CalculatedWindow w(QStringLiteral("reports-free"), {QStringLiteral("--free")});
    ASSERT_TRUE(w.scene());
    ASSERT_GE(w.scene()->freePartIndex, 0);
    ASSERT_FALSE(w.scene()->calcOutdated) << w.transcript().toStdString();
    kyCalcNet* net = w.scene()->netSet->currentNet();
    ASSERT_TRUE(net);
    net->nodeForces = {7.0f};
    const QVector<float> before = w.forces();
    const int steps = w.window->undoStack->count();
    const QString reason = QStringLiteral("not computed with a part marked \"Free\"");

    // Each box names the action asked for, in its title and its text.
    struct Action {
        const char* name;
        void (kyWinMain::*slot)();
        const char* box;
    };
    const Action actions[] = {
        {"forces", &kyWinMain::onActionCalculateForces, "Calculate forces: Forces in fasteners of net 0: "},
        {"forces in nodes", &kyWinMain::onActionCalculateForcesInNodes,
         "Calculate forces in nodes: Forces in nodes of net 0: "},
        {"pressure", &kyWinMain::onActionCalculatePressure, "Calculate pressure: Pressure of net 0: "},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        unattendedPrompts().clearTranscript();
        (w.window->*a.slot)();
        // One box and no question before it.
        const QStringList t = unattendedPrompts().transcript();
        ASSERT_EQ(t.size(), 1) << w.transcript().toStdString();
        EXPECT_EQ(t.first(), QLatin1String(a.box) + reason
                                 + QStringLiteral(" (its problem is solved by the free-part loop only)"));
        EXPECT_FALSE(t.first().contains("no calculation results")) << t.first().toStdString();
        EXPECT_FALSE(t.first().contains("couldn't be achieved")) << t.first().toStdString();
        EXPECT_EQ(w.window->undoStack->count(), steps);
        EXPECT_EQ(w.forces(), before);
        EXPECT_FALSE(w.scene()->calcOutdated);
        EXPECT_EQ(net->nodeForces, QVector<float>{7.0f});
    }

    // The box itself, shown for real over the window.
    struct RealBoxes : kytest::QuietPrompts {
        int message(QWidget* parent, Icon, const QString& title, const QString& text, int, int) override
        {
            QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
            QTimer::singleShot(0, &box, [&box, this]() {
                picture = box.grab().toImage();
                box.done(QMessageBox::Ok);
            });
            ++shown;
            return box.exec();
        }
        QImage picture;
        int shown = 0;
    } boxes;
    w.window->onActionCalculatePressure();
    ASSERT_EQ(boxes.shown, 1);
    ASSERT_FALSE(boxes.picture.isNull());
    const QString folder = qEnvironmentVariable("KYLN_TEST_PICTURES");
    EXPECT_TRUE(boxes.picture.save(kytest::freshDir(QStringLiteral("pictures-free-forces")) + "/free-forces.png"));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        boxes.picture.save(folder + QStringLiteral("/free-forces.png"));
    }
}

TEST(WinMainReports, ForcesOfThreeDProblemNameTheTangentialGap)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    CalculatedWindow w(QStringLiteral("reports-3d"), {QStringLiteral("--3d")}, false);
    ASSERT_TRUE(w.scene());
    // The solver page's three-dimensional switch, then a calculation.
    w.scene()->solveSettings.solve3d = true;
    w.window->onActionCalculate();
    ASSERT_FALSE(w.scene()->calcOutdated) << w.transcript().toStdString();
    unattendedPrompts().clearTranscript();
    unattendedPrompts().queueAnswer(int(kyPromptService::Ok));
    unattendedPrompts().queueAnswer(0.125);
    w.window->onActionCalculateForces();
    // The default tangential gap is written as 0.2, not as the float's digits.
    EXPECT_TRUE(w.transcript().contains("Forces are calculated\r\n(delta = 0.125, tau = 0.2)"))
        << w.transcript().toStdString();
}

TEST(WinMainReports, MonitorReportLinesHoldThePointValues)
{
    CalculatedWindow w(QStringLiteral("reports-monitor-values"));
    ASSERT_TRUE(w.scene());
    ASSERT_FALSE(w.scene()->calcOutdated) << w.transcript().toStdString();
    const kyMonitorPointSet& points = w.scene()->monitorPoints;
    // The generator puts MP1 and MP2 on nodes of the first free part.
    ASSERT_EQ(points.count(), 2);
    kyCalcNet* net = w.scene()->netSet->currentNet();
    // A load along the normal at each point's node, different per point:
    // the point's only coefficient (-1 on translation z at its node) turns
    // it into the value of component 2; every other component stays 0.
    double expectedZ[2] = {0.0, 0.0};
    for (int i = 0; i < 2; ++i) {
        const auto* p = static_cast<const kyMonitorPointBase*>(points.at(i));
        int node = -1;
        for (int n : net->nodes) {
            const kyComplexNode& c = w.scene()->complexNodes.at(n);
            if (c.partIndex == p->part && std::fabs(c.position.x - p->position.x) < 1e-4
                && std::fabs(c.position.y - p->position.y) < 1e-4)
                node = n;
        }
        ASSERT_GE(node, 0) << i;
        kyComplexNode& c = w.scene()->complexNodes[node];
        c.appliedForce = c.normal * (1.5 + i);
        const double v = -10.0 * double(c.appliedForce.dot(c.normal)) - double(c.force.dot(c.normal));
        expectedZ[i] = -v;
    }
    w.scene()->computeMonitorPointValues(net);

    const QString out = kytest::freshDir(QStringLiteral("reports-monitor-values.out"));
    unattendedPrompts().queueAnswer(out + "/monitor.txt");
    w.window->onActionReportMonitor();
    const QByteArray text = readFile(out + "/monitor.txt");
    ASSERT_TRUE(text.endsWith("\r\n"));
    const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    int shown = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto* p = static_cast<const kyMonitorPointBase*>(points.at(i));
        EXPECT_EQ(p->name, QStringLiteral("MP%1").arg(i + 1));
        ASSERT_EQ(p->componentCount, 12);
        ASSERT_EQ(p->values.size(), 12);
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(p->values.at(k), k == 2 ? expectedZ[i] : 0.0, 1e-4 * (1.0 + std::fabs(expectedZ[i]))) << k;
        EXPECT_GT(std::fabs(expectedZ[i]), 1.0);

        // Name and position (2 decimals), then "  <component> = <value>" for
        // every component the monitor tree shows, in exponent form with 6
        // decimals.
        QString line = QString::fromLatin1(lines.at(i));
        line.remove(QLatin1Char('\r'));
        QString expected = p->name + QStringLiteral("  %1  %2  %3")
                                         .arg(double(p->position.x), 0, 'f', 2)
                                         .arg(double(p->position.y), 0, 'f', 2)
                                         .arg(double(p->position.z), 0, 'f', 2);
        for (int k = 0; k < 12; ++k)
            if (kyMonitorComponentTable::isRenderOptionChecked(p->type, k)) {
                expected += QStringLiteral("  ") + monitorComponentDescription(p->type, k) + QStringLiteral(" = ")
                            + QString::number(double(p->values.at(k)), 'e', 6);
                shown += k == 2 ? 1 : 0;
            }
        EXPECT_EQ(line.toStdString(), expected.toStdString());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^MP\\d  -?\\d+\\.\\d\\d  -?\\d+\\.\\d\\d  -?\\d+\\.\\d\\d"
                                                      "(  [^=]+ = -?\\d\\.\\d{6}e[+-]\\d\\d)+$"))
                        .match(line)
                        .hasMatch())
            << line.toStdString();
    }
    // Every component whose box is ticked is written: with translation z
    // ticked, the lines carry the loads put in above.
    if (shown == 0) {
        kyNetScene::setMonitorComponentCheck(nullptr);
        unattendedPrompts().queueAnswer(out + "/all.txt");
        w.window->onActionReportMonitor();
        const QByteArray all = readFile(out + "/all.txt");
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(all.contains(QByteArray(" = ") + QByteArray::number(expectedZ[i], 'e', 6)))
                << all.toStdString();
    }
}
