#pragma once
// One fixture added to a stage, with the two values the fastener-order
// calculation stores for it. In the three-dimensional solve they are the
// recorded tangential slip of the hole's layers: force along T1 (the
// tangent of the hole's first-layer node), moment along T2 (normal x
// tangent). Kept in memory only; the stages file does not hold them.

struct kyFastenerHistoryRecord
{
    int holeIndex = -1;
    double force = 0.0;  // value T1
    double moment = 0.0; // value T2
};
