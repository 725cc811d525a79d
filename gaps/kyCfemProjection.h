#pragma once
// One point of the external-solver coupling expressed by model nodes: a
// quantity at the point is the sum of weights[i] times the quantity at node
// nodeIds[i] (bulk-data ids; -1 for a node outside the model's id table, -2
// when the model has no id table).

#include <QVector>

struct kyCfemProjection
{
    int pointIndex = -1;
    QVector<int> nodeIds;
    QVector<double> weights;
};
