// The force, pressure and monitor-report actions of the main window on a
// generated, calculated project, driven with queued answers.

#include "kyBatchTestSupport.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyPromptService.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kybatchtest;

namespace {

struct CalculatedWindow {
    explicit CalculatedWindow(const QString& tag)
    {
        unattendedPrompts().clearAnswers();
        gen = generate(tag, {QStringLiteral("--grid=6x5")}, dir);
        window = new kyWinMain;
        window->setupWindow();
        if (gen)
            window->onActionOpenProject(dir + QStringLiteral("/proj.kvr"));
        if (window->currentScene())
            window->onActionCalculate();
        unattendedPrompts().clearTranscript();
    }
    ~CalculatedWindow()
    {
        unattendedPrompts().clearAnswers();
        delete window;
    }
    kyNetScene* scene() const { return window->currentScene(); }
    QVector<float> forces() const
    {
        QVector<float> out;
        for (int i = 0; i < scene()->stageTermCount(); ++i)
            if (auto* f = dynamic_cast<kyFixtureTerm*>(scene()->stageTermAt(i)))
                out.append(f->forceN);
        return out;
    }
    QString transcript() const { return unattendedPrompts().transcript().join('\n'); }
    std::unique_ptr<kyGenProject> gen;
    QString dir;
    kyWinMain* window = nullptr;
};

} // namespace

TEST(WinMainReports, FastenerForcesAreOneUndoStep)
{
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
    // the chosen part (non-negative, scaled to daN).
    unattendedPrompts().queueAnswer(0.0);
    w.window->onActionCalculateForcesInNodes();
    EXPECT_TRUE(w.scene()->calcOutdated);
    ASSERT_FALSE(net->nodeForces.isEmpty());
    EXPECT_LE(net->nodeForces.size(), net->getDofNodes(false).size());
    for (float f : net->nodeForces)
        EXPECT_GE(f, 0.0f);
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
