#pragma once
// The clamp tree of the workspace panel: the clamps of the current stage.

#include "kyWinTree.h"

class kyWinTreeClump : public kyWinTree
{
public:
    kyWinTreeClump() = default;
};
