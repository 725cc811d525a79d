#pragma once
// The best-fit tree of the workspace panel (kept up to date, never shown).

#include "kyWinTree.h"

class kyWinTreeBestFit : public kyWinTree
{
public:
    kyWinTreeBestFit() = default;
};
