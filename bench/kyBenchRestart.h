// The benchmarks run as the program does: the OpenMP runtime reads its wait
// policy before main, so a benchmark starts itself again with the passive
// policy unless the environment names one (threads that spin after a
// parallel region take the cores of OpenBLAS and of other work, and count
// as running threads for the solver's thread budget). With openBlasCore,
// OpenBLAS 0.3.21, which takes its AVX2 kernels on processors it does not
// know, is told to take its AVX-512 kernels where the processor has them,
// unless OPENBLAS_CORETYPE names a kernel.
#pragma once

#include <cstdlib>
#include <unistd.h>

inline void kyBenchRestartPassive(char** argv, bool openBlasCore)
{
    __builtin_cpu_init();
    const bool wantCore = openBlasCore && !getenv("OPENBLAS_CORETYPE") && __builtin_cpu_supports("avx512f");
    if (getenv("OMP_WAIT_POLICY") && !wantCore)
        return;
    if (!getenv("OMP_WAIT_POLICY"))
        setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
    if (wantCore)
        setenv("OPENBLAS_CORETYPE", "SkylakeX", 1);
    execv("/proc/self/exe", argv);
}
