#include "solver/kyBackgroundTask.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyThreadBudget.h"

#include "kyTestEnv.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// A job that passes one pause point and then marks itself done.
std::function<void()> pauseThenMark(std::atomic<bool>& done)
{
    return [&done] {
        kyBackgroundTask::pausePoint();
        done = true;
    };
}

void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

// The pause bound of yielding jobs, set far beyond every wait of these
// tests while one lives: a job that goes on within a wait was released by
// the event under test, never by the bound, however busy the machine is.
constexpr int farBoundMs = 5 * kytest::eventWaitMs;

class BackgroundTask : public ::testing::Test
{
protected:
    void SetUp() override { kyBackgroundTask::setMaxYieldMs(farBoundMs); }
    void TearDown() override { kyBackgroundTask::setMaxYieldMs(kyBackgroundTask::kMaxYieldMs); }
};

// Waits for the job to mark itself, at most the wait for an event that
// must come (far below the pause bound).
bool doneSoon(const std::atomic<bool>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kytest::eventWaitMs);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

// True when the call returned before the pause bound could have released
// a job it waits for.
template <class F>
bool returnsBeforeTheBound(F call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kytest::eventWaitMs);
}

} // namespace

TEST_F(BackgroundTask, YieldingJobWaitsWhileSolverWorkRuns)
{
    std::atomic<bool> done{false};
    std::unique_ptr<kyBackgroundTask> task;
    {
        const kyThreadBudget solving;
        task.reset(new kyBackgroundTask(pauseThenMark(done), kyBackgroundTask::Mode::Yielding));
        settle();
        EXPECT_FALSE(done);
    }
    // The solver work is over: the job goes on by itself.
    EXPECT_TRUE(doneSoon(done));
    task->wait();
}

TEST_F(BackgroundTask, WaitingForAYieldingJobEndsItsPause)
{
    // The owner itself inside solver work waits for the job: no deadlock,
    // and not the whole pause bound either.
    std::atomic<bool> done{false};
    const kyThreadBudget solving;
    kyBackgroundTask task(pauseThenMark(done), kyBackgroundTask::Mode::Yielding);
    settle();
    EXPECT_TRUE(returnsBeforeTheBound([&task] { task.wait(); }));
    EXPECT_TRUE(done);
}

TEST_F(BackgroundTask, PlainJobsAndOtherThreadsNeverPause)
{
    const kyThreadBudget solving;
    std::atomic<bool> done{false};
    kyBackgroundTask task(pauseThenMark(done));
    EXPECT_TRUE(doneSoon(done));
    task.wait();
    // Outside any task the pause point returns at once.
    kyBackgroundTask::pausePoint();
}

TEST_F(BackgroundTask, ReaderOfAFileBeingWrittenEndsTheWritersPause)
{
    // Inside solver work, a reader waits for a file that a yielding job is
    // writing: the job goes on at once, not after its pause bound.
    const QString name = QStringLiteral("pending-file-of-a-yielding-job");
    const kyThreadBudget solving;
    kyMatrixFile::markPending(name);
    kyBackgroundTask task(
        [name] {
            kyBackgroundTask::pausePoint();
            kyMatrixFile::clearPending(name);
        },
        kyBackgroundTask::Mode::Yielding);
    settle();
    EXPECT_TRUE(returnsBeforeTheBound([&name] { kyMatrixFile::waitUntilWritten(name); }));
    task.wait();
}
