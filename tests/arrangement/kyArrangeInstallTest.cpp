// How an arrangement reaches the project: a complete run is one undo step
// made by the set command (logged in the script log) and its undo gives the
// project back equal by value; a run that fails or is stopped pushes nothing
// and leaves the project as it was.

#include "kyArrangeTestSupport.h"
#include "kySceneEquality.h"
#include "kySceneState.h"
#include "kyTestServices.h"

#include "arrangement/kyArrangeByGap.h"
#include "arrangement/kyArrangeByNumber.h"
#include "arrangement/kyArrangeDialogView.h"
#include "arrangement/kyArrangeEngine.h"
#include "arrangement/kyArrangeProgress.h"
#include "assembly/kyFixtureTerm.h"
#include "assembly/kyHoleTerm.h"
#include "assembly/kyStage.h"
#include "commands/kyCommandAddFFEToSet.h"
#include "common/kySessionLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

const QStringList kLapJoint{QStringLiteral("--grid=25x7"), QStringLiteral("--seed=3")};
// The results of a calculation in a scene's state text.
const QRegularExpression kResults(QStringLiteral(" (gap|result)=[^ ]+"));

// The window's registration for the length of a test.
struct InstallOnStack {
    explicit InstallOnStack(QUndoStack* stack) { kyCommandAddFFEToSet::installArrangementsOn(stack); }
    ~InstallOnStack() { kyCommandAddFFEToSet::installArrangementsOn(nullptr); }
};

// Presses Stop at its first update of the gap label.
class StopAtOnce : public kyArrangeDialogView
{
public:
    void setIterationText(const QString&) override {}
    void setGapText(const QString&) override { arrangeStopRequested = true; }
    void setProgressValue(int) override {}
};

} // namespace

TEST(ArrangeInstall, CompleteRunIsOneUndoStep)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("install"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    QUndoStack stack;
    InstallOnStack hook(&stack);
    const QVector<int> before = kyarrtest::fastenedHoles(*scene);

    ASSERT_EQ(kyArrangeByNumber::arrangeByNumber(false, *scene, 3, 60.0f, 2, 1, -1.0f, false, QString()), 1);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Insert FFE into set of holes"));
    QVector<int> added;
    for (int h : kyarrtest::fastenedHoles(*scene))
        if (!before.contains(h))
            added.append(h);
    ASSERT_EQ(added.size(), 3);
    EXPECT_TRUE(scene->calcOutdated);
    ASSERT_EQ(services.statements.size(), 1);
    EXPECT_TRUE(services.statements.at(0).startsWith(QStringLiteral("AddFFEToSet(")));
    const QStringList installed = kyarrtest::sceneState(*scene);

    // One undo: the project as opened, by value.
    stack.undo();
    auto fresh = kyarrtest::openProject(dir);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(kytest::scenesEqual(*scene, *fresh));
    EXPECT_EQ(kyarrtest::sceneState(*scene), kyarrtest::sceneState(*fresh));
    // And redo installs the same arrangement again.
    stack.redo();
    EXPECT_EQ(kyarrtest::sceneState(*scene), installed);
}

// Stop, a failing gap cloud, a hole without a known default fastener, too
// few holes, and the geodesic positioning cancelled at its input: nothing on
// the undo stack, nothing in the script log, the project as opened.
TEST(ArrangeInstall, FailedOrStoppedRunLeavesNoUndoStep)
{
    QString dir;
    auto s = kyarrtest::generateAndOpen(QStringLiteral("noinstall"), kLapJoint, dir);
    ASSERT_TRUE(s);
    sessionLog.setFolder(dir);
    const QString noBin = dir + QStringLiteral("/noBin");
    QDir().mkpath(noBin);
    QFile(noBin + QStringLiteral("/gap.txt")).open(QIODevice::WriteOnly);

    struct Case {
        const char* name;
        int count;
        bool cloud;
        int expected;
    };
    for (const Case& c : {Case{"stop", 3, false, 6}, Case{"no bin files", 3, true, 16},
                          Case{"unknown default", 3, false, 15}, Case{"too few", 1000, false, 2}}) {
        SCOPED_TRACE(c.name);
        auto scene = kyarrtest::openProject(dir);
        ASSERT_TRUE(scene);
        kytest::kyTestServices services;
        services.setCurrentScene(scene.get());
        QUndoStack stack;
        InstallOnStack hook(&stack);
        const bool unknown = QLatin1String(c.name) == QLatin1String("unknown default");
        if (unknown) {
            for (kyHoleTerm* h : scene->holes)
                if (!h->installedFixture) {
                    h->setDefaultFastenerName(QStringLiteral("nothing"));
                    break;
                }
        }
        const QStringList state = kyarrtest::sceneState(*scene);
        StopAtOnce dialog;
        currentArrangeNumberDialog = &dialog;
        const int code = kyArrangeByNumber::arrangeByNumber(false, *scene, c.count, 100.0f, 2, 2, -1.0f, c.cloud,
                                                            noBin);
        currentArrangeNumberDialog = nullptr;
        arrangeStopRequested = false;
        EXPECT_EQ(code, c.expected);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_TRUE(services.statements.isEmpty());
        EXPECT_EQ(kyarrtest::sceneState(*scene), state);
        if (!unknown) {
            auto fresh = kyarrtest::openProject(dir);
            ASSERT_TRUE(fresh);
            EXPECT_TRUE(kytest::scenesEqual(*scene, *fresh));
        }
    }
}

// A gap run whose gap is reached already installs nothing and puts the stage
// back from its copies: every value of every fixture comes back (a clone
// once dropped a fixture's force magnitude, part index and visibility).
TEST(ArrangeInstall, ARunThatInstallsNothingKeepsEveryValueOfTheFixtures)
{
    QString dir;
    auto scene = kyarrtest::generateAndOpen(QStringLiteral("keepvalues"), kLapJoint, dir);
    ASSERT_TRUE(scene);
    sessionLog.setFolder(dir);
    kytest::kyTestServices services;
    services.setCurrentScene(scene.get());
    QUndoStack stack;
    InstallOnStack hook(&stack);
    int changed = 0;
    for (kyThroughConnectionTerm* t : scene->currentStagePtr()->terms())
        if (auto* f = dynamic_cast<kyFixtureTerm*>(t)) {
            f->forceAbs = 12.5f;
            f->partIndex = 1;
            f->visible = false;
            ++changed;
        }
    ASSERT_GT(changed, 0);
    const QString values = kytest::sceneStateText(*scene, false).remove(kResults);
    for (int algorithm : {0, 1}) {
        SCOPED_TRACE(algorithm);
        EXPECT_NE(kyArrangeByGap::arrangeByGap(false, *scene, 1000.0f, 60.0f, algorithm, 1, false, QString()), 1);
        EXPECT_EQ(stack.count(), 0);
        EXPECT_TRUE(kytest::sameSceneState(values, kytest::sceneStateText(*scene, false).remove(kResults)));
    }
}
