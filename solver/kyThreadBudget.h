#pragma once
// The threads an active-set solve runs with: the process-wide OpenMP count,
// but no more than the processors that other work leaves free. The solve
// opens several short parallel regions per step; on a busy machine every
// thread of a region may have to wait for a core and the region for its
// slowest thread, so that more threads than free cores make the solve
// slower than one thread would. The factorisation takes the same budget:
// on a machine with twice as many runnable threads as cores, all threads
// made a Cholesky factorisation of order 1000 take seconds instead of
// hundredths of a second. The kernels give the same results for every
// thread count, so the answers do not change.
//
// The load of the others is the number of threads that the system runs or
// has ready to run at this moment, less the caller: a dense kernel lasts
// milliseconds to seconds, and the 1-minute load average lags behind work
// that has just started or ended by up to a minute. Where that count cannot
// be read, the load average less this process's own share (its CPU time per
// wall-clock second, smoothed over a minute) stands for it.
// This process's own team of threads, still spinning for a few
// milliseconds after the solver work before (a loop of solves), is not
// counted as other work.
// The guard sets the count for its lifetime and restores it after.

class kyThreadBudget
{
public:
    kyThreadBudget();
    ~kyThreadBudget();

    kyThreadBudget(const kyThreadBudget&) = delete;
    kyThreadBudget& operator=(const kyThreadBudget&) = delete;

    int threads() const { return m_threads; }

    // Guards alive in the process now (solver work running in the
    // foreground).
    static int active();

    // wanted threads on processors cores when the machine's load average is
    // load and this process's own share of it ownShare: between 1 and wanted.
    static int available(int wanted, int processors, double load, double ownShare);

    // Threads for a dense kernel of about flops operations under the
    // current count (omp_get_max_threads): no more than the work keeps busy
    // (a few million operations per thread) nor than the free processors.
    static int forWork(double flops);

    // Other work's threads from the running count less the caller,
    // runningOthers (negative: unknown, returned as it is). The team of this
    // process's last solver work keeps waiting actively for work for some
    // milliseconds after it ended (the OpenMP runtime spins before it
    // sleeps) and shows in that count: when the last guard ended less than
    // kSpinSeconds ago, its team but the caller is no other work.
    static double othersBesidesOwnTeam(double runningOthers, double secondsSinceLastEnd, int lastTeam);
    static const double kSpinSeconds;

private:
    int m_previous = 1;
    int m_threads = 1;
};
