#include "kyThreadBudget.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Threads of other work running or ready to run now (the running count of
// /proc/loadavg less the caller), or a negative value when unknown.
double othersNow()
{
    FILE* f = fopen("/proc/loadavg", "r");
    if (!f)
        return -1.0;
    double l1 = 0.0, l5 = 0.0, l15 = 0.0;
    long running = 0, total = 0;
    const int got = fscanf(f, "%lf %lf %lf %ld/%ld", &l1, &l5, &l15, &running, &total);
    fclose(f);
    if (got != 5 || running < 1)
        return -1.0;
    return static_cast<double>(running - 1);
}

// Load of the others and this process's share of it, as available() takes them.
// True when load is the running count of this moment.
bool currentLoad(double& load, double& own)
{
    const double now = othersNow();
    if (now >= 0.0) {
        load = now;
        own = 0.0;
        return true;
    }
    own = updateOwnShare();
    double avg[1] = {-1.0};
    load = getloadavg(avg, 1) == 1 ? avg[0] : -1.0;
    return false;
}

} // namespace

int kyThreadBudget::forWork(double flops)
{
    const int wanted = omp_get_max_threads();
    // About 4 million operations per thread: below that, waking and joining
    // the team costs more than it saves.
    const double perThread = 4e6;
    int t = flops <= perThread ? 1 : static_cast<int>(std::min<double>(wanted, flops / perThread));
    if (t <= 1)
        return 1;
    double load = -1.0, own = 0.0;
    currentLoad(load, own);
    return available(t, omp_get_num_procs(), load, own);
}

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

namespace {

std::atomic<int> liveGuards{0};

} // namespace

int kyThreadBudget::active()
{
    return liveGuards.load(std::memory_order_relaxed);
}

const double kyThreadBudget::kSpinSeconds = 0.004;

double kyThreadBudget::othersBesidesOwnTeam(double runningOthers, double secondsSinceLastEnd, int lastTeam)
{
    if (!(runningOthers >= 0.0) || !(secondsSinceLastEnd >= 0.0) || secondsSinceLastEnd >= kSpinSeconds
        || lastTeam <= 1)
        return runningOthers;
    return std::max(0.0, runningOthers - static_cast<double>(lastTeam - 1));
}

namespace {
// When the last guard ended (CLOCK_MONOTONIC, nanoseconds; 0: none yet) and
// the team it ran with.
std::atomic<int64_t> lastEndNs{0};
std::atomic<int> lastTeam{1};

int64_t monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

kyThreadBudget::kyThreadBudget()
{
    liveGuards.fetch_add(1, std::memory_order_relaxed);
    m_previous = omp_get_max_threads();
    m_threads = m_previous;
    if (m_previous > 1) {
        double load = -1.0, own = 0.0;
        const bool instant = currentLoad(load, own);
        const int64_t ended = lastEndNs.load(std::memory_order_relaxed);
        if (instant && ended > 0)
            load = othersBesidesOwnTeam(load, 1e-9 * double(monotonicNs() - ended),
                                        lastTeam.load(std::memory_order_relaxed));
        m_threads = available(m_previous, omp_get_num_procs(), load, own);
    }
    if (m_threads != m_previous)
        omp_set_num_threads(m_threads);
}

kyThreadBudget::~kyThreadBudget()
{
    if (m_threads != m_previous)
        omp_set_num_threads(m_previous);
    updateOwnShare();
    lastTeam.store(m_threads, std::memory_order_relaxed);
    lastEndNs.store(monotonicNs(), std::memory_order_relaxed);
    liveGuards.fetch_sub(1, std::memory_order_relaxed);
}
