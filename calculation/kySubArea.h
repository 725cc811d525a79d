#pragma once
// One through-thickness contact location: the contact node of every part layer
// in stack order, the part of each layer, and one gap record per pair of
// adjacent layers. Held by value in the contact model's sub-area list and
// referred to everywhere by its index there.

#include "calculation/kyLayerGap.h"
#include "common/kyV3d.h"

#include <QVector>

class kyCalcNet;
class kyComplexNode;

class kySubArea
{
public:
    // "No value" of the field operations (the float bit pattern 0xff7fc99e).
    static constexpr float noValue = -3.4e38f;

    kySubArea() = default;

    // Contact-node index of layer i; -1 when i is outside the layer list.
    int nodeAt(int i) const;
    void appendNode(int nodeIndex) { nodes.append(nodeIndex); }
    void appendPartId(int part) { parts.append(part); }
    // A copy of the part list.
    QVector<int> partIds() const { return parts; }
    int layerCount() const { return nodes.size(); }

    // Sets the gap (or the initial gap) of every record joining the two nodes,
    // in either order.
    void setPairGap(int nodeA, int nodeB, float value, bool initial);
    // Gap of record i; nothing when i is not a record.
    void setLayerGap(int i, float value);
    // Largest current gap; noValue without records.
    float maxGap() const;
    // The first record joining the last layers of the two parts; -1 when none.
    int layerIndexBetween(int partA, int partB) const;
    // Puts record i at the layer whose node is its first node.
    void sortLayerGaps();

    // Result field 0..11 at the node of the first layer of part, relative to
    // the reference parts; noValue when the sub-area has none. The node
    // records come from the owning net's model, or from the given vector.
    float fieldValue(int part, const QVector<int>& referenceParts, int field) const;
    float fieldValue(int part, const QVector<int>& referenceParts, int field,
                     const QVector<kyComplexNode>& nodeList) const;
    float maxFieldValue(int field) const;
    float maxFieldValue(int field, const QVector<kyComplexNode>& nodeList) const;
    float minFieldValue(int field) const;
    float minFieldValue(int field, const QVector<kyComplexNode>& nodeList) const;
    float relTangDispExtreme(bool largest, const QVector<kyComplexNode>& nodeList) const;
    kyV3d relTangDispVector(int part, const QVector<int>& referenceParts,
                            const QVector<kyComplexNode>& nodeList) const;

    int index = -1;          // position in the model's sub-area list
    int id = -1;             // "SubAreaId" of the net's files (the part-set number)
    QVector<int> nodes;      // contact-node index per layer, -1 for a layer without node
    QVector<int> parts;      // part index per layer
    QVector<kyLayerGap> gaps; // one record per pair of adjacent layers
    kyCalcNet* net = nullptr; // owning net, borrowed

private:
    const QVector<kyComplexNode>* modelNodes() const;
};
