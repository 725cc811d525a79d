#pragma once
// One job run on a thread of its own, so that slow work whose result is not
// needed at once (writing cache files) stays off the caller's path. The
// owner waits for the job before it changes anything the job reads; the
// destructor waits too.
//
// A job started as yielding leaves the processors to the solvers: at each
// pausePoint() it calls between pieces of its work, it waits while solver
// work runs in the foreground (kyThreadBudget guards alive), unless someone
// waits for it or it has already waited kMaxYieldMs in all.

#include <atomic>
#include <functional>
#include <thread>

class kyBackgroundTask
{
public:
    enum class Mode { Plain, Yielding };

    explicit kyBackgroundTask(std::function<void()> job, Mode mode = Mode::Plain);
    ~kyBackgroundTask();

    kyBackgroundTask(const kyBackgroundTask&) = delete;
    kyBackgroundTask& operator=(const kyBackgroundTask&) = delete;

    // True once the job has returned (wait() may still be due).
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Blocks until the job has returned (a yielding job pauses no more);
    // every later call returns at once.
    void wait();
    // As wait(), but false at once when the waiting thread has seen a Stop
    // (kySolveStop::seen): the job goes on, without pauses, and a later
    // wait() waits for it.
    bool waitUnlessStopped();

    // For the job of a yielding task: returns once no solver work runs in
    // the foreground, the task is waited for, or its pauses reach
    // kMaxYieldMs. Returns at once anywhere else.
    static void pausePoint();

    static const int kMaxYieldMs = 2000;
    // The bound in force (kMaxYieldMs unless set): a test sets it far
    // beyond its own waits, so that a job it sees go on was released by
    // the event it tests and not by the bound.
    static int maxYieldMs();
    static void setMaxYieldMs(int ms);

    // While one lives, yielding jobs do not pause: someone waits for what
    // they produce without waiting for the task itself (a reader of a file
    // that a job is writing).
    class Hurry
    {
    public:
        Hurry();
        ~Hurry();
        Hurry(const Hurry&) = delete;
        Hurry& operator=(const Hurry&) = delete;
    };

private:
    void run();

    std::function<void()> m_job;
    const Mode m_mode;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_waitedFor{false};
    double m_yielded = 0.0;  // seconds paused; the job's thread only
    std::thread m_thread;
};
