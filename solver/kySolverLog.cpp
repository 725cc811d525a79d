#include "kySolverLog.h"

#include <QTime>

#include <omp.h>

QString kySolverLog::parallelBanner()
{
    int threads = 1;
#pragma omp parallel
    {
#pragma omp single
        threads = omp_get_num_threads();
    }
    return QStringLiteral("\n--PARALLEL--") + QString::number(threads) + QStringLiteral("  ")
           + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}
