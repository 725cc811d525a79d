#include "common/kyChildProcess.h"

#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

kyChildProcess::kyChildProcess(int deathSignal, QObject* parent)
    : QProcess(parent)
    , m_deathSignal(deathSignal)
    , m_parentPid(qint64(::getpid()))
{
}

// Runs in the child between fork and exec: async-signal-safe calls only.
void kyChildProcess::setupChildProcess()
{
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, m_deathSignal);
#endif
    if (qint64(::getppid()) != m_parentPid)
        ::_exit(127);
}
