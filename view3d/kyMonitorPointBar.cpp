/*
 * Bar-element point: the base resets the values, the copy constructor clones.
 */
#include "kyMonitorPointBar.h"

void kyMonitorPointBar::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPointBar::clone() const
{
    return new kyMonitorPointBar(*this);
}
