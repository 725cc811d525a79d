#pragma once
// The gravity values of one node of a gravity-matrix file.

#include <QVector>

struct kyNodeGravity
{
    int valueCount = 0;     // as stored in the file
    int nodeId = -1;        // as stored: one greater than the contact node's id
    QVector<float> values;  // one per degree of freedom
};
