#pragma once
// One job run on a thread of its own, so that slow work whose result is not
// needed at once (writing cache files) stays off the caller's path. The
// owner waits for the job before it changes anything the job reads; the
// destructor waits too.

#include <atomic>
#include <functional>
#include <thread>

class kyBackgroundTask
{
public:
    explicit kyBackgroundTask(std::function<void()> job);
    ~kyBackgroundTask();

    kyBackgroundTask(const kyBackgroundTask&) = delete;
    kyBackgroundTask& operator=(const kyBackgroundTask&) = delete;

    // True once the job has returned (wait() may still be due).
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Blocks until the job has returned; every later call returns at once.
    void wait();

private:
    void run();

    std::function<void()> m_job;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};
