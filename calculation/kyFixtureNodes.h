#pragma once
// The contact nodes that received the load of one fixture attachment, with
// the share of each. An empty group means that the attempt found nothing.

#include <QVector>

class kyFixtureNodes
{
public:
    bool isEmpty() const { return nodes.isEmpty(); }

    int tag = -1;
    QVector<int> nodes;      // contact-node indices, in the order they were loaded
    QVector<double> weights; // one share per node
};
