#include "kyCalcNet.h"

#include "kyCalcQuad.h"

kyCalcNet::kyCalcNet(int index, kyNetScene* scene)
    : m_index(index), m_scene(scene)
{
}

kyCalcNet::~kyCalcNet()
{
    qDeleteAll(quads);
}
