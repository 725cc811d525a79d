/*
 * Holds the nets in a list that keeps their order of addition, and a separate array of list
 * positions for display and solving, so reordering leaves the indexes used by netByIndex
 * unchanged.
 */
#include "kyCalcNetSet.h"

#include "kyCalcNet.h"

kyCalcNetSet::kyCalcNetSet(kyContactModel* model)
    : m_model(model)
{
}

kyCalcNetSet::~kyCalcNetSet()
{
    // The default net may also stand in the list; delete each net once.
    for (kyCalcNet* net : m_nets)
        if (net != m_defaultNet)
            delete net;
    delete m_defaultNet;
}

void kyCalcNetSet::setDefaultNet(kyCalcNet* net)
{
    if (net == m_defaultNet)
        return;
    // A previous default that also stands in the list stays alive there, and the destructor frees
    // it.
    if (!m_nets.contains(m_defaultNet))
        delete m_defaultNet;
    m_defaultNet = net;
}

void kyCalcNetSet::addNet(kyCalcNet* net)
{
    m_nets.append(net);
    m_order.append(m_nets.size() - 1);
}

void kyCalcNetSet::resetOrder()
{
    m_order.resize(m_nets.size());
    for (int i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
}

bool kyCalcNetSet::setOrderAt(int position, int net)
{
    if (position < 0 || position >= m_order.size() || net < 0 || net >= m_nets.size())
        return false;
    // Overwrites one entry without swapping: order 0,1,2 after setOrderAt(0, 2) is 2,1,2, so a
    // permutation needs the other positions set too.
    m_order[position] = net;
    return true;
}

kyCalcNet* kyCalcNetSet::netAt(int i) const
{
    if (i < 0 || i >= m_order.size())
        return nullptr;
    const int position = m_order.at(i);
    if (position < 0 || position >= m_nets.size())
        return nullptr;
    return m_nets.at(position);
}

kyCalcNet* kyCalcNetSet::netByIndex(int k) const
{
    if (k == 0)
        return m_defaultNet;
    if (k < 1 || k > m_nets.size())
        return nullptr;
    // Ignores the order: k = 1 is the net added first, wherever it is shown.
    return m_nets.at(k - 1);
}

kyCalcNet* kyCalcNetSet::currentNet() const
{
    for (int i = 0; i < m_order.size(); ++i) {
        kyCalcNet* net = netAt(i);
        if (net && net->active)
            return net;
    }
    // Null when no default net was set.
    return m_defaultNet;
}
