#pragma once
// One measured point of the three-point gap reset: a point of the pivot part
// that is to come to lie on the surface of the slot part facing it.

#include "common/kyV3d.h"

struct kyResetPoint
{
    int node = -1;       // the pivot part's contact node nearest to the position
    int pivotPart = -1;
    int slotPart = -1;
    kyV3d position;
    kyV3d normal;        // from the file, else the node's normal
};
