// The arrangement by probability on a generated project and its gap cloud:
// the reported probability equals a count over fresh solves of the final
// arrangement for every member of the cloud; the placed fasteners are one
// undo step; the kernel density; a level of 0 and an unreadable cloud.

#include "kyArrangeTestSupport.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByProbability.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeProbWorker.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandReplaceHoleFixtures.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

QUndoStack* probStack = nullptr;

void pushReplace(kyNetScene&, const QVector<int>& emptied, const QVector<int>& installed)
{
    probStack->push(new kyCommandReplaceHoleFixtures(emptied, installed));
}

// Probability by direct count: the project opened anew with the holes'
// default fasteners added, the current net solved for every member of the
// cloud, its non-negative layer gaps counted.
double countedProbability(const QString& dir, const QVector<int>& holes, const QString& cloud, float required)
{
    auto scene = openProject(dir);
    if (!scene)
        return -1.0;
    for (int h : holes)
        scene->setHoleFastened(h, true);
    qint64 hits = 0, counted = 0;
    const QStringList names =
        QDir(cloud).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!scene->setSubAreaGaps(scene->readGapBin(cloud + QLatin1Char('/') + name)))
            return -1.0;
        scene->setCalcOutdated(true, true);
        scene->getCalcNetSet()->solveCurrentNet();
        if (scene->calcOutdated)
            return -1.0;
        QVector<float> gaps;
        scene->getCalcNetSet()->currentNet()->collectGaps(gaps, -1);
        for (float g : gaps)
            if (g >= 0.0f) {
                ++counted;
                hits += g <= required ? 1 : 0;
            }
    }
    return counted ? double(hits) / double(counted) : -1.0;
}

} // namespace

TEST(ArrangeByProbability, ReportedProbabilityEqualsAFreshCount)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("prob"), {QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")}, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QString cloud = dir + QStringLiteral("/cloud");
    writeGapCloud(*s, cloud, 6, 0.08f);
    ASSERT_EQ(kyArrangeByProbability::countGapFiles(cloud), 6);
    const QString out = dir + QStringLiteral("/gaps_TEST");

    // The level: a little above the estimate without new fasteners.
    const float required = 0.05f;
    float p0 = 0.0f;
    {
        auto scene = openProject(dir);
        kyArrangeProbWorker worker(*scene, cloud, 0, required, 1.0f, out, {});
        ASSERT_EQ(worker.findNextSlavePosition(p0), 0);
        ASSERT_FALSE(worker.openHolePositions().isEmpty());
        EXPECT_NEAR(p0, countedProbability(dir, {}, cloud, required), 1e-6);
    }
    ASSERT_LT(p0, 0.99f);
    const float level = p0 + 0.3f * (1.0f - p0);

    auto scene = openProject(dir);
    QUndoStack stack;
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    probStack = &stack;
    kyArrangeInstaller::setHook(pushReplace);
    const QStringList before = sceneState(*scene);
    // The fastened holes after every step: the estimate of step k is that
    // of the holes after step k - 1.
    auto fastened = [&]() {
        QVector<int> out;
        for (int h = 0; h < scene->holes.size(); ++h)
            if (scene->holes.at(h)->installedFixture)
                out.append(h);
        return out;
    };
    const QVector<int> initial = fastened();
    QVector<QVector<int>> sets{initial};
    QVector<float> estimates;
    const kyArrangeByProbability::Result r = kyArrangeByProbability::arrange(
        *scene, cloud, 0, required, level, out,
        [&](int, float p, int) {
            estimates.append(p);
            sets.append(fastened());
        },
        {});
    kyArrangeInstaller::setHook(nullptr);
    ASSERT_EQ(r.code, 0);
    ASSERT_FALSE(r.holes.isEmpty());
    EXPECT_GE(r.probability, level);
    ASSERT_EQ(estimates.size(), r.holes.size() + 1);
    EXPECT_EQ(estimates.last(), r.probability);
    // Every estimate against a count of fresh solves of its arrangement
    // (an estimate of exactly 1 says that no hole was open any more).
    int compared = 0;
    for (int k = 0; k < estimates.size(); ++k) {
        if (estimates.at(k) == 1.0f)
            continue;
        QVector<int> added;
        for (int h : sets.at(k))
            if (!initial.contains(h))
                added.append(h);
        EXPECT_NEAR(estimates.at(k), countedProbability(dir, added, cloud, required), 1e-6) << "step " << k;
        ++compared;
    }
    EXPECT_GE(compared, 2);
    // Installed as one step; undo gives the project back.
    for (int h : r.holes)
        EXPECT_TRUE(scene->holes.at(h)->installedFixture) << h;
    EXPECT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(sceneState(*scene), before);
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/Arrange_by_probability_Out.txt")));
    EXPECT_TRUE(QFile::exists(out + QStringLiteral("/Arrange_by_probability_Verification.txt")));
}

// A level of 0 runs no step; a folder without gap files reads nothing; both
// leave the project as it was.
TEST(ArrangeByProbability, NothingToDo)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("probNone"), {QStringLiteral("--grid=9x7")}, dir);
    ASSERT_TRUE(s);
    const QString empty = dir + QStringLiteral("/empty");
    QDir().mkpath(empty);
    struct Case {
        QString folder;
        float level;
        int code;
    };
    writeGapCloud(*s, dir + QStringLiteral("/cloud"), 2, 0.05f);
    for (const Case& c : {Case{dir + QStringLiteral("/cloud"), 0.0f, 0}, Case{empty, 0.9f, 2}}) {
        auto scene = openProject(dir);
        const QStringList before = sceneState(*scene);
        const auto r = kyArrangeByProbability::arrange(*scene, c.folder, 0, 0.1f, c.level,
                                                       dir + QStringLiteral("/gaps_TEST"), {}, {});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.holes.isEmpty());
        EXPECT_EQ(sceneState(*scene), before);
    }
}

TEST(ArrangeByProbability, KernelDensity)
{
    // One position: zero ranges, s = 1, both bandwidths 1.
    EXPECT_FLOAT_EQ(kyArrangeProbWorker::kernelDensityAt(kyV3d(2, 3, 0), {kyV3d(2, 3, 9)}, 0.2f), 0.5625f);
    EXPECT_FLOAT_EQ(kyArrangeProbWorker::kernelDensityAt(kyV3d(2.5f, 3, 0), {kyV3d(2, 3, 0)}, 0.2f),
                    0.75f * 0.75f * 0.75f);
    EXPECT_EQ(kyArrangeProbWorker::kernelDensityAt(kyV3d(4, 3, 0), {kyV3d(2, 3, 0)}, 0.2f), 0.0f);
    // Two positions 10 apart in x: s = 2^-0.2, h_x = 10 x 0.2 x s, h_y = s.
    const float s = std::pow(2.0f, -0.2f);
    const float hx = 10.0f * 0.2f * s;
    const float expected = 0.5f * (0.75f * 0.75f) / (hx * s);
    EXPECT_NEAR(kyArrangeProbWorker::kernelDensityAt(kyV3d(0, 0, 0), {kyV3d(0, 0, 0), kyV3d(10, 0, 0)}, 0.2f),
                expected, 1e-5f);
    EXPECT_EQ(kyArrangeProbWorker::kernelDensityAt(kyV3d(0, 0, 0), {}, 0.2f), 0.0f);
}
