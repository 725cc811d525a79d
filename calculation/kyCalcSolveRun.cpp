/*
 * Ties beginSolveRun() and endSolveRun() to a scope, so early returns end the run too.
 */
#include "kyCalcSolveRun.h"

#include "kyCalcNetSet.h"

kyCalcSolveRun::kyCalcSolveRun(kyCalcNetSet* nets)
    : m_nets(nets)
{
    if (m_nets)
        m_nets->beginSolveRun();
}

kyCalcSolveRun::~kyCalcSolveRun()
{
    if (m_nets)
        m_nets->endSolveRun();
}
