// The arrangement by number on generated projects, checked against fresh
// solves: every greedy choice and every accepted move re-solved from
// scratch with its fastener set; the number of solves; stop, failures and
// success each leaving the scene as they should.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"

#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <iostream>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

// A project of a few dozen holes: two rows of holes across a long lap
// joint, every second one fastened.
const QStringList kLapJoint{QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")};

struct Event {
    int kind;
    QVector<int> holes;
    float value;
};

void expectClose(float a, float b, const char* what)
{
    EXPECT_NEAR(a, b, 1e-4f * std::max(1.0f, std::fabs(b))) << what;
}

// Writes a cloud of perturbed copies of the scene's initial gap.
QVector<kyGapVector> writeCloud(kyNetScene& s, const QString& folder, int members)
{
    QDir().mkpath(folder);
    kyGapVector base;
    s.getSubAreaGaps(base);
    QVector<kyGapVector> cloud;
    for (int m = 0; m < members; ++m) {
        kyGapVector g = base;
        for (int i = 0; i < g.size(); ++i)
            for (int j = 0; j < g[i].size(); ++j)
                g[i][j] = std::max(0.0f, g[i][j] + 0.05f * float(std::sin(0.7 * i + 1.3 * m + j)));
        s.setSubAreaGaps(g);
        EXPECT_TRUE(s.saveGapToBin(folder + QStringLiteral("/gap%1.bin").arg(m), true));
        cloud.append(g);
    }
    s.setSubAreaGaps(base);
    return cloud;
}

// A dialog that presses Stop at its n-th update.
class StoppingDialog : public kyArrangeDialogView
{
public:
    explicit StoppingDialog(int n) : m_left(n) {}
    void setIterationText(const QString& t) override { iteration = t; }
    void setGapText(const QString& t) override
    {
        gap = t;
        if (--m_left == 0)
            arrangeStopRequested = true;
    }
    void setProgressValue(int v) override { progress.append(v); }
    QString iteration, gap;
    QVector<int> progress;

private:
    int m_left;
};

} // namespace

// Every placement of the initial positioning takes the free hole with the
// largest gap of the fresh solve before it and has the objective of a fresh
// solve; every accepted move improves and matches a fresh solve; the run's
// result is installed and equals a fresh solve of it.
TEST(ArrangeByNumber, ChoicesAndMovesMatchFreshSolves)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("greedy"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QVector<int> before = fastenedHoles(*s);
    const QVector<int> candidates = emptyHoles(*s);
    ASSERT_GE(candidates.size(), 8);

    for (int algorithm : {2, 3, 4}) {
        SCOPED_TRACE(algorithm);
        auto scene = openProject(dir);
        kyArrangeEngine engine(*scene);
        QVector<Event> events;
        engine.observer = [&](int kind, const QVector<int>& holes, float value) {
            events.append({kind, holes, value});
        };
        const int code = kyArrangeByNumber::arrangeByNumber(false, *scene, 3, 60.0f, algorithm, 2, -1.0f, false,
                                                            QString(), &engine);
        ASSERT_EQ(code, 1);

        // The greedy choices.
        QVector<int> placed = before;
        Fresh previous = freshSolve(dir, {});
        ASSERT_TRUE(previous.ok);
        float best = 0.0f;
        int greedy = 0;
        for (const Event& e : events) {
            QVector<int> all = before + e.holes;
            std::sort(all.begin(), all.end());
            const Fresh fresh = freshSolve(dir, e.holes);
            ASSERT_TRUE(fresh.ok);
            expectClose(e.value, fresh.maxGap, "objective of a fresh solve");
            if (e.kind == 0) {
                // The new hole is the free candidate with the largest gap of
                // the solve before it (the lowest on a tie).
                int added = -1;
                for (int h : e.holes)
                    if (!placed.contains(h))
                        added = h;
                ASSERT_GE(added, 0);
                float top = -10.0f;
                int expected = -1;
                for (int h : candidates)
                    if (!placed.contains(h) && previous.holeGaps.at(h) > top) {
                        top = previous.holeGaps.at(h);
                        expected = h;
                    }
                EXPECT_NEAR(previous.holeGaps.at(added), top, 1e-4f) << "hole " << added << " for " << expected;
                placed.append(added);
                previous = fresh;
                ++greedy;
            } else {
                EXPECT_LT(e.value, best - 0.0001f) << "an accepted move improves";
            }
            best = e.value;
        }
        EXPECT_EQ(greedy, 3);

        // Installed: the stage holds the holes of the best arrangement.
        const QVector<int> now = fastenedHoles(*scene);
        EXPECT_EQ(now.size(), before.size() + 3);
        QVector<int> added;
        for (int h : now)
            if (!before.contains(h))
                added.append(h);
        const Fresh final = freshSolve(dir, added);
        expectClose(final.maxGap, best, "final arrangement");
        // The stored results are those of the installed arrangement, not of
        // the last trial the run solved (a rejected move).
        expectClose(scene->lastMaxGap, final.maxGap, "stored maximum gap");
        ASSERT_EQ(scene->holes.size(), final.holeGaps.size());
        for (int h = 0; h < scene->holes.size(); ++h)
            expectClose(scene->holes.at(h)->gap, final.holeGaps.at(h), "stored hole gap");
        EXPECT_TRUE(scene->calcOutdated);

        // Solves: the initial one, one per placement, one per trial move.
        EXPECT_EQ(engine.solveCount(), 1 + 3 + engine.trialCount());
        EXPECT_GT(engine.trialCount(), 0);
    }
}

// Algorithm 0 (and 2 without iterations, and a radius below every hole
// distance) only places; zero fasteners place nothing and complete.
TEST(ArrangeByNumber, PlacementOnlyAndNothingToPlace)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("step0"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    struct Case {
        int algorithm, iterations, count;
        float radius;
    };
    for (const Case& c : {Case{0, 5, 4, 100.0f}, Case{2, 0, 4, 100.0f}, Case{2, 3, 4, 0.5f}, Case{2, 2, 0, 100.0f}}) {
        SCOPED_TRACE(c.algorithm * 100 + c.iterations * 10 + c.count);
        auto scene = openProject(dir);
        const int terms = scene->stageTermCount();
        kyArrangeEngine engine(*scene);
        EXPECT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, c.count, c.radius, c.algorithm, c.iterations,
                                                     -1.0f, false, QString(), &engine),
                  1);
        EXPECT_EQ(engine.trialCount(), 0);
        EXPECT_EQ(engine.solveCount(), c.count == 0 ? 1 : 1 + c.count);
        EXPECT_EQ(scene->stageTermCount(), terms + c.count);
    }
}

// Stop at a trial move, a gap cloud that fails, a hole without a known
// default fastener, too few holes: each leaves the scene as it was before
// the run and installs nothing.
TEST(ArrangeByNumber, StopAndFailuresLeaveTheSceneAsItWas)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("rollback"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QString noBin = dir + QStringLiteral("/noBin");
    QDir().mkpath(noBin);
    QFile(noBin + QStringLiteral("/gap.txt")).open(QIODevice::WriteOnly);
    const QString badCloud = dir + QStringLiteral("/badCloud");
    writeCloud(*s, badCloud, 2);
    QFile bad(badCloud + QStringLiteral("/gap9.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x02\x00\x00\x00", 4);
    bad.close();

    struct Case {
        const char* name;
        int expected;
    };
    for (const Case& c : {Case{"stop", 6}, Case{"no bin files", 16}, Case{"bad member", 16},
                          Case{"unknown default", 15}, Case{"too few", 2}}) {
        SCOPED_TRACE(c.name);
        auto scene = openProject(dir);
        const QString name = QLatin1String(c.name);
        if (name == QLatin1String("unknown default"))
            scene->holes[emptyHoles(*scene).last()]->setDefaultFastenerName(QStringLiteral("nothing"));
        const QStringList state = sceneState(*scene);
        StoppingDialog dialog(3);
        currentArrangeNumberDialog = &dialog;
        unattendedPrompts().clearTranscript();
        const QString cloud = name == QLatin1String("no bin files") ? noBin : badCloud;
        const bool useCloud = name.contains(QLatin1String("bin")) || name.contains(QLatin1String("member"));
        const int count = name == QLatin1String("too few") ? 1000 : 3;
        const int code = kyArrangeByNumber::arrangeByNumber(false, *scene, count, 100.0f, 2, 2, -1.0f, useCloud,
                                                            cloud);
        currentArrangeNumberDialog = nullptr;
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(sceneState(*scene), state);
        if (c.expected == 6) {
            // Stopped in the first of the two iterations: the iteration
            // reached is shown, not the number asked for.
            EXPECT_EQ(dialog.iteration, QStringLiteral("1"));
            EXPECT_FALSE(dialog.progress.isEmpty());
        }
        if (name == QLatin1String("bad member")) {
            ASSERT_EQ(unattendedPrompts().transcript().size(), 1);
            // The box names the member's file and says what is wrong with it.
            EXPECT_TRUE(unattendedPrompts().transcript().at(0).contains(QStringLiteral("gap9.bin holds 2 sub-areas, the model 175")));
        }
    }
    arrangeStopRequested = false;
}

// Over a gap cloud, for both objectives: the final arrangement's value
// equals a fresh solve over the cloud, and the initial gaps are given back.
TEST(ArrangeByNumber, GapCloudMatchesFreshSolvesOverTheCloud)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("cloud"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QString folder = dir + QStringLiteral("/cloud");
    const QVector<kyGapVector> cloud = writeCloud(*s, folder, 3);
    for (float threshold : {-1.0f, 0.02f}) {
        SCOPED_TRACE(threshold);
        auto scene = openProject(dir);
        const QVector<int> before = fastenedHoles(*scene);
        kyGapVector gaps;
        scene->getSubAreaGaps(gaps);
        kyArrangeEngine engine(*scene);
        float last = -1.0f;
        engine.observer = [&](int, const QVector<int>& holes, float value) {
            const Fresh fresh = freshSolve(dir, holes, threshold, cloud);
            ASSERT_TRUE(fresh.ok);
            expectClose(value, threshold < 0 ? fresh.maxGap : fresh.percent, "fresh over the cloud");
            last = value;
        };
        ASSERT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, 2, 60.0f, 2, 1, threshold, true, folder,
                                                     &engine),
                  1);
        kyGapVector after;
        scene->getSubAreaGaps(after);
        EXPECT_EQ(after, gaps);
        QVector<int> added;
        for (int h : fastenedHoles(*scene))
            if (!before.contains(h))
                added.append(h);
        ASSERT_EQ(added.size(), 2);
        const Fresh final = freshSolve(dir, added, threshold, cloud);
        expectClose(threshold < 0 ? final.maxGap : final.percent, last, "final over the cloud");
        // Per member: the initial and the placement evaluations, one per
        // placement vote, one per trial.
        EXPECT_EQ(engine.solveCount(), 3 * (1 + 2 + 1 + engine.trialCount()) + (threshold < 0 ? 0 : 3));
    }
}

// On a project small enough to try every subset: how far the heuristic ends
// from the best subset (reported, not asserted).
TEST(ArrangeByNumber, DistanceFromTheBestSubset)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("subsets"), {QStringLiteral("--grid=17x7"), QStringLiteral("--seed=5")},
                             dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QVector<int> candidates = emptyHoles(*s);
    const QVector<int> before = fastenedHoles(*s);
    ASSERT_GE(candidates.size(), 6);
    float best = 1e30f;
    for (int a = 0; a < candidates.size(); ++a)
        for (int b = a + 1; b < candidates.size(); ++b) {
            const Fresh f = freshSolve(dir, {candidates.at(a), candidates.at(b)});
            ASSERT_TRUE(f.ok);
            best = std::min(best, f.maxGap);
        }
    for (int algorithm : {0, 2, 4}) {
        auto scene = openProject(dir);
        ASSERT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, 2, 200.0f, algorithm, 3, -1.0f, false,
                                                     QString()),
                  1);
        QVector<int> added;
        for (int h : fastenedHoles(*scene))
            if (!before.contains(h))
                added.append(h);
        const Fresh f = freshSolve(dir, added);
        EXPECT_GE(f.maxGap, best - 1e-4f);
        std::cout << "algorithm " << algorithm << ": " << candidates.size() << " holes, 2 fasteners: max gap "
                  << f.maxGap << " against the best subset's " << best << " ("
                  << 100.0f * (f.maxGap - best) / std::max(best, 1e-9f) << " % above)" << std::endl;
    }
}

TEST(ArrangeByNumber, HeaderAndSelectedHolesOnly)
{
    EXPECT_EQ(kyArrangeByNumber::headerText(30, 4, 0, 2, 2, 45.5f, -1.0f, false, QString()),
              QStringLiteral("+++ ARRANGE BY NUMBER +++ ==> \r\n"
                             "  number of fasteners to set = 30\r\n"
                             "  number of pre-installed    = 4\r\n"
                             "  algorithm number           = 2(0 - Initial positioning, 1 - geodesic positioning, "
                             "2 - const. radius, 3 - desc. radius, 4 - local opt.) \r\n"
                             "  number of iterations       = 2\r\n"
                             "  localization radius        = 45.5\r\n"
                             "  minimizing maximum gap \r\n"
                             "  optimization for initial gap \r\n"));
    EXPECT_TRUE(kyArrangeByNumber::headerText(1, 0, 0, 0, 0, 1.0f, 0.2f, true, QStringLiteral("/c"))
                    .endsWith(QStringLiteral("  minimizing % of points with gap >= 0.2\r\n"
                                             "  optimization over gap cloud from /c\r\n")));

    QString dir;
    auto s = generateAndOpen(QStringLiteral("selected"), {QStringLiteral("--grid=9x7")}, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QStringList state = sceneState(*s);
    EXPECT_EQ(kyArrangeByNumber::arrangeByNumber(true, *s, 1, 10.0f, 2, 2, -1.0f, false, QString()), 2);
    EXPECT_EQ(sceneState(*s), state);
    QFile log(sessionLog.getFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("! Arrangement failed - too less empty positions"));
}

TEST(ArrangeEngine, OccupancyAndHoleLists)
{
    kyArrangeParams params;
    params.candidates = {2, 5, 7, 9};
    QVector<int> occupancy(4, 3);
    EXPECT_EQ(kyArrangeEngine::occupancyFromHoleList({}, params, occupancy), 0);
    EXPECT_EQ(occupancy, QVector<int>(4, -1));
    EXPECT_EQ(kyArrangeEngine::occupancyFromHoleList({9, 5}, params, occupancy), 2);
    EXPECT_EQ(occupancy, QVector<int>({-1, 5, -1, 9}));
    QVector<int> holes;
    EXPECT_EQ(kyArrangeEngine::holeListFromOccupancy(holes, params, occupancy), 2);
    EXPECT_EQ(holes, QVector<int>({5, 9}));
    EXPECT_EQ(kyArrangeEngine::occupancyFromHoleList({5, 6}, params, occupancy), -1);
}
