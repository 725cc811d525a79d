/*
 * Holds the grid look-ups of a quadrangle: nodes are appended row by row, corners are found from
 * the grid size, and normals are blended from those corners.
 */
#include "kyCalcQuad.h"

#include "kyContactModel.h"

void kyCalcQuad::appendNode(int index)
{
    for (int i = nodes.size() - 1; i >= 0; --i)
        if (nodes.at(i) == index)
            return;
    nodes.append(index);
}

// With 5 x 4 nodes the corners 0 to 3 are entries 0, 4, 19 and 15. Another corner number, or a
// grid not filled that far, gives -1.
int kyCalcQuad::cornerNode(int corner) const
{
    const int r = redCount;
    const int b = blueCount;
    int j = -1;
    switch (corner) {
    case 0: j = 0; break;
    case 1: j = r - 1; break;
    case 2: j = r * b - 1; break;
    case 3: j = r * (b - 1); break;
    default: break;
    }
    if (j < 0 || j >= nodes.size())
        return -1;
    return nodes.at(j);
}

kyV3d kyCalcQuad::normalAt(float u, float v, const kyContactModel* model) const
{
    if (!model)
        return kyV3d();
    kyV3d c[4];
    for (int k = 0; k < 4; ++k) {
        const int node = cornerNode(k);
        if (node < 0 || node >= model->complexNodes.size())
            return kyV3d();
        c[k] = model->complexNodes.at(node).normal;
    }
    // The weights sum to 1: (0, 0) gives corner 0, (1, 1) corner 2, and the middle a quarter of
    // each.
    kyV3d n = c[0] * ((1 - u) * (1 - v)) + c[1] * (u * (1 - v)) + c[2] * (u * v)
              + c[3] * ((1 - u) * v);
    if (n.squaredLength() > 0.0f)
        n.normalize();
    return n;
}
