#pragma once
// One quadrangle of a calculation net: a grid of contact nodes on one part.
// The structure reader fills it; the net owns it.

#include "common/kyV3d.h"

#include <QVector>

class kyCalcNet;
class kyContactModel;

class kyCalcQuad
{
public:
    kyCalcQuad() = default;

    // Appends a contact-node index unless the grid already holds it.
    void appendNode(int index);
    // Grid entries of the four corners, in order around the quadrangle.
    int cornerNode(int corner) const;
    // Bilinear blend of the corner normals at (u, v) in 0..1, unit length
    // when not zero. A quadrangle without corners gives (0, 0, 0).
    kyV3d normalAt(float u, float v, const kyContactModel* model) const;

    int id = -1;          // quadrangle id of the structure file
    int partId = -1;      // part the quadrangle lies on
    int redCount = 0;     // grid width in nodes
    int blueCount = 0;    // grid height in nodes
    // Links 0..3: neighbouring quadrangles of the same layer; 4 and 5: the
    // quadrangles next to this one through the thickness. Negative: none.
    int links[6] = {-1, -1, -1, -1, -1, -1};
    QVector<int> nodes;   // complex-node indices, column c and row r at c + r * redCount
    kyCalcNet* net = nullptr; // owning net, borrowed
};
