/*
 * Shell-element point: index values come from the base, clones from copy construction.
 */
#include "kyMonitorPoint2D.h"

void kyMonitorPoint2D::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPoint2D::clone() const
{
    return new kyMonitorPoint2D(*this);
}
