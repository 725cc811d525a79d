#pragma once
// The monitor tree of the workspace panel: monitor points and the checks
// of what their labels and the monitor report show.

#include "kyWinTree.h"

class kyWinTreeMonitor : public kyWinTree
{
public:
    kyWinTreeMonitor() = default;
};
