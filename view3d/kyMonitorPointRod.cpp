/*
 * Rod-element point: resets through the base, clones with the copy constructor.
 */
#include "kyMonitorPointRod.h"

void kyMonitorPointRod::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPointRod::clone() const
{
    return new kyMonitorPointRod(*this);
}
