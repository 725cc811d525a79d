#pragma once
// A local frame: origin o and three unit axes n, u, w (twelve floats in this
// order). Built by makeFrame3d (kyGeometry.h).

#include "common/kyV3d.h"

class kyFrame3d
{
public:
    kyV3d o;
    kyV3d n;
    kyV3d u;
    kyV3d w;
};
