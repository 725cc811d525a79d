#include "kyThreadBudget.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

struct OwnShare {
    std::mutex lock;
    bool started = false;
    double wall = 0.0;
    double cpu = 0.0;
    double share = 0.0;
};

OwnShare& ownShare()
{
    static OwnShare s;
    return s;
}

double seconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// This process's running threads on average over about the last minute, in
// the manner of the load average.
double updateOwnShare()
{
    OwnShare& s = ownShare();
    std::lock_guard<std::mutex> guard(s.lock);
    const double wall = seconds(CLOCK_MONOTONIC);
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
    if (!s.started) {
        s.started = true;
        s.wall = wall;
        s.cpu = cpu;
        return s.share;
    }
    const double dt = wall - s.wall;
    if (dt > 1e-3) {
        const double rate = (cpu - s.cpu) / dt;
        const double alpha = 1.0 - std::exp(-dt / 60.0);
        s.share += alpha * (rate - s.share);
        s.wall = wall;
        s.cpu = cpu;
    }
    return s.share;
}

} // namespace

int kyThreadBudget::available(int wanted, int processors, double load, double ownShare)
{
    if (wanted <= 1)
        return 1;
    if (!(load >= 0.0))
        return wanted;
    const double others = std::max(0.0, load - std::max(0.0, ownShare));
    const double idle = static_cast<double>(processors) - others;
    const int t = static_cast<int>(std::floor(idle + 0.5));
    return t < 1 ? 1 : (t > wanted ? wanted : t);
}

kyThreadBudget::kyThreadBudget()
{
    m_previous = omp_get_max_threads();
    m_threads = m_previous;
    const double share = updateOwnShare();
    double load[1] = {-1.0};
    if (m_previous > 1 && getloadavg(load, 1) == 1)
        m_threads = available(m_previous, omp_get_num_procs(), load[0], share);
    if (m_threads != m_previous)
        omp_set_num_threads(m_threads);
}

kyThreadBudget::~kyThreadBudget()
{
    if (m_threads != m_previous)
        omp_set_num_threads(m_previous);
    updateOwnShare();
}
