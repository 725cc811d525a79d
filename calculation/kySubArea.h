#pragma once
// One through-thickness contact location: the contact node of every part layer
// in stack order, the part of each layer, and one gap record per pair of
// adjacent layers. Held by value in the scene's sub-area list and referred to
// everywhere by its index there.

#include "calculation/kyLayerGap.h"

#include <QVector>

class kyCalcNet;

class kySubArea
{
public:
    kySubArea() = default;

    // Contact-node index of layer i; -1 when i is outside the layer list.
    int nodeAt(int i) const;
    void appendNode(int nodeIndex) { nodes.append(nodeIndex); }
    void appendPartId(int part) { parts.append(part); }
    // A copy of the part list.
    QVector<int> partIds() const { return parts; }
    int layerCount() const { return nodes.size(); }

    int index = -1;          // position in the scene's sub-area list
    int id = -1;             // "SubAreaId" of the net's files (the part-set number)
    QVector<int> nodes;      // contact-node index per layer, -1 for a layer without node
    QVector<int> parts;      // part index per layer
    QVector<kyLayerGap> gaps; // one record per pair of adjacent layers
    kyCalcNet* net = nullptr; // owning net, borrowed
};
