// Opening a project with a "cfem" folder reads its coupling and says which
// point could not be projected and which paths were refused.

#include "kyBatchTestSupport.h"
#include "kyGenProject.h"
#include "kyTestEnv.h"

#include "app/kyWinMain.h"
#include "assembly/kyNetScene.h"
#include "common/kyPromptService.h"
#include "gaps/kyCfemModel.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace kybatchtest;

TEST(WinMainCfem, OpenReadsTheCouplingAndSaysWhatFailed)
{
    QString dir;
    auto gen = generate(QStringLiteral("wincfem"), {QStringLiteral("--grid=4x4")}, dir);
    ASSERT_TRUE(gen);
    ASSERT_TRUE(QDir(dir).mkpath(QStringLiteral("cfem")));
    // No finite-element model: the point cannot be projected.
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/cfem/cfem.dat"),
                                   "POINTS = pts.dat\nOUT = ../../elsewhere.dat\nBDF = run.bdf\n"));
    ASSERT_TRUE(kytest::writeBytes(dir + QStringLiteral("/cfem/pts.dat"), "P9 1 2 3\n"));
    unattendedPrompts().clearTranscript();
    auto* window = new kyWinMain;
    window->setupWindow();
    ASSERT_EQ(window->openProjectFile(dir + QStringLiteral("/proj.kvr")), 0);
    const QString said = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QStringLiteral("Read CFEM: Point P9 cannot be projected"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("OUT = ../../elsewhere.dat"))) << qPrintable(said);
    kyNetScene* scene = window->currentScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->cfemModel, nullptr);
    EXPECT_EQ(scene->cfemModel->points.size(), 1);
    EXPECT_TRUE(scene->cfemOutputFile.isEmpty());
    EXPECT_TRUE(scene->cfemModelFile.endsWith(QStringLiteral("/cfem/run.bdf")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/projections.dat")));
    delete window;
}

} // namespace
