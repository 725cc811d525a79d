#pragma once
// The gravity data of one part in a calculation net: per node the force that
// the part's own weight puts on it, read from a gravity-matrix file.

#include "calculation/kyNodeGravity.h"

#include <QVector>

struct kyGravityMatrix
{
    int partNumber = -1;           // part index the file name gives
    bool is3D = false;             // the file name marks it three-dimensional
    QVector<kyNodeGravity> nodes;  // in file order
};
