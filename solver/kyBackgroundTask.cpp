#include "kyBackgroundTask.h"

#include <system_error>
#include <utility>

kyBackgroundTask::kyBackgroundTask(std::function<void()> job) : m_job(std::move(job))
{
    try {
        m_thread = std::thread([this]() { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: run the job here.
        run();
    }
}

kyBackgroundTask::~kyBackgroundTask()
{
    wait();
}

void kyBackgroundTask::run()
{
    m_job();
    m_finished.store(true, std::memory_order_release);
}

void kyBackgroundTask::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
