/*
 * Solid-element point: resets values through the base and clones by copying.
 */
#include "kyMonitorPoint3D.h"

void kyMonitorPoint3D::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPoint3D::clone() const
{
    return new kyMonitorPoint3D(*this);
}
