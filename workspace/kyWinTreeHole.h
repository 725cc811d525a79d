#pragma once
// The hole tree of the workspace panel: holes by diameter group.

#include "kyWinTree.h"

class kyWinTreeHole : public kyWinTree
{
public:
    kyWinTreeHole() = default;
};
