#pragma once
// The probe tree of the workspace panel: the probes of the current stage.

#include "kyWinTree.h"

class kyWinTreeProbe : public kyWinTree
{
public:
    kyWinTreeProbe() = default;
};
