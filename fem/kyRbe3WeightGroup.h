#pragma once
// One weight group of an RBE3 element: a weight, its components and grids.

#include <QVector>

struct kyRbe3WeightGroup
{
    float weight = 1.0f;
    int components = -1;
    QVector<int> nodes;
};
