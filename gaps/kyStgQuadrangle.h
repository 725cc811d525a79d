#pragma once
// One quadrangle of stencil points (a value record).

#include <QVector>

struct kyStgQuadrangle
{
    int corners[4] = {0, 0, 0, 0}; // 1-based point numbers, in order around
    QVector<int> knownCorners;     // 1-based numbers of corners with values
    int number = 0;                // 0-based ordinal in its stencil
};
