/*
 * Node point: takes its value reset from the base and clones by copying.
 */
#include "kyMonitorPointNode.h"

void kyMonitorPointNode::componentIndices()
{
    setIndexValues();
}

kyMonitorPointAbstract* kyMonitorPointNode::clone() const
{
    return new kyMonitorPointNode(*this);
}
