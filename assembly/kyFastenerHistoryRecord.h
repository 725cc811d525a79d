#pragma once
// One fixture added to a stage, with the force and moment the fastener-order
// calculation stores for it.

struct kyFastenerHistoryRecord
{
    int holeIndex = -1;
    double force = 0.0;
    double moment = 0.0;
};
