// The force-file, gap-file and cluster-export actions of the main window,
// driven with queued answers: what each applies, that a refused file
// applies nothing, and that an applied load is one undo step.

#include "kyBatchTestSupport.h"
#include "kyGeneratedWindow.h"

#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyNetScene.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyPromptService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using namespace kybatchtest;

namespace {

struct OpenWindow : GeneratedWindow {
    OpenWindow(const QString& tag, const QStringList& args)
        : GeneratedWindow(tag, args)
    {
        unattendedPrompts().clearTranscript();
    }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

} // namespace

TEST(WinMainDataActions, ForcesPerHoleAreOneUndoStep)
{
    OpenWindow w(QStringLiteral("data-forces-hole"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    const QVector<float> before = w.forces();
    ASSERT_GE(before.size(), 2);
    const int steps = w.window->undoStack->count();
    // One value per hole; the fastener holes get 149.5 and -12.5 alternately.
    QByteArray line;
    for (int h = 0; h < w.scene()->holes.size(); ++h)
        line += (h % 2 ? "-12.5 " : "149.5 ");
    // A malformed line changes nothing and pushes nothing.
    unattendedPrompts().queueAnswer(w.write("bad.txt", "100 200 abc\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesFromFile();
    EXPECT_EQ(w.forces(), before);
    EXPECT_EQ(w.window->undoStack->count(), steps);
    EXPECT_TRUE(w.transcript().contains("Can't read forces from this file"));

    w.scene()->setCalcOutdated(false);
    unattendedPrompts().queueAnswer(w.write("forces.txt", line));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesFromFile();
    EXPECT_EQ(w.window->undoStack->count(), steps + 1);
    EXPECT_TRUE(w.scene()->calcOutdated);
    for (int i = 0; i < w.scene()->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->forceN, f->holeIndex % 2 ? -13.0f : 150.0f) << f->holeIndex;
    }
    w.window->undoStack->undo();
    EXPECT_EQ(w.forces(), before);

    // The table form with the maximum column chosen.
    unattendedPrompts().queueAnswer(w.write("table.txt", "Hole Mean Max\n0 10 20.5\n2 11 -0.5\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    unattendedPrompts().queueAnswer(QStringLiteral("Max values"));
    w.window->onActionLoadForcesFromFile();
    QVector<float> expected = before;
    for (int i = 0, k = 0; i < w.scene()->stageTermCount(); ++i)
        if (auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i))) {
            if (f->holeIndex == 0)
                expected[k] = 21.0f;
            else if (f->holeIndex == 2)
                expected[k] = -1.0f;
            ++k;
        }
    EXPECT_EQ(w.forces(), expected);
}

TEST(WinMainDataActions, ForcesPerDiameterAllOrNothing)
{
    OpenWindow w(QStringLiteral("data-forces-diam"), {QStringLiteral("--grid=6x5")});
    ASSERT_TRUE(w.scene());
    const QVector<float> before = w.forces();
    const int steps = w.window->undoStack->count();
    // The second diameter holds no fastener: nothing changes.
    unattendedPrompts().queueAnswer(w.write("diam-bad.txt", "4.8 9.9\n300 170\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesForDiam();
    EXPECT_EQ(w.forces(), before);
    EXPECT_EQ(w.window->undoStack->count(), steps);

    unattendedPrompts().queueAnswer(w.write("diam.txt", "4.8 3.2\n300.5 -170.5\n"));
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionLoadForcesForDiam();
    EXPECT_EQ(w.window->undoStack->count(), steps + 1);
    for (int i = 0; i < w.scene()->stageTermCount(); ++i) {
        auto* f = dynamic_cast<kyFixtureTerm*>(w.scene()->stageTermAt(i));
        const kyHoleTerm* h = w.scene()->holeAt(f->holeIndex);
        EXPECT_EQ(f->forceN, std::fabs(h->size - 4.8f) < 1e-6f ? 301.0f : -171.0f);
    }
    w.window->undoStack->undo();
    EXPECT_EQ(w.forces(), before);
}

TEST(WinMainDataActions, ForceResultsRefusedFileKeepsLists)
{
    OpenWindow w(QStringLiteral("data-force-results"), {QStringLiteral("--grid=5x4")});
    ASSERT_TRUE(w.scene());
    kyCalcNet* net = w.scene()->netSet->currentNet();
    unattendedPrompts().queueAnswer(w.write("res.txt", "HoleId MeanForce MaxForce\n1 5 6\n0 3 4\n"));
    w.window->onActionLoadForces();
    const int holes = w.scene()->holes.size();
    ASSERT_EQ(net->meanHoleForces.size(), holes);
    EXPECT_EQ(net->meanHoleForces.at(0), 3.0f);
    EXPECT_EQ(net->maxHoleForces.at(1), 6.0f);
    const QVector<float> kept = net->meanHoleForces;
    unattendedPrompts().queueAnswer(w.write("res-bad.txt", "0 1 2\n1 3 4\nthree word line\n"));
    w.window->onActionLoadForces();
    EXPECT_EQ(net->meanHoleForces, kept);
    EXPECT_TRUE(w.transcript().contains("Wrong format in line 2"));
    EXPECT_TRUE(QFileInfo(w.window->dataPath() + "/gaps_TEST/Forces_results").isDir());
}

TEST(WinMainDataActions, GapTextNamesAndBinaryFolder)
{
    OpenWindow w(QStringLiteral("data-gaps"), {QStringLiteral("--grid=5x4"), QStringLiteral("--nets=2"),
                                               QStringLiteral("--gap-files=1")});
    ASSERT_TRUE(w.scene());
    const QString out = kytest::freshDir(QStringLiteral("data-gaps.out.d"));
    unattendedPrompts().queueAnswer(out + "/gap.run.txt");
    w.window->onActionSaveCurrentGapToFile();
    EXPECT_TRUE(QFileInfo::exists(out + "/gap.run_net0.txt"));
    EXPECT_TRUE(QFileInfo::exists(out + "/gap.run_net1.txt"));
    EXPECT_FALSE(QFileInfo::exists(out + "/gap.run.txt"));
    unattendedPrompts().queueAnswer(out + "/init");
    w.window->onActionSaveInitGapToFile();
    EXPECT_TRUE(QFileInfo::exists(out + "/init_initgap_net0.txt"));
    // A binary gap file loads and remembers its folder, also when refused.
    unattendedPrompts().queueAnswer(w.dir + "/gapcloud/gap000.bin");
    w.window->onActionLoadGapFromBin();
    EXPECT_EQ(w.window->gapFolder, QFileInfo(w.dir + "/gapcloud").absoluteFilePath());
    unattendedPrompts().queueAnswer(w.write("short.bin", QByteArray(6, '\1')));
    w.window->onActionLoadGapFromBin();
    EXPECT_EQ(w.window->gapFolder, QFileInfo(w.dir).absoluteFilePath());
    EXPECT_TRUE(w.transcript().contains("Cannot read gap from file:"));
}

TEST(WinMainDataActions, ClusterExportFromTheWindow)
{
    OpenWindow w(QStringLiteral("data-cluster"), {QStringLiteral("--tiny")});
    ASSERT_TRUE(w.scene());
    w.window->onActionCalculate();
    const QString out = kytest::freshDir(QStringLiteral("data-cluster-out"));
    unattendedPrompts().queueAnswer(out);
    unattendedPrompts().queueAnswer(int(kyPromptService::Yes));
    w.window->onActionExportBinModel();
    EXPECT_TRUE(QFileInfo::exists(out + "/holeForce.bin")) << w.transcript().toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + "/nodeConstraints.bin"));
    // Cancelled: nothing asked after the folder.
    unattendedPrompts().queueAnswer(QVariant());
    w.window->onActionTranslateGaps();
    EXPECT_EQ(unattendedPrompts().pendingAnswers(), 0);
}
