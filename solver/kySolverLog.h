#pragma once
// Texts shared by the result lines of the solvers in the session log.

#include <QString>

class kySolverLog
{
public:
    // "\n--PARALLEL--<threads>  hh:mm:ss", the thread count taken inside an
    // OpenMP region with the process-wide count.
    static QString parallelBanner();
};
