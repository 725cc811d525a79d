#pragma once
// The searchable form of a coupling's finite-element model: node positions
// and bulk-data ids, the node list of every element, and box trees over the
// nodes and over the elements, so that a search near a point reads only the
// nodes and elements close to it.

#include "common/kyBoxTree.h"
#include "common/kyV3d.h"

#include <vector>

class kyBdfModel;

class kyCfemSearchIndex
{
public:
    explicit kyCfemSearchIndex(const kyBdfModel* model);

    const kyBdfModel* model = nullptr;     // the model the index was built from
    std::vector<kyV3d> nodes;              // in model order
    std::vector<int> bulkIds;              // per node: its id of the file, -1 or -2
    std::vector<int> elementStart;         // element e: nodes elementNodes[start[e] .. start[e + 1])
    std::vector<int> elementNodes;         // 0-based positions in nodes
    // Boxes of the elements' corners (six values each), unwidened.
    std::vector<float> elementBoxes;
    float longestEdge = 0.0f;
    float modelBox[6] = {0, 0, 0, 0, 0, 0};
    kyBoxTree nodeTree;
    // Element boxes widened by a small share of their size, so that a foot
    // point that the triangle test lets lie just outside a triangle still
    // lies inside its box here.
    kyBoxTree elementTree;

    // Per node of elementTree, where the foot of a point can lie in one of
    // its triangles and quadrangles (the projection test of the nearest-
    // element search): every such foot lies within radius of centre, and the
    // normals of the elements' planes (either sense) lie within the angle
    // whose tangent is tanAngle of axis. A negative radius: the node holds
    // no triangle or quadrangle; a negative tanAngle: no bound on the
    // normals (an element too small or too thin for its tolerances).
    struct Cone {
        double centre[3] = {0, 0, 0};
        double axis[3] = {0, 0, 1};
        double radius = -1.0;
        double tanAngle = -1.0;
    };
    std::vector<Cone> elementCones;
    // False when no triangle or quadrangle of the node can pass the
    // projection test for p: p = foot + s normal needs p's distance across
    // the axis within tanAngle times its distance along it, up to radius.
    bool mayProjectInto(int node, const float p[3]) const;

    Cone elementCone(int e) const;
    void buildCones();

    int elementCount() const { return int(elementStart.size()) - 1; }
    int elementSize(int e) const { return elementStart[size_t(e) + 1] - elementStart[size_t(e)]; }
    const kyV3d& corner(int e, int k) const { return nodes[size_t(elementNodes[size_t(elementStart[size_t(e)] + k)])]; }
    int cornerNode(int e, int k) const { return elementNodes[size_t(elementStart[size_t(e)] + k)]; }
};
