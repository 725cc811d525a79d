#include "kySolverLog.h"

#include <QTime>

#include <omp.h>

#include <algorithm>

QString kySolverLog::parallelBanner()
{
    // The team a parallel region would get: without dynamic adjustment and
    // outside any region that is the thread count setting itself, and no
    // team has to be woken to learn it.
    int threads = 1;
    if (!omp_get_dynamic() && !omp_in_parallel()) {
        threads = std::min(omp_get_max_threads(), omp_get_thread_limit());
    } else {
#pragma omp parallel
        {
#pragma omp single
            threads = omp_get_num_threads();
        }
    }
    return QStringLiteral("\n--PARALLEL--") + QString::number(threads) + QStringLiteral("  ")
           + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}
