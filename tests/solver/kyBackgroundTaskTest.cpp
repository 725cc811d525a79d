#include "solver/kyBackgroundTask.h"
#include "solver/kyMatrixFile.h"
#include "solver/kyThreadBudget.h"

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

// Waits up to a second (half the pause bound) for the job to mark itself.
bool doneSoon(const std::atomic<bool>& done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
}

} // namespace

TEST(BackgroundTask, YieldingJobWaitsWhileSolverWorkRuns)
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

TEST(BackgroundTask, WaitingForAYieldingJobEndsItsPause)
{
    // The owner itself inside solver work waits for the job: no deadlock,
    // and not the whole pause bound either.
    std::atomic<bool> done{false};
    const kyThreadBudget solving;
    kyBackgroundTask task(pauseThenMark(done), kyBackgroundTask::Mode::Yielding);
    settle();
    const auto start = std::chrono::steady_clock::now();
    task.wait();
    EXPECT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kyBackgroundTask::kMaxYieldMs / 2));
}

TEST(BackgroundTask, PlainJobsAndOtherThreadsNeverPause)
{
    const kyThreadBudget solving;
    std::atomic<bool> done{false};
    kyBackgroundTask task(pauseThenMark(done));
    EXPECT_TRUE(doneSoon(done));
    task.wait();
    // Outside any task the pause point returns at once.
    kyBackgroundTask::pausePoint();
}

TEST(BackgroundTask, ReaderOfAFileBeingWrittenEndsTheWritersPause)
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
    const auto start = std::chrono::steady_clock::now();
    kyMatrixFile::waitUntilWritten(name);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kyBackgroundTask::kMaxYieldMs / 2));
    task.wait();
}
