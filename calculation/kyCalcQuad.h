#pragma once
// One quadrangle of a calculation net: a grid of contact nodes on one part.
// The structure reader fills it; the net owns it.

#include <QVector>

class kyCalcNet;

class kyCalcQuad
{
public:
    kyCalcQuad() = default;

    int id = -1;          // quadrangle id of the structure file
    int partId = -1;      // part the quadrangle lies on
    int redCount = 0;     // grid width in nodes
    int blueCount = 0;    // grid height in nodes
    int firstLink = -1;   // id of the next quadrangle of the first link chain, -1 at the end
    int secondLink = -1;  // the same for the second chain
    QVector<int> nodes;   // complex-node indices, column c and row r at c + r * redCount
    kyCalcNet* net = nullptr; // owning net, borrowed
};
