#include "kyBackgroundTask.h"

#include "kySolveStop.h"
#include "kyThreadBudget.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// The yielding task whose job runs on this thread.
thread_local kyBackgroundTask* tCurrent = nullptr;

// Hurry guards alive.
std::atomic<int> hurried{0};

std::atomic<int> yieldBoundMs{kyBackgroundTask::kMaxYieldMs};

} // namespace

kyBackgroundTask::kyBackgroundTask(std::function<void()> job, Mode mode)
    : m_job(std::move(job)), m_mode(mode)
{
    try {
        m_thread = std::thread([this]() { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: run the job here, without pauses.
        m_waitedFor.store(true, std::memory_order_relaxed);
        run();
    }
}

kyBackgroundTask::~kyBackgroundTask()
{
    wait();
}

void kyBackgroundTask::run()
{
    tCurrent = m_mode == Mode::Yielding ? this : nullptr;
    m_job();
    tCurrent = nullptr;
    m_finished.store(true, std::memory_order_release);
}

void kyBackgroundTask::wait()
{
    m_waitedFor.store(true, std::memory_order_relaxed);
    if (!m_thread.joinable())
        return;
    // A solve that waits for the task keeps its window current meanwhile.
    while (!m_finished.load(std::memory_order_acquire)) {
        kySolveStop::pulse();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_thread.join();
}

bool kyBackgroundTask::waitUnlessStopped()
{
    m_waitedFor.store(true, std::memory_order_relaxed);
    if (!m_thread.joinable())
        return true;
    while (!m_finished.load(std::memory_order_acquire)) {
        kySolveStop::pulse();
        if (kySolveStop::seen())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_thread.join();
    return true;
}

int kyBackgroundTask::maxYieldMs()
{
    return yieldBoundMs.load(std::memory_order_relaxed);
}

void kyBackgroundTask::setMaxYieldMs(int ms)
{
    yieldBoundMs.store(ms, std::memory_order_relaxed);
}

void kyBackgroundTask::pausePoint()
{
    kyBackgroundTask* task = tCurrent;
    if (!task)
        return;
    // A millisecond at a time: the solvers' work comes in pieces of
    // milliseconds to seconds, and the job resumes soon after.
    using Clock = std::chrono::steady_clock;
    const double bound = maxYieldMs();
    while (task->m_yielded * 1000.0 < bound && kyThreadBudget::active() > 0
           && !task->m_waitedFor.load(std::memory_order_relaxed)
           && hurried.load(std::memory_order_relaxed) == 0) {
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        task->m_yielded += std::chrono::duration<double>(Clock::now() - start).count();
    }
}

kyBackgroundTask::Hurry::Hurry()
{
    hurried.fetch_add(1, std::memory_order_relaxed);
}

kyBackgroundTask::Hurry::~Hurry()
{
    hurried.fetch_sub(1, std::memory_order_relaxed);
}
