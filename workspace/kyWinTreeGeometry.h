#pragma once
// The geometry tree of the workspace panel: parts, calculation nets and
// display switches.

#include "kyWinTree.h"

class kyWinTreeGeometry : public kyWinTree
{
public:
    kyWinTreeGeometry() = default;
};
