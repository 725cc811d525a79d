// The arrangement by probability, with one group of fasteners and two, on a
// generated project and its gap cloud: the reported probability equals a
// count over fresh solves of the final arrangement for every member of the
// cloud; the placed fasteners are one undo step; Stop and failures leave
// the project as it was; the gap bounds file; the kernel density; a level
// of 0 and an unreadable cloud.

#include "kyArrangeTestSupport.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByProbability.h"
#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeProbWorker.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandReplaceHoleFixtures.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

QUndoStack* probStack = nullptr;

void pushReplace(kyNetScene&, const QVector<int>& emptied, const QVector<int>& installed)
{
    probStack->push(new kyCommandReplaceHoleFixtures(emptied, installed));
}

// The start of every run: default fasteners in the first two holes, a
// drill and a fastener of another type in empty holes, a clamp and a probe.
void prepare(kyNetScene& scene)
{
    for (int h = scene.holes.size() - 1; h >= 0; --h)
        scene.setHoleFastened(h, false);
    scene.setHoleFastened(0, true);
    scene.setHoleFastened(1, true);
    addOtherKinds(scene);
}

// Direct count over fresh solves: the project opened anew and prepared, the
// holes' default fasteners added, the current net solved for every member
// of the cloud; per member its non-negative layer gaps, those at most the
// required gap, and the largest gap of a hole through part 0.
struct FreshCount {
    QVector<qint64> hits, counted;
    QVector<float> largestHoleGap;
    bool ok = false;
    double probability() const
    {
        qint64 h = 0, c = 0;
        for (int i = 0; i < hits.size(); ++i) {
            h += hits.at(i);
            c += counted.at(i);
        }
        return ok && c > 0 ? double(h) / double(c) : -1.0;
    }
    // The standard error of the share as a ratio estimate over the members.
    double standardError() const
    {
        const int n = hits.size();
        const double p = probability();
        double mean = 0.0, sum = 0.0;
        for (int i = 0; i < n; ++i) {
            mean += double(counted.at(i)) / n;
            sum += std::pow(double(hits.at(i)) - p * double(counted.at(i)), 2.0);
        }
        return std::sqrt(sum / (double(n) * double(n - 1))) / mean;
    }
};

FreshCount freshCount(const QString& dir, const QVector<int>& holes, const QString& cloud, float required)
{
    FreshCount out;
    auto scene = openProject(dir);
    if (!scene)
        return out;
    prepare(*scene);
    for (int h : holes)
        scene->setHoleFastened(h, true);
    const QStringList names =
        QDir(cloud).entryList(QStringList{QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (!scene->setSubAreaGaps(scene->readGapBin(cloud + QLatin1Char('/') + name)))
            return out;
        scene->setCalcOutdated(true, true);
        scene->getCalcNetSet()->solveCurrentNet();
        if (scene->calcOutdated)
            return out;
        QVector<float> gaps;
        scene->getCalcNetSet()->currentNet()->collectGaps(gaps, -1);
        qint64 hits = 0, counted = 0;
        for (float g : gaps)
            if (g >= 0.0f) {
                ++counted;
                hits += g <= required ? 1 : 0;
            }
        out.hits.append(hits);
        out.counted.append(counted);
        scene->updateHoleGaps();
        float largest = 0.0f;
        for (const kyHoleTerm* h : scene->holes)
            if (h->partIndices.contains(0))
                largest = std::max(largest, h->gap);
        out.largestHoleGap.append(largest);
    }
    out.ok = !names.isEmpty();
    return out;
}

double countedProbability(const QString& dir, const QVector<int>& holes, const QString& cloud, float required)
{
    return freshCount(dir, holes, cloud, required).probability();
}

// The window's undo stack and services around one scene.
struct Window {
    QUndoStack stack;
    kytest::kyTestServices services;
    Window(kyNetScene& scene, const QString& dataPath)
    {
        services.setCurrentScene(&scene);
        services.setDataPath(dataPath);
        probStack = &stack;
        kyArrangeInstaller::setHook(pushReplace);
    }
    ~Window()
    {
        kyArrangeInstaller::setHook(nullptr);
        probStack = nullptr;
    }
};

struct Cloud {
    QString dir, cloud, out;
};

// A generated project with a cloud of six gaps.
Cloud makeCloud(const QString& tag, const QStringList& args)
{
    Cloud c;
    auto s = generateAndOpen(tag, args, c.dir);
    EXPECT_TRUE(s);
    if (!s)
        return c;
    sessionLog.setFolder(c.dir);
    c.cloud = c.dir + QStringLiteral("/cloud");
    writeGapCloud(*s, c.cloud, 6, 0.08f);
    c.out = c.dir + QStringLiteral("/gaps_TEST");
    return c;
}

QVector<int> fastenedNow(const kyNetScene& scene)
{
    QVector<int> out;
    for (int h = 0; h < scene.holes.size(); ++h)
        if (scene.holes.at(h)->installedFixture)
            out.append(h);
    return out;
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

// One group and two alternating groups, from a project that holds fixtures
// of several kinds: every reported estimate equals a count over fresh
// solves of its arrangement for every cloud member; two groups fill
// disjoint holes and end with the second group's arrangement; the result is
// one undo step that gives the project back equal by value.
TEST(ArrangeByProbability, ReportedProbabilityEqualsAFreshCount)
{
    const Cloud c = makeCloud(QStringLiteral("prob"), {QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")});
    ASSERT_FALSE(c.cloud.isEmpty());
    ASSERT_EQ(kyArrangeByProbability::countGapFiles(c.cloud), 6);

    // The level: a little above the estimate without new fasteners.
    const float required = 0.05f;
    float p0 = 0.0f;
    {
        auto scene = openProject(c.dir);
        prepare(*scene);
        kyArrangeProbWorker worker(*scene, c.cloud, 0, required, 1.0f, c.out, {});
        ASSERT_EQ(worker.findNextSlavePosition(p0), 0);
        ASSERT_FALSE(worker.openHolePositions().isEmpty());
        const FreshCount fresh = freshCount(c.dir, {}, c.cloud, required);
        EXPECT_NEAR(p0, fresh.probability(), 1e-6);
        EXPECT_NEAR(worker.standardError(), fresh.standardError(), 1e-9);
        EXPECT_GT(worker.standardError(), 0.0);
    }
    ASSERT_LT(p0, 0.99f);
    const float level = p0 + 0.3f * (1.0f - p0);

    for (bool twoGroups : {false, true}) {
        SCOPED_TRACE(twoGroups ? "two groups" : "one group");
        auto scene = openProject(c.dir);
        prepare(*scene);
        Window window(*scene, c.dir);
        const QStringList before = sceneState(*scene);
        const QVector<int> initial = fastenedNow(*scene);
        // The fastened holes after every step: with one group, the estimate
        // of step k is that of the holes after step k - 1.
        QVector<QVector<int>> sets{initial};
        QVector<float> estimates;
        const kyArrangeByProbability::Result r = kyArrangeByProbability::arrange(
            *scene, c.cloud, 0, required, level, c.out,
            [&](int, float p, int) {
                estimates.append(p);
                sets.append(fastenedNow(*scene));
            },
            {}, twoGroups);
        ASSERT_EQ(r.code, kyArrangeCode::Complete);
        ASSERT_FALSE(r.holes.isEmpty());
        EXPECT_GE(r.probability, level);
        int compared = 0;
        auto compare = [&](float estimate, const QVector<int>& holes, int step) {
            EXPECT_NEAR(estimate, countedProbability(c.dir, holes, c.cloud, required), 1e-6) << "step " << step;
            ++compared;
        };
        if (!twoGroups) {
            ASSERT_EQ(estimates.size(), r.holes.size() + 1);
            EXPECT_EQ(estimates.last(), r.probability);
            for (int k = 0; k < estimates.size(); ++k) {
                QVector<int> added;
                for (int h : sets.at(k))
                    if (!initial.contains(h))
                        added.append(h);
                compare(estimates.at(k), added, k);
            }
            EXPECT_GE(compared, 2);
        } else {
            // Both groups reached the level in the last step, which placed
            // nothing: their estimates are those of their final holes.
            ASSERT_FALSE(r.firstHoles.isEmpty());
            EXPECT_GE(r.firstProbability, level);
            EXPECT_EQ(estimates.last(), std::min(r.firstProbability, r.probability));
            for (int h : r.firstHoles) {
                EXPECT_FALSE(r.holes.contains(h)) << h;
            }
            compare(r.firstProbability, r.firstHoles, -1);
            compare(r.probability, r.holes, -2);
            EXPECT_GE(compared, 1);
            EXPECT_EQ(readAll(c.out + QStringLiteral("/Arrange_by_probability_Out.txt"))
                          .count(QStringLiteral("Results for firts group:")),
                      2);
        }
        // The second group's arrangement, installed as one step; undo gives
        // the project back.
        QVector<int> expected = initial + r.holes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(fastenedNow(*scene), expected);
        EXPECT_EQ(window.stack.count(), 1);
        window.stack.undo();
        EXPECT_EQ(sceneState(*scene), before);
    }
    EXPECT_TRUE(QFile::exists(c.out + QStringLiteral("/Arrange_by_probability_Out.txt")));
    EXPECT_TRUE(QFile::exists(c.out + QStringLiteral("/Arrange_by_probability_Verification.txt")));
}

// A required gap that no main-part hole's gap exceeds for any member of the
// cloud, while layer gaps elsewhere do: the estimate is the share counted
// over fresh solves, not 100 %. Below the level the run stops (code 20),
// says in its output file that the level is not reached, installs nothing
// and leaves the project as it was; a level at the counted share is
// reached without a fastener.
TEST(ArrangeByProbability, NoOpenHoleReportsTheCountedShare)
{
    const Cloud c = makeCloud(QStringLiteral("probNoOpen"), {QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")});
    ASSERT_FALSE(c.cloud.isEmpty());
    const FreshCount any = freshCount(c.dir, {}, c.cloud, 0.0f);
    ASSERT_TRUE(any.ok);
    const float required = *std::max_element(any.largestHoleGap.begin(), any.largestHoleGap.end());
    const FreshCount fresh = freshCount(c.dir, {}, c.cloud, required);
    const double p = fresh.probability();
    ASSERT_GT(p, 0.0);
    ASSERT_LT(p, 0.999) << "a layer gap above every hole gap is the case shown";
    const QString outFile = c.out + QStringLiteral("/Arrange_by_probability_Out.txt");
    struct Case {
        float level;
        int code;
        bool twoGroups;
    };
    for (const Case& k : {Case{float(0.5 * (p + 1.0)), kyArrangeCode::NoOpenHole, false},
                          Case{float(0.5 * (p + 1.0)), kyArrangeCode::NoOpenHole, true},
                          Case{float(p) - 1e-4f, kyArrangeCode::Complete, false}}) {
        SCOPED_TRACE(QStringLiteral("level %1, two groups %2").arg(k.level).arg(k.twoGroups).toStdString());
        QFile::remove(outFile);
        auto scene = openProject(c.dir);
        prepare(*scene);
        Window window(*scene, c.dir);
        const QStringList before = sceneState(*scene);
        int steps = 0;
        const auto r = kyArrangeByProbability::arrange(*scene, c.cloud, 0, required, k.level, c.out,
                                                       [&](int, float, int) { ++steps; }, {}, k.twoGroups);
        EXPECT_EQ(r.code, k.code);
        // With two groups both stand where the run began: one estimate.
        EXPECT_NEAR(r.probability, p, 1e-6);
        if (k.twoGroups) {
            EXPECT_NEAR(r.firstProbability, p, 1e-6);
        }
        EXPECT_NEAR(r.standardError, fresh.standardError(), 1e-9);
        EXPECT_EQ(r.members, 6);
        EXPECT_TRUE(r.holes.isEmpty());
        EXPECT_EQ(sceneState(*scene), before);
        EXPECT_EQ(window.stack.count(), 0);
        const QString out = readAll(outFile);
        EXPECT_TRUE(out.contains(QStringLiteral("all gaps in holes are less"))) << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("given level of probability is reached")),
                  k.code == kyArrangeCode::Complete)
            << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("given level of probability is not reached")),
                  k.code == kyArrangeCode::NoOpenHole);
    }
}

// Stopped after two steps, or failing when every main-part hole is filled
// below the level (code 5): the project as it was, no undo entry, with one
// group or two. The output file counts the fixtures in holes as the
// pre-installed fasteners and the stage's other fixtures apart.
TEST(ArrangeByProbability, StopOrFailureLeavesTheProject)
{
    const Cloud c = makeCloud(QStringLiteral("probStop"), {QStringLiteral("--grid=9x7")});
    ASSERT_FALSE(c.cloud.isEmpty());
    struct Case {
        bool twoGroups;
        int stopAfter; // steps; 0: never
        int code;
    };
    for (const Case& k : {Case{false, 2, kyArrangeCode::Stopped}, Case{true, 1, kyArrangeCode::Stopped},
                          Case{false, 0, kyArrangeCode::Unreachable}, Case{true, 0, kyArrangeCode::Unreachable}}) {
        SCOPED_TRACE(QStringLiteral("two groups %1, stop after %2").arg(k.twoGroups).arg(k.stopAfter).toStdString());
        auto scene = openProject(c.dir);
        prepare(*scene);
        Window window(*scene, c.dir);
        const QStringList before = sceneState(*scene);
        int steps = 0;
        // A level no arrangement reaches: the gap 0 is met nowhere.
        const auto r = kyArrangeByProbability::arrange(
            *scene, c.cloud, 0, 1e-6f, 1.0f, c.out, [&](int, float, int) { ++steps; },
            [&]() { return k.stopAfter > 0 && steps >= k.stopAfter; }, k.twoGroups);
        EXPECT_EQ(r.code, k.code);
        if (k.stopAfter > 0) {
            EXPECT_EQ(steps, k.stopAfter);
        } else {
            EXPECT_GT(steps, 0);
        }
        EXPECT_EQ(sceneState(*scene), before);
        EXPECT_EQ(window.stack.count(), 0);
    }
    if (!HasFailure()) {
        EXPECT_TRUE(readAll(c.out + QStringLiteral("/Arrange_by_probability_Out.txt")).contains(QStringLiteral("No empty holes")));
    }
    // The fasteners counted as such (the two default ones, the drill and
    // the fastener of another type), the clamp and the probe apart.
    EXPECT_TRUE(readAll(c.out + QStringLiteral("/Arrange_by_probability_Out.txt"))
                    .contains(QStringLiteral("Number of preinstalled fasteners:4\r\nNumber of other fixtures:2\r\n")));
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
    for (const Case& c : {Case{dir + QStringLiteral("/cloud"), 0.0f, kyArrangeCode::Complete},
                          Case{empty, 0.9f, kyArrangeCode::CloudUnreadable}}) {
        auto scene = openProject(dir);
        const QStringList before = sceneState(*scene);
        const auto r = kyArrangeByProbability::arrange(*scene, c.folder, 0, 0.1f, c.level,
                                                       dir + QStringLiteral("/gaps_TEST"), {}, {});
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.holes.isEmpty());
        EXPECT_EQ(sceneState(*scene), before);
    }
}

// The gap bounds come from the data folder's "boundsVerifyGap.txt": two or
// more numbers (words skipped) replace the default 56 bounds in the
// verification file and its estimate lines, whose share at the first bound
// is the probability for that gap; one number or no file keeps the
// default; a gap quadrangle that holds no sub-area leaves nothing to count,
// which fails the run (code 17) and leaves the project as it was.
TEST(ArrangeByProbability, BoundsFile)
{
    const Cloud c = makeCloud(QStringLiteral("probBounds"), {QStringLiteral("--grid=9x7")});
    ASSERT_FALSE(c.cloud.isEmpty());
    const QString boundsPath = c.out + QStringLiteral("/boundsVerifyGap.txt");
    const QString verification = c.out + QStringLiteral("/Arrange_by_probability_Verification.txt");
    const QByteArray far("gapQuadCorners\n1e5 1e5 0\n1.1e5 1e5 0\n1.1e5 1.1e5 0\n1e5 1.1e5 0\n");
    struct Case {
        const char* file;   // nullptr: no file
        QStringList bounds; // empty: the default list
        bool counted;
    };
    for (const Case& k : {Case{"bounds = 0.05; 0.1, abc 0.5\n", {"0.05", "0.1", "0.5"}, true},
                          Case{"0.3\n", {}, true}, Case{nullptr, {}, true},
                          Case{"0.05 0.5\n", {"0.05", "0.5"}, false}}) {
        SCOPED_TRACE(k.file ? k.file : "no file");
        QFile::remove(boundsPath);
        QFile::remove(verification);
        QDir().mkpath(c.out);
        if (k.file) {
            QFile f(boundsPath);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(k.file) + (k.counted ? QByteArray() : far));
        }
        auto scene = openProject(c.dir);
        prepare(*scene);
        Window window(*scene, c.dir);
        QVector<QVector<float>> initialGaps;
        scene->getSubAreaGaps(initialGaps);
        float p = -1.0f;
        int code = -1;
        {
            kyArrangeProbWorker worker(*scene, c.cloud, 0, 0.05f, 1.0f, c.out, {});
            code = worker.findNextSlavePosition(p);
            EXPECT_EQ(code, k.counted ? 0 : 1);
            if (!k.counted) {
                EXPECT_EQ(worker.failure(), kyArrangeProbWorker::NothingCounted);
                EXPECT_EQ(worker.countedGaps(), 0);
            }
        }
        const QStringList lines = readAll(verification).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2);
        ASSERT_TRUE(lines.at(1).startsWith(QStringLiteral("BoundGaps:  ")));
        const QStringList bounds = lines.at(1).mid(12).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const int n = k.bounds.isEmpty() ? 56 : k.bounds.size();
        EXPECT_EQ(bounds.size(), n);
        if (!k.bounds.isEmpty()) {
            EXPECT_EQ(bounds, k.bounds);
        }
        if (k.counted) {
            // The estimate's line: the number of terms, then the
            // cumulative shares, the last at most 100.
            ASSERT_EQ(lines.size(), 3);
            const QStringList shares = lines.at(2).split(QLatin1Char(' '), Qt::SkipEmptyParts).mid(1);
            ASSERT_EQ(shares.size(), n);
            EXPECT_LE(shares.last().toDouble(), 100.0);
            for (int i = 1; i < n; ++i) {
                EXPECT_LE(shares.at(i - 1).toDouble(), shares.at(i).toDouble());
            }
            if (!k.bounds.isEmpty() && p < 1.0f) {
                EXPECT_NEAR(shares.first().toDouble(), 100.0 * double(p), 0.006);
            }
        } else {
            // The estimate leaves the cloud's gaps in the sub-areas.
            scene->setSubAreaGaps(initialGaps);
            const QStringList before = sceneState(*scene);
            const auto r = kyArrangeByProbability::arrange(*scene, c.cloud, 0, 0.05f, 0.9f, c.out, {}, {});
            EXPECT_EQ(r.code, kyArrangeCode::CalculationFailed);
            EXPECT_EQ(sceneState(*scene), before);
            EXPECT_EQ(window.stack.count(), 0);
            EXPECT_TRUE(readAll(c.out + QStringLiteral("/Arrange_by_probability_Out.txt"))
                            .contains(QStringLiteral("no gap of the current net is counted")));
        }
    }
    QFile::remove(boundsPath);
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
