// The arrangement tools that start from installed fixtures and the
// arrangement by gap, on generated projects that also hold a clamp, a
// probe, a drill and a fastener of another type: a complete run is one undo
// step that gives the project back equal by value; a stopped or failed run
// leaves the project equal by value with no undo entry; by gap, the result
// reaches the required gap in a fresh solve and the greedy order takes no
// fastener more than it needs.

#include "kyArrangeTestSupport.h"
#include "kyTestEnv.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeByNumberInstalled.h"
#include "arrangement/kyArrangeCode.h"
#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeInstaller.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "calculation/kyCalcNetSet.h"
#include "commands/kyCommandReplaceHoleFixtures.h"
#include "common/kyPromptService.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kyarrtest;

namespace {

const QStringList kProject{QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")};
// Holes 0 .. kStart - 1 hold default fasteners at the start, no other.
const int kStart = 2;
QVector<int> startHoles()
{
    QVector<int> out;
    for (int h = 0; h < kStart; ++h)
        out.append(h);
    return out;
}

QUndoStack* testStack = nullptr;

void pushReplace(kyNetScene&, const QVector<int>& emptied, const QVector<int>& installed)
{
    testStack->push(new kyCommandReplaceHoleFixtures(emptied, installed));
}

// The window's undo stack and services for one scene, for as long as it
// lives.
struct Window {
    QUndoStack stack;
    kytest::kyTestServices services;
    explicit Window(kyNetScene& scene)
    {
        services.setCurrentScene(&scene);
        testStack = &stack;
        kyArrangeInstaller::setHook(pushReplace);
        unattendedPrompts().clearTranscript();
    }
    ~Window()
    {
        kyArrangeInstaller::setHook(nullptr);
        testStack = nullptr;
        currentArrangeNumberDialog = nullptr;
        currentArrangeGapDialog = nullptr;
        arrangeStopRequested = false;
    }
};

// Takes every fixture out of the holes, so that fasteners make a
// difference, then puts default fasteners into the first holes.
void startFrom(kyNetScene& s, int fastened)
{
    for (int h = s.holes.size() - 1; h >= 0; --h)
        s.setHoleFastened(h, false);
    for (int h = 0; h < fastened; ++h)
        s.setHoleFastened(h, true);
    s.setCalcOutdated(true, true);
}

QStringList termNames(const kyNetScene& s)
{
    QStringList out;
    for (int i = 0; i < s.stageTermCount(); ++i)
        out << s.stageTermAt(i)->name;
    return out;
}

// A dialog that presses Stop at its n-th update.
class StoppingDialog : public kyArrangeDialogView
{
public:
    explicit StoppingDialog(int n) : m_left(n) {}
    void setIterationText(const QString&) override {}
    void setGapText(const QString&) override
    {
        if (--m_left == 0)
            arrangeStopRequested = true;
    }

private:
    int m_left;
};

// The maximum gap of the project solved from scratch with every fixture
// of the listed holes' set replaced: the holes given hold their default
// fasteners, every other hole is empty.
float freshWithOnly(const QString& dir, const QVector<int>& holes)
{
    auto scene = openProject(dir);
    if (!scene)
        return -1.0f;
    for (int h = scene->holes.size() - 1; h >= 0; --h)
        scene->setHoleFastened(h, false);
    for (int h : holes)
        scene->setHoleFastened(h, true);
    scene->setCalcOutdated(true, true);
    scene->getCalcNetSet()->solveCurrentNet();
    return scene->calcOutdated ? -1.0f : scene->lastMaxGap;
}

// The maximum gap of the open project as it stands, and with every
// candidate (empty) hole fastened.
void gapRange(const QString& dir, float& initial, float& allFastened)
{
    auto scene = openProject(dir);
    ASSERT_TRUE(scene);
    startFrom(*scene, kStart);
    scene->getCalcNetSet()->solveCurrentNet();
    initial = scene->lastMaxGap;
    for (int h : emptyHoles(*scene))
        scene->setHoleFastened(h, true);
    scene->setCalcOutdated(true, true);
    scene->getCalcNetSet()->solveCurrentNet();
    allFastened = scene->lastMaxGap;
}

enum Variant { NumberInstalled, ByGap, ByGapInstalled };

int runVariant(Variant v, kyNetScene& s, int algorithm, float requiredGap, bool cloud = false,
               const QString& folder = QString(), bool selectedOnly = false, kyArrangeEngine* engine = nullptr)
{
    switch (v) {
    case NumberInstalled:
        return kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(selectedOnly, s, 2, 60.0f, algorithm, 2,
                                                                        -1.0f, cloud, folder, engine);
    case ByGap:
        return kyArrangeByGap::arrangeByGap(selectedOnly, s, requiredGap, 60.0f, algorithm, 2, cloud, folder,
                                            engine);
    case ByGapInstalled:
        return kyArrangeByGap::arrangeByGapWithInstalled(selectedOnly, s, requiredGap, 60.0f, algorithm, 2, cloud,
                                                         folder, engine);
    }
    return -1;
}

} // namespace

// Every variant that completes: one undo step, which gives the project
// back equal by value (the drill, the fastener of another type, the clamp
// and the probe included); the clamp and the probe are never touched.
TEST(ArrangeInstalled, CompleteRunIsOneUndoStep)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("installed"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    ASSERT_GT(initial, all + 0.01f);
    const float required = all + 0.5f * (initial - all);

    struct Case {
        Variant variant;
        int algorithm;
        int expected;
    };
    for (const Case& c : {Case{NumberInstalled, 0, 7}, Case{NumberInstalled, 2, 1}, Case{ByGap, 0, 3},
                          Case{ByGap, 1, 3}, Case{ByGapInstalled, 0, 7}, Case{ByGapInstalled, 1, 3}}) {
        SCOPED_TRACE(int(c.variant) * 10 + c.algorithm);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        addOtherKinds(*scene);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        const int code = runVariant(c.variant, *scene, c.algorithm, required);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(window.stack.count(), 1);
        EXPECT_NE(sceneState(*scene), before);
        const QStringList names = termNames(*scene);
        EXPECT_TRUE(names.contains(QStringLiteral("CLAMP01")));
        EXPECT_TRUE(names.contains(QStringLiteral("PROBE01")));
        window.stack.undo();
        EXPECT_EQ(sceneState(*scene), before);
        window.stack.redo();
        window.stack.undo();
        EXPECT_EQ(sceneState(*scene), before);
    }
}

// Stop, a gap cloud without gap files and one with an unreadable member:
// for every variant the project stays equal by value and no undo entry is
// made; the message of the code is shown.
TEST(ArrangeInstalled, StopAndFailuresLeaveTheProjectWithoutUndoEntry)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("installedFail"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    const float required = all + 0.3f * (initial - all);
    const QString noBin = dir + QStringLiteral("/noBin");
    QDir().mkpath(noBin);
    QFile(noBin + QStringLiteral("/gap.txt")).open(QIODevice::WriteOnly);
    const QString badCloud = dir + QStringLiteral("/badCloud");
    QDir().mkpath(badCloud);
    QFile bad(badCloud + QStringLiteral("/gap0.bin"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x02\x00\x00\x00", 4);
    bad.close();

    struct Case {
        Variant variant;
        const char* what;
        int expected;
    };
    for (const Case& c : {Case{NumberInstalled, "stop", 6}, Case{NumberInstalled, "no bin", 16},
                          Case{NumberInstalled, "bad member", 16}, Case{ByGap, "stop", 6},
                          Case{ByGap, "no bin", 16}, Case{ByGap, "bad member", 16},
                          Case{ByGapInstalled, "stop", 11}, Case{ByGapInstalled, "no bin", 16},
                          Case{ByGapInstalled, "bad member", 16}}) {
        SCOPED_TRACE(std::to_string(int(c.variant)) + c.what);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        addOtherKinds(*scene);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        const QString what = QLatin1String(c.what);
        StoppingDialog stopper(what == QLatin1String("stop") ? 4 : -1);
        currentArrangeNumberDialog = &stopper;
        const bool cloud = what != QLatin1String("stop");
        const int code = runVariant(c.variant, *scene, 2 - (c.variant != NumberInstalled), required, cloud,
                                    what == QLatin1String("no bin") ? noBin : badCloud);
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(window.stack.count(), 0);
        EXPECT_EQ(sceneState(*scene), before);
    }
}

// By gap on a plain project: every greedy addition matches a fresh solve
// of its fastener set and all but the last miss the required gap (none is
// added once it is reached); the installed result reaches it in a fresh
// solve; the reduction never needs more fasteners than the addition.
TEST(ArrangeByGap, TargetReachedWithTheFewestFastenersFound)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("bygap"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    ASSERT_GT(initial, all + 0.01f);
    const QVector<int> fastened = startHoles();
    int greedyCount = 0;
    for (int algorithm : {0, 1, 3}) {
        SCOPED_TRACE(algorithm);
        const float required = all + 0.4f * (initial - all);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        Window window(*scene);
        kyArrangeEngine engine(*scene);
        QVector<QVector<int>> additions;
        QVector<float> values;
        engine.observer = [&](int kind, const QVector<int>& holes, float value) {
            if (kind == 0 && additions.size() == values.size()) {
                additions.append(holes);
                values.append(value);
            }
        };
        ASSERT_EQ(kyArrangeByGap::arrangeByGap(false, *scene, required, 60.0f, algorithm, 2, false, QString(),
                                               &engine),
                  3);
        ASSERT_FALSE(additions.isEmpty());
        for (int i = 0; i < additions.size() && algorithm == 0; ++i) {
            const float fresh = freshWithOnly(dir, fastened + additions.at(i));
            EXPECT_NEAR(values.at(i), fresh, 1e-4f);
            if (i + 1 < additions.size()) {
                EXPECT_GT(fresh, required + 1e-4f) << "addition " << i;
            } else {
                EXPECT_LE(fresh, required + 1e-4f);
            }
        }
        QVector<int> added;
        for (int h = 0; h < scene->holes.size(); ++h)
            if (scene->holes.at(h)->installedFixture && !fastened.contains(h))
                added.append(h);
        EXPECT_LE(freshWithOnly(dir, fastened + added), required + 1e-4f);
        if (algorithm == 0) {
            greedyCount = added.size();
        } else {
            EXPECT_LE(added.size(), greedyCount);
        }
        EXPECT_EQ(window.stack.count(), 1);
    }
}

// A target already met (4) and one that no arrangement reaches (5, and 10
// with the installed fasteners, also after their rearrangement): each says
// so, installs nothing and leaves no undo entry; the unreachable message says
// what the run searched and the best it found, not a minimum possible gap.
// The session log says what the run kept: the fasteners it added taken out
// again, the project's own kept (none of them deleted).
TEST(ArrangeByGap, TargetsMetOrOutOfReach)
{
    // The texts below are those of the C locale.
    kytest::LocaleScope cLocale("C");
    QString dir;
    auto s = generateAndOpen(QStringLiteral("bygapcodes"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    struct Case {
        Variant variant;
        float required;
        int algorithm, expected;
        const char* message;
    };
    const char* unreachable = "no arrangement the run evaluated reaches it";
    for (const Case& c : {Case{ByGap, initial + 0.01f, 1, 4, ""}, Case{ByGap, all * 0.5f - 0.01f, 1, 5, unreachable},
                          Case{ByGapInstalled, all * 0.5f - 0.01f, 0, 10, unreachable},
                          Case{ByGapInstalled, all * 0.5f - 0.01f, 1, 10, unreachable}}) {
        SCOPED_TRACE(c.expected);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        const int terms = scene->stageTermCount();
        QFile logFile(sessionLog.getFilePath());
        const qint64 logged = logFile.size();
        EXPECT_EQ(runVariant(c.variant, *scene, c.algorithm, c.required), c.expected);
        EXPECT_EQ(sceneState(*scene), before);
        EXPECT_EQ(window.stack.count(), 0);
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(logFile.seek(logged));
        const QString log = QString::fromUtf8(logFile.readAll());
        EXPECT_FALSE(log.contains(QStringLiteral("deleted"))) << log.toStdString();
        // The entry that ends an addition without a free candidate, where
        // the run ends with it (the iterative algorithm with the installed
        // fasteners searches on from the addition's arrangements).
        if (c.expected == 5 || c.algorithm == 0) {
            EXPECT_TRUE(log.contains(QStringLiteral("required gap is unreachable, the fasteners it added are taken out "
                                                    "again: the project keeps its %1 pre-installed fasteners ")
                                         .arg(terms)))
                << log.toStdString();
        }
        const QStringList shown = unattendedPrompts().transcript();
        EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QLatin1String(c.message)))
            << shown.join(QLatin1Char('\n')).toStdString();
        if (c.expected == 5 || c.expected == 10) {
            // Said once, at the end of the run.
            EXPECT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("The best one found leaves a largest gap of ")));
            EXPECT_FALSE(shown.join(QLatin1Char('\n')).contains(QStringLiteral("minimum possible gap")));
        }
    }
}

// The session log counts the stage's terms as it names them: a project of
// two default fasteners, a drill and a fastener of another type (the four
// fixtures in holes, the fasteners the arrangement keeps or moves) with a
// clamp and a probe (the other fixtures, on a line of their own) says 4
// pre-installed fasteners in every header, and a by-gap run to a gap no
// arrangement reaches ends saying that the project keeps its 4
// pre-installed fasteners and 2 other fixtures, which it does.
TEST(ArrangeByGap, TheLogCountsFastenersAndOtherFixturesApart)
{
    kytest::LocaleScope cLocale("C");
    QString dir;
    auto s = generateAndOpen(QStringLiteral("countedapart"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    const QString keeps = QStringLiteral("required gap is unreachable, the fasteners it added are taken out again: "
                                         "the project keeps its 4 pre-installed fasteners and 2 other fixtures ");
    struct Case {
        int variant; // -1: new fasteners by number
        int algorithm;
        float required;
        const char* header;
        bool kept; // the end says what the project keeps
    };
    const Case cases[] = {
        {ByGap, 1, all * 0.5f - 0.01f,
         "  number of pre-installed fasteners    = 4\r\n"
         "  number of other fixtures             = 2\r\n"
         "  algorithm number ",
         true},
        {ByGapInstalled, 0, all * 0.5f - 0.01f,
         "  number of pre-installed fasteners in all model = 4\r\n"
         "  number of other fixtures in all model          = 2\r\n"
         "  algorithm number ",
         true},
        {NumberInstalled, 0, 0.0f,
         "  number of pre-installed    = 4\r\n"
         "  number of other fixtures   = 2\r\n"
         "  algorithm number ",
         false},
        {-1, 0, 0.0f,
         "  number of pre-installed    = 4\r\n"
         "  number of other fixtures   = 2\r\n"
         "  algorithm number ",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        addOtherKinds(*scene);
        ASSERT_EQ(scene->stageTermCount(), 6);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        QFile logFile(sessionLog.getFilePath());
        const qint64 logged = logFile.size();
        // By number, more new fasteners than empty holes: refused after the
        // header.
        const int more = scene->holes.size();
        if (c.variant < 0)
            EXPECT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, more, 60.0f, 2, 2, -1.0f, false, QString()), 2);
        else if (c.variant == NumberInstalled)
            EXPECT_EQ(kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(false, *scene, more, 60.0f, 0, 2, -1.0f,
                                                                               false, QString()),
                      9);
        else
            EXPECT_EQ(runVariant(Variant(c.variant), *scene, c.algorithm, c.required), c.variant == ByGap ? 5 : 10);
        EXPECT_EQ(sceneState(*scene), before);
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        ASSERT_TRUE(logFile.seek(logged));
        const QString log = QString::fromUtf8(logFile.readAll());
        EXPECT_TRUE(log.contains(QLatin1String(c.header))) << log.toStdString();
        EXPECT_EQ(log.contains(keeps), c.kept) << log.toStdString();
    }
}

// A run whose calculation fails (here refused: the project has no
// three-dimensional data) installs nothing, and its box says why the
// calculation failed, after the results were put back as they were.
TEST(ArrangeByGap, AFailedCalculationIsSaidWithItsReason)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("solvefails"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    float initial = 0.0f, all = 0.0f;
    gapRange(dir, initial, all);
    const QString why = QStringLiteral("The calculation of an arrangement failed: Net 0: the project has no "
                                       "three-dimensional stiffness data");
    // -1: new fasteners by number.
    for (const int v : {-1, int(NumberInstalled), int(ByGap), int(ByGapInstalled)}) {
        SCOPED_TRACE(v);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        scene->solveSettings.solve3d = true;
        unattendedPrompts().clearTranscript();
        const int code = v < 0 ? kyArrangeByNumber::arrangeByNumber(false, *scene, 2, 60.0f, 0, 2, -1.0f, false,
                                                                   QString())
                               : runVariant(Variant(v), *scene, 0, all + 0.3f * (initial - all));
        EXPECT_EQ(code, 17);
        scene->solveSettings.solve3d = false;
        EXPECT_EQ(sceneState(*scene), before);
        EXPECT_EQ(window.stack.count(), 0);
        const QString shown = unattendedPrompts().transcript().join(QLatin1Char('\n'));
        EXPECT_TRUE(shown.contains(why)) << shown.toStdString();
    }
}

// The rearrangement of installed fasteners by number: every accepted move
// lowers the maximum gap and matches a fresh solve in which the candidate
// holes hold exactly the arrangement's default fasteners; the installed
// result is that arrangement.
TEST(ArrangeInstalled, RearrangementMovesMatchFreshSolves)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("rearrange"), kProject, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    auto scene = openProject(dir);
    startFrom(*scene, kStart);
    Window window(*scene);
    kyArrangeEngine engine(*scene);
    QVector<QVector<int>> moves;
    QVector<float> values;
    engine.observer = [&](int kind, const QVector<int>& holes, float value) {
        if (kind == 1) {
            moves.append(holes);
            values.append(value);
        }
    };
    const int code = kyArrangeByNumberInstalled::arrangeByNumberWithInstalled(false, *scene, 0, 60.0f, 2, 2, 0.02f,
                                                                              false, QString(), &engine);
    ASSERT_EQ(code, 1);
    ASSERT_FALSE(moves.isEmpty());
    for (int i = 0; i < moves.size(); ++i) {
        EXPECT_NEAR(values.at(i), freshWithOnly(dir, moves.at(i)), 1e-4f);
        if (i > 0) {
            EXPECT_LT(values.at(i), values.at(i - 1) - 1e-4f);
        }
    }
    QVector<int> now;
    for (int h = 0; h < scene->holes.size(); ++h)
        if (scene->holes.at(h)->installedFixture)
            now.append(h);
    EXPECT_EQ(now, moves.last());
    EXPECT_EQ(window.stack.count(), 1);
}

// One meaning per result code whichever entry point returns it: the shared
// report shows the message of 5 and of 18 (the required gap not reached) and
// installs nothing after them, shows nothing after 14 and 19 (a pattern file
// not written, named by its writer) and installs nothing either; 1 and 3
// install the holes.
TEST(ArrangeResultCodes, OneReportPerCode)
{
    QString dir;
    auto s = generateAndOpen(QStringLiteral("codes"), {QStringLiteral("--grid=9x7")}, dir);
    ASSERT_TRUE(s);
    struct Case {
        int code;
        const char* message; // nullptr: nothing shown
        bool installs;
    };
    for (const Case& c : {Case{kyArrangeCode::Complete, nullptr, true}, Case{kyArrangeCode::GapComplete, nullptr, true},
                          Case{kyArrangeCode::Unreachable, "Required gap is unreachable", false},
                          Case{kyArrangeCode::Cancelled, nullptr, false},
                          Case{kyArrangeCode::GapNotReached, "Required gap is not reached", false},
                          Case{kyArrangeCode::PatternNotWritten, nullptr, false}}) {
        SCOPED_TRACE(c.code);
        auto scene = openProject(dir);
        startFrom(*scene, kStart);
        Window window(*scene);
        const QStringList before = sceneState(*scene);
        EXPECT_EQ(kyArrangeEngine::showArrangeLog(c.code, *scene, {kStart, kStart + 1}), c.code);
        const QStringList shown = unattendedPrompts().transcript();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown.first().contains(QLatin1String(c.message))) << shown.first().toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(scene->holes.at(kStart)->installedFixture != nullptr, c.installs);
        if (!c.installs) {
            EXPECT_EQ(sceneState(*scene), before);
        }
    }
}
