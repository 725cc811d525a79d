#pragma once
// A small "full disk" for tests: lowers the process's file size limit
// (RLIMIT_FSIZE), so that any write beyond the limit fails as on a full
// filesystem (with SIGXFSZ ignored, write() returns EFBIG). Needs no
// privileges; the previous limit and signal disposition come back when the
// object goes away. Keep it around the write under test only: every file the
// process writes meanwhile is limited.

#include <csignal>
#include <sys/resource.h>

class kyFileSizeLimit
{
public:
    explicit kyFileSizeLimit(rlim_t bytes)
    {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        rlimit lowered = m_old;
        if (lowered.rlim_max != RLIM_INFINITY && lowered.rlim_max < bytes)
            return;
        lowered.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~kyFileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    kyFileSizeLimit(const kyFileSizeLimit&) = delete;
    kyFileSizeLimit& operator=(const kyFileSizeLimit&) = delete;

    // False when the limit could not be set; the test should skip then.
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
    bool m_active = false;
};
