/*
 * Beam-element point: value reset is left to the base, cloning to copy construction.
 */
#include "kyMonitorPointBeam.h"

void kyMonitorPointBeam::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPointBeam::clone() const
{
    return new kyMonitorPointBeam(*this);
}
