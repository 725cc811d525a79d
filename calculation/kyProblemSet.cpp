#include "kyProblemSet.h"

kyProblemSet::kyProblemSet(kyNetScene* scene)
    : m_scene(scene)
{
}

kyProblemSet::~kyProblemSet() = default;
