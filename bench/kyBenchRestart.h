// The benchmarks run as the program does: the OpenMP runtime reads its wait
// policy before main, so a benchmark starts itself again with the passive
// policy unless the environment names one (threads that spin after a
// parallel region take the cores of OpenBLAS and of other work, and count
// as running threads for the solver's thread budget). With openBlasDefault,
// a benchmark that measures against OpenBLAS lets OpenBLAS pick its kernel
// for the processor by itself: an OPENBLAS_CORETYPE override in the
// environment (which OpenBLAS reads when it loads) is dropped.
#pragma once

#include <cstdlib>
#include <unistd.h>

inline void kyBenchRestartPassive(char** argv, bool openBlasDefault)
{
    const bool dropCore = openBlasDefault && getenv("OPENBLAS_CORETYPE");
    if (getenv("OMP_WAIT_POLICY") && !dropCore)
        return;
    if (!getenv("OMP_WAIT_POLICY"))
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    if (dropCore)
        unsetenv("OPENBLAS_CORETYPE");
    execv("/proc/self/exe", argv);
}
