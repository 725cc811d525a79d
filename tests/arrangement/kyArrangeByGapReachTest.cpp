// The arrangement by gap in stacks where a fastener can raise the largest
// gap, so that fastening every candidate hole misses a required gap that
// fewer fasteners reach. Small generated projects (4 to 6 empty holes),
// every algorithm of both entry points (new fasteners only, and the variant
// that also rearranges the installed ones), beside a brute force over the
// empty holes computed here: a run says the gap is out of reach only when no
// arrangement it solved reached it, and then says what it searched and the
// best it found; every answer equals a fresh Calculate of its arrangement,
// and the dialog's "Gap, mm" ends on the gap the run reports.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyHoleTerm.h"
#include "calculation/kyCalcNetSet.h"
#include "common/kyNumberText.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QMap>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

const float kTolerance = 1e-4f;
// Two solves of one arrangement, in the run and from a freshly opened
// project, agree to the solver's own accuracy.
const float kFresh = 1e-6f;

bool within(float gap, float required)
{
    return gap <= required + kTolerance;
}

// The largest gap with exactly the listed holes fastened (default
// fasteners), every other hole empty, on an open scene.
float solveWithOnly(kyNetScene& s, const QVector<int>& holes)
{
    for (int h = s.holes.size() - 1; h >= 0; --h)
        if (!holes.contains(h))
            s.setHoleFastened(h, false);
    for (int h : holes)
        s.setHoleFastened(h, true);
    s.setCalcOutdated(true, true);
    s.getCalcNetSet()->solveCurrentNet();
    return s.calcOutdated ? -1.0f : s.lastMaxGap;
}

// A fresh Calculate of an arrangement: the project opened anew, exactly the
// listed holes fastened.
float freshWithOnly(const QString& dir, const QVector<int>& holes)
{
    auto scene = openProject(dir);
    return scene ? solveWithOnly(*scene, holes) : -1.0f;
}

// Every subset of the empty holes added to the installed fasteners.
struct Brute {
    int empty = 0;
    float initial = 0.0f;     // nothing added
    float allFastened = 0.0f; // every empty hole fastened
    float best = std::numeric_limits<float>::infinity();
    QVector<int> bestAdded;
    // The greedy order's best: the empty hole with the largest hole gap
    // added one at a time.
    float greedyBest = std::numeric_limits<float>::infinity();
};

Brute bruteForce(const QString& dir)
{
    Brute b;
    auto s = openProject(dir);
    if (!s)
        return b;
    const QVector<int> installed = fastenedHoles(*s);
    const QVector<int> empty = emptyHoles(*s);
    b.empty = empty.size();
    for (unsigned mask = 0; mask < (1u << empty.size()); ++mask) {
        QVector<int> added;
        for (int i = 0; i < empty.size(); ++i)
            if (mask & (1u << i))
                added.append(empty.at(i));
        const float g = solveWithOnly(*s, installed + added);
        if (mask == 0)
            b.initial = g;
        if (mask + 1 == (1u << empty.size()))
            b.allFastened = g;
        if (g < b.best) {
            b.best = g;
            b.bestAdded = added;
        }
    }
    QVector<int> added;
    float g = solveWithOnly(*s, installed);
    for (int k = 0; k < empty.size(); ++k) {
        s->updateHoleGaps();
        int next = -1;
        float largest = -10.0f;
        for (int h : empty)
            if (!added.contains(h) && s->holes.at(h)->gap > largest) {
                largest = s->holes.at(h)->gap;
                next = h;
            }
        if (next < 0)
            break;
        added.append(next);
        g = solveWithOnly(*s, installed + added);
        b.greedyBest = std::min(b.greedyBest, g);
    }
    return b;
}

enum Variant { NewOnly, WithInstalled };

// The by-gap dialog's two labels as the run leaves them.
class LabelsSeen : public kyArrangeDialogView
{
public:
    void setIterationText(const QString& text) override { iteration = text; }
    void setGapText(const QString& text) override { gap = text; }
    QString iteration, gap;
};

// One run of an entry point, with every arrangement it solved.
struct GapRun {
    int code = -1;
    float resultGap = 0.0f;
    kyArrangeEngine::Found found;
    QVector<int> before, after; // fastened holes
    QVector<float> solved;      // the largest gap of every solve of the run
    QString shown;
    QString gapLabel; // the dialog's "Gap, mm" when the run has ended
};

GapRun runArrangement(const QString& dir, Variant v, int algorithm, float required, float radius,
                      const QString& cloud = QString())
{
    GapRun r;
    auto scene = openProject(dir);
    if (!scene)
        return r;
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    unattendedPrompts().clearTranscript();
    kyArrangeEngine engine(*scene);
    kyNetScene* s = scene.get();
    engine.solved = [&r, s] { r.solved.append(s->lastMaxGap); };
    r.before = fastenedHoles(*scene);
    const bool useCloud = !cloud.isEmpty();
    LabelsSeen labels;
    currentArrangeGapDialog = &labels;
    r.code = v == NewOnly ? kyArrangeByGap::arrangeByGap(false, *scene, required, radius, algorithm, 2, useCloud,
                                                         cloud, &engine)
                          : kyArrangeByGap::arrangeByGapWithInstalled(false, *scene, required, radius, algorithm, 2,
                                                                      useCloud, cloud, &engine);
    r.resultGap = engine.resultGap();
    r.found = engine.found();
    r.after = fastenedHoles(*scene);
    r.shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
    r.gapLabel = labels.gap;
    currentArrangeGapDialog = nullptr;
    arrangeStopRequested = false;
    return r;
}

bool complete(const GapRun& r)
{
    return r.code == 3 || r.code == 7;
}

bool unreachable(const GapRun& r)
{
    return r.code == 5 || r.code == 10;
}

// The checks every run passes: a known outcome; out of reach only when no
// solve of the run reached the required gap, said with what was searched
// and the best found (equal to a fresh Calculate of its holes); a complete
// run's arrangement reaches it in a fresh Calculate, which equals the gap
// the run found for it. Returns whether any solve of the run reached it.
bool checkRun(const QString& dir, const GapRun& r, float required)
{
    EXPECT_TRUE(complete(r) || unreachable(r)) << "code " << r.code << "\n" << r.shown.toStdString();
    const bool reached = std::any_of(r.solved.begin(), r.solved.end(), [&](float g) { return within(g, required); });
    if (unreachable(r)) {
        EXPECT_FALSE(reached) << "said out of reach after solving an arrangement within it";
        EXPECT_EQ(r.after, r.before);
        EXPECT_TRUE(r.shown.contains(QStringLiteral("Required gap is unreachable with provided parameters")))
            << r.shown.toStdString();
        EXPECT_TRUE(r.shown.contains(QStringLiteral("no arrangement the run evaluated reaches it")))
            << r.shown.toStdString();
        EXPECT_TRUE(r.shown.contains(QStringLiteral(" added one at a time"))) << r.shown.toStdString();
        EXPECT_FALSE(r.shown.contains(QStringLiteral("minimum possible gap"))) << r.shown.toStdString();
        // The best found is the smallest gap the run solved, said as it is.
        EXPECT_NEAR(r.found.maxGap, *std::min_element(r.solved.begin(), r.solved.end()), kFresh);
        EXPECT_TRUE(r.shown.contains(QStringLiteral("leaves a largest gap of ")
                                     + QString::number(double(r.found.maxGap), 'g', 6) + QStringLiteral(" mm")))
            << r.shown.toStdString();
        EXPECT_NEAR(freshWithOnly(dir, r.found.fastened), r.found.maxGap, kFresh);
        // The dialog shows that best gap, not the last one evaluated.
        EXPECT_EQ(r.gapLabel.toStdString(), kyShownNumber(double(r.found.maxGap), 'g', 4).toStdString());
    } else if (complete(r)) {
        const float fresh = freshWithOnly(dir, r.after);
        EXPECT_TRUE(within(fresh, required)) << fresh;
        EXPECT_NEAR(fresh, r.resultGap, kFresh);
        EXPECT_TRUE(reached);
        EXPECT_EQ(r.gapLabel.toStdString(), kyShownNumber(double(r.resultGap), 'g', 4).toStdString());
    }
    return reached;
}

struct Case {
    const char* tag;
    QStringList args;
    // The required gap; 0: between the greedy order's best and the smaller
    // of the initial gap and every hole fastened (the addition reaches it);
    // -1: between the brute force's best and the greedy order's best (only
    // another choice of holes reaches it).
    float required;
};

QStringList project(int seed, const char* grid, const char* thickness, const char* spacing, bool threePlates = true)
{
    QStringList args{QStringLiteral("--seed=%1").arg(seed), QStringLiteral("--grid=") + QLatin1String(grid),
                     QStringLiteral("--thickness=") + QLatin1String(thickness),
                     QStringLiteral("--spacing=") + QLatin1String(spacing)};
    if (threePlates)
        args << QStringLiteral("--plates=3");
    return args;
}

float requiredFor(const Case& c, const Brute& b)
{
    if (c.required > 0.0f)
        return c.required;
    const float upper = std::min(b.initial, b.allFastened);
    return c.required == 0.0f ? 0.5f * (b.greedyBest + upper)
                              : 0.5f * (b.best + std::min(upper, b.greedyBest));
}

// The counts of a table of runs.
struct Tally {
    int cases = 0, bruteReaches = 0, greedyReaches = 0, allMissed = 0, runs = 0, complete = 0, unreachable = 0,
        unreachableWhereBruteReaches = 0;
    QMap<QString, int> byAlgorithm; // "v/a code" -> runs

    void print(const char* title) const
    {
        std::printf("%s: %d cases (brute force over the empty holes reaches the required gap in %d, the greedy order "
                    "in %d; every empty hole fastened misses it in %d); %d runs: %d complete, %d out of reach (%d of "
                    "them where the brute force reaches it)\n",
                    title, cases, bruteReaches, greedyReaches, allMissed, runs, complete, unreachable,
                    unreachableWhereBruteReaches);
        for (auto it = byAlgorithm.begin(); it != byAlgorithm.end(); ++it)
            std::printf("  %s: %d\n", qPrintable(it.key()), it.value());
    }
};

// Runs every algorithm of both entry points on the case; the codes by
// variant and algorithm (v * 4 + a).
QVector<int> runCase(const Case& c, float radius, Tally& tally)
{
    QVector<int> codes;
    QString dir;
    auto generated = generateAndOpen(QLatin1String(c.tag), c.args, dir);
    EXPECT_TRUE(generated);
    if (!generated)
        return codes;
    generated.reset();
    sessionLog.setFolder(dir);
    const Brute b = bruteForce(dir);
    const float required = requiredFor(c, b);
    SCOPED_TRACE(std::string(c.tag) + " required " + std::to_string(required));
    EXPECT_GE(b.empty, 4);
    EXPECT_LE(b.empty, 6);
    ++tally.cases;
    const bool bruteReaches = within(b.best, required);
    tally.bruteReaches += bruteReaches;
    tally.greedyReaches += within(b.greedyBest, required);
    tally.allMissed += !within(b.allFastened, required);
    std::printf("%-8s %-62s required %.6f: initial %.6f, all %.6f, greedy best %.6f, brute best %.6f (%d added)\n",
                c.tag, qPrintable(c.args.join(QLatin1Char(' '))), double(required), double(b.initial),
                double(b.allFastened), double(b.greedyBest), double(b.best), int(b.bestAdded.size()));
    for (Variant v : {NewOnly, WithInstalled}) {
        for (int algorithm = 0; algorithm <= 3; ++algorithm) {
            SCOPED_TRACE(std::to_string(int(v)) + "/" + std::to_string(algorithm));
            const GapRun r = runArrangement(dir, v, algorithm, required, radius);
            checkRun(dir, r, required);
            // New fasteners only: the brute force over the empty holes bounds
            // what any run can reach.
            if (v == NewOnly && complete(r)) {
                EXPECT_TRUE(bruteReaches);
            }
            codes.append(r.code);
            ++tally.runs;
            tally.complete += complete(r);
            tally.unreachable += unreachable(r);
            tally.unreachableWhereBruteReaches += unreachable(r) && bruteReaches;
            ++tally.byAlgorithm[QStringLiteral("%1 algorithm %2 code %3")
                                    .arg(v == NewOnly ? QStringLiteral("new only      ")
                                                      : QStringLiteral("with installed"))
                                    .arg(algorithm)
                                    .arg(r.code, 2)];
        }
    }
    return codes;
}

} // namespace

// The projects (as the generator writes them from those options)
// and 3-plate projects of every thickness, where fastening every empty hole
// misses a required gap that fewer fasteners reach: first a required gap the
// addition itself reaches, then one only another choice of holes reaches.
TEST(ArrangeByGapReach, FastenerRaisesTheGapTable)
{
    // The gaps the messages give are compared in the C form.
    kytest::LocaleScope cLocale("C");
    const QList<Case> cases{
        {"g6605", project(6605, "12x7", "2,2,2", "20", false) << QStringLiteral("--gap-files=0"), 0.2226f},
        {"g6606", project(6606, "13x7", "4,3,5", "15", false), 0.2483f},
        {"g6510", project(6510, "12x7", "2,2,2", "20", false), 0.202117f},
        {"g6512", project(6512, "12x7", "3,1.6,2.5", "15", false), 0.170912f},
        {"t6500", project(6500, "12x7", "2,2,2", "20"), 0.0f},
        {"t6502", project(6502, "10x6", "4,3,5", "20"), 0.0f},
        {"t6501", project(6501, "12x7", "3,1.6,2.5", "15"), 0.0f},
        {"u6501", project(6501, "13x7", "4,3,5", "15"), -1.0f},
        {"u6502", project(6502, "10x6", "2,2,2", "20"), -1.0f},
        {"u6503", project(6503, "10x6", "4,3,5", "15"), -1.0f},
    };
    Tally tally;
    QMap<QString, QVector<int>> codes;
    for (const Case& c : cases)
        codes.insert(QLatin1String(c.tag), runCase(c, 60.0f, tally));
    tally.print("table");
    // The addition reaches the required gap where every hole fastened
    // misses it: complete with every algorithm.
    for (const char* tag : {"g6605", "g6606"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(codes.value(QLatin1String(tag)), (QVector<int>{3, 3, 3, 3, 7, 3, 3, 3}));
    }
    // Only another choice of holes reaches it: the addition alone says it
    // is out of reach, the iterative algorithms find it from the addition's
    // arrangements.
    for (const char* tag : {"g6510", "g6512"}) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(codes.value(QLatin1String(tag)), (QVector<int>{5, 3, 3, 3, 10, 3, 3, 3}));
    }
    EXPECT_EQ(tally.unreachable, tally.unreachableWhereBruteReaches);
}

// A required gap below what any choice of holes gives (the brute force over
// every hole, the installed ones included): every algorithm of both entry
// points says it is out of reach, with what it searched and the best it
// found, and changes nothing.
TEST(ArrangeByGapReach, TrulyUnreachableIsStillSaid)
{
    kytest::LocaleScope cLocale("C");
    QString dir;
    ASSERT_TRUE(generateAndOpen(QStringLiteral("unreach"), project(6502, "10x6", "2,2,2", "20"), dir));
    sessionLog.setFolder(dir);
    auto s = openProject(dir);
    ASSERT_TRUE(s);
    const int holes = s->holes.size();
    ASSERT_LE(holes, 10);
    float best = std::numeric_limits<float>::infinity();
    for (unsigned mask = 0; mask < (1u << holes); ++mask) {
        QVector<int> set;
        for (int h = 0; h < holes; ++h)
            if (mask & (1u << h))
                set.append(h);
        best = std::min(best, solveWithOnly(*s, set));
    }
    const float required = best - 0.002f;
    for (Variant v : {NewOnly, WithInstalled}) {
        for (int algorithm = 0; algorithm <= 3; ++algorithm) {
            SCOPED_TRACE(std::to_string(int(v)) + "/" + std::to_string(algorithm));
            const GapRun r = runArrangement(dir, v, algorithm, required, 60.0f);
            EXPECT_EQ(r.code, v == NewOnly ? 5 : 10);
            checkRun(dir, r, required);
            // What was searched: the addition, and for the iterative
            // algorithms the search from its arrangements.
            EXPECT_EQ(r.shown.contains(QStringLiteral("; then the")), algorithm > 0) << r.shown.toStdString();
            EXPECT_EQ(r.shown.count(QStringLiteral("AutoArrange log")), 1) << r.shown.toStdString();
        }
    }
}

// Over a gap cloud whose members are all the project's initial gap, every
// run goes as it does for the initial gap: the same outcome, the same
// arrangement, the same best found when out of reach (said over the cloud).
TEST(ArrangeByGapReach, CloudOfTheInitialGapGoesAsTheGapItself)
{
    kytest::LocaleScope cLocale("C");
    for (const Case& c : {Case{"c6510", project(6510, "12x7", "2,2,2", "20", false), 0.202117f},
                          Case{"c6605", project(6605, "12x7", "2,2,2", "20", false), 0.2226f}}) {
        SCOPED_TRACE(c.tag);
        QString dir;
        auto s = generateAndOpen(QLatin1String(c.tag), c.args, dir);
        ASSERT_TRUE(s);
        sessionLog.setFolder(dir);
        const QString cloud = dir + QStringLiteral("/sameGaps");
        writeGapCloud(*s, cloud, 2, 0.0f);
        s.reset();
        for (Variant v : {NewOnly, WithInstalled}) {
            for (int algorithm = 0; algorithm <= 3; ++algorithm) {
                SCOPED_TRACE(std::to_string(int(v)) + "/" + std::to_string(algorithm));
                const GapRun single = runArrangement(dir, v, algorithm, c.required, 60.0f);
                const GapRun overCloud = runArrangement(dir, v, algorithm, c.required, 60.0f, cloud);
                EXPECT_EQ(overCloud.code, single.code);
                EXPECT_EQ(overCloud.after, single.after);
                if (unreachable(single)) {
                    EXPECT_NEAR(overCloud.found.maxGap, single.found.maxGap, kFresh);
                    EXPECT_EQ(overCloud.found.fastened, single.found.fastened);
                    EXPECT_TRUE(overCloud.shown.contains(QStringLiteral("leaves a largest gap over the gap cloud of ")))
                        << overCloud.shown.toStdString();
                }
            }
        }
    }
}

namespace {

// A by-gap dialog that presses Stop when the optimisation starts its first
// iteration (the addition shows iteration 0 only).
class StopAtFirstIteration : public kyArrangeDialogView
{
public:
    void setIterationText(const QString& text) override
    {
        if (text == QLatin1String("1"))
            arrangeStopRequested = true;
    }
    void setGapText(const QString&) override {}
};

} // namespace

// Stop pressed while the iterative algorithms search from the addition's
// arrangements (nothing reached yet): the run ends there as stopped (6, or 11
// with the installed fasteners), saying nothing of a gap out of reach, with
// nothing installed and the project as it was.
TEST(ArrangeByGapReach, StopEndsTheSearch)
{
    QString dir;
    ASSERT_TRUE(generateAndOpen(QStringLiteral("stopsearch"), project(6512, "12x7", "3,1.6,2.5", "15", false), dir));
    sessionLog.setFolder(dir);
    for (Variant v : {NewOnly, WithInstalled}) {
        SCOPED_TRACE(int(v));
        auto scene = openProject(dir);
        ASSERT_TRUE(scene);
        kytest::kyTestServices services;
        services.setCurrentScene(scene.get());
        unattendedPrompts().clearTranscript();
        const QStringList before = sceneState(*scene);
        StopAtFirstIteration stopper;
        currentArrangeGapDialog = &stopper;
        kyArrangeEngine engine(*scene);
        int solves = 0;
        engine.solved = [&solves] { ++solves; };
        const int code = v == NewOnly ? kyArrangeByGap::arrangeByGap(false, *scene, 0.170912f, 60.0f, 3, 2, false,
                                                                     QString(), &engine)
                                      : kyArrangeByGap::arrangeByGapWithInstalled(false, *scene, 0.170912f, 60.0f, 3,
                                                                                  2, false, QString(), &engine);
        currentArrangeGapDialog = nullptr;
        arrangeStopRequested = false;
        EXPECT_EQ(code, v == NewOnly ? 6 : 11);
        EXPECT_EQ(sceneState(*scene), before);
        // (The box of a stop needs the main window; nothing else is said.)
        const QStringList shown = unattendedPrompts().transcript();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        // Stopped in the search: the addition (initial, every hole fastened,
        // five additions) and the search's first solves, not its whole.
        EXPECT_GT(solves, 7);
        EXPECT_LT(solves, 20);
    }
}

namespace {

// Seeds first .. first + 5, the three grids each: two required gaps each
// where they exist (one the addition reaches, one only another choice of
// holes reaches), the checks of every run, and more than `cases` cases.
void sweepSmallStacks(int first, int cases)
{
    Tally tally;
    kytest::LocaleScope cLocale("C");
    const char* grids[] = {"12x7", "13x7", "10x6"};
    const char* thicknesses[] = {"2,2,2", "4,3,5", "3,1.6,2.5"};
    for (int seed = first; seed < first + 6; ++seed) {
        for (const char* grid : grids) {
            const char* thickness = thicknesses[(seed + int(grid[1])) % 3];
            const QStringList args = project(seed, grid, thickness, seed % 2 ? "15" : "20");
            QString dir;
            ASSERT_TRUE(generateAndOpen(QStringLiteral("sweep"), args, dir));
            const Brute b = bruteForce(dir);
            if (b.empty < 4 || b.empty > 6)
                continue;
            const float upper = std::min(b.initial, b.allFastened);
            // Margins beyond the tolerance on both sides of each level.
            if (upper - b.greedyBest > 4.0f * kTolerance)
                runCase({"sweepA", args, 0.0f}, 60.0f, tally);
            if (std::min(upper, b.greedyBest) - b.best > 4.0f * kTolerance)
                runCase({"sweepB", args, -1.0f}, 60.0f, tally);
        }
    }
    tally.print("sweep");
    EXPECT_GT(tally.cases, cases);
}

} // namespace

// Many seeds (6700 to 6735), grids and thicknesses, six seeds to a CTest
// entry (the sweep is long); each entry's cases at least half of the 11 to
// 19 its seeds give.
TEST(ArrangeByGapReachSlow, SweepOfSmallStacks)
{
    sweepSmallStacks(6700, 6);
}

TEST(ArrangeByGapReachSeeds6706Slow, SweepOfSmallStacks)
{
    sweepSmallStacks(6706, 8);
}

TEST(ArrangeByGapReachSeeds6712Slow, SweepOfSmallStacks)
{
    sweepSmallStacks(6712, 5);
}

TEST(ArrangeByGapReachSeeds6718Slow, SweepOfSmallStacks)
{
    sweepSmallStacks(6718, 9);
}

TEST(ArrangeByGapReachSeeds6724Slow, SweepOfSmallStacks)
{
    sweepSmallStacks(6724, 6);
}

TEST(ArrangeByGapReachSeeds6730Slow, SweepOfSmallStacks)
{
    sweepSmallStacks(6730, 7);
}
