#pragma once
// What a k-d tree needs of the records it holds: a position, the part the
// record lies on and the tree node that currently holds it. Record types
// derive from it; the tree works on these fields only.

#include "common/kyV3d.h"

class kyKdTree;

class kyKdTreeRecord
{
public:
    kyV3d position;
    // Part the record lies on; a negative value matches any part in look-ups.
    int partIndex = -1;
    // The k-d tree node that currently holds this record (written by the tree
    // only); null when none.
    kyKdTree* kdTreeNode = nullptr;
};
