#pragma once
// One contact node: a point of a part's contact surface that takes part in the
// contact problem. The contact model holds the nodes by value in one vector;
// everything else refers to a node by its index there. All floats are single
// precision.

#include "common/kyKdTreeRecord.h"
#include "common/kyV3d.h"

#include <QString>
#include <QVector>

class kyCalcQuad;

class kyComplexNode : public kyKdTreeRecord
{
public:
    kyComplexNode() = default;
    kyComplexNode(const kyComplexNode&) = default;
    kyComplexNode& operator=(const kyComplexNode&) = default;
    ~kyComplexNode() = default;

    // A copy of the list of quadrangles that hold the node.
    QVector<kyCalcQuad*> quadrangles() const { return quadList; }

    QString name;
    // Bulk-data grid id from the structure file.
    int nodeId = -1;
    // position, partIndex and kdTreeNode come from kyKdTreeRecord.
    // Unit contact normal of the node's surface.
    kyV3d normal;
    // First tangential direction; the second one is normal x tangent.
    kyV3d tangent;
    // Number of the through-thickness location ("SubAreaId" of the gap files).
    int subAreaId = -1;
    // The integer after the sub-area id in the node's structure-file row.
    int fileNumber2 = -1;
    // Indices into the model's sub-area vector of every sub-area holding the node.
    QVector<int> subAreas;
    // Results of the last solve.
    kyV3d displacement;
    float pressure = 0.0f;
    // External force of the installed fixtures, accumulated by their attachment.
    kyV3d appliedForce;
    kyV3d force;
    // Three unknowns (normal, tangent, normal x tangent) instead of one.
    bool is3D = false;
    // Contact area of the node in each calculation net, by net index.
    QVector<double> netValues;
    // In a net's search copies: the node's index in the model's node vector.
    int netPosition = -1;
    // Quadrangles of the nets' structure files holding the node, in reading
    // order; borrowed from the nets.
    QVector<kyCalcQuad*> quadList;
};
