#pragma once
// One calculation net: its quadrangles, its contact nodes and sub-areas (as
// indices into the scene's lists). The reading of the structure and gap files
// and the operations on the net are added with the contact calculation.

#include <QVector>

class kyCalcQuad;
class kyNetScene;

class kyCalcNet
{
public:
    kyCalcNet(int index, kyNetScene* scene);
    ~kyCalcNet();
    kyCalcNet(const kyCalcNet&) = delete;
    kyCalcNet& operator=(const kyCalcNet&) = delete;

    int index() const { return m_index; }
    kyNetScene* scene() const { return m_scene; }

    bool active = false;
    QVector<kyCalcQuad*> quads;     // owned; the position is the quadrangle index
    QVector<int> innerQuadIds;      // quadrangles whose four neighbour links resolve
    QVector<int> nodes;             // complex-node indices
    QVector<int> subAreas;          // sub-area indices
    QVector<QVector<int>> partVertexMaps; // per part: quadrangle index per mesh vertex
    QVector<float> nodeForces;      // forces in nodes, empty until computed
    QVector<float> holeMeanForces;  // per hole
    QVector<float> holeMaxForces;   // per hole

private:
    int m_index;
    kyNetScene* m_scene;
};
