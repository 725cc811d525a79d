#pragma once
// CORD1S: Spherical system on three grids: CIDA G1A G2A G3A CIDB G1B G2B G3B.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord1S : public kyBdfElementAbstract
{
public:
    kyBdfElementCord1S()
        : kyBdfElementAbstract(QStringLiteral("CORD1S"))
    {
        buildFields("iiiiiiii", m_slots);
    }
    ~kyBdfElementCord1S() override { destroyFields(); }

private:
    alignas(8) char m_slots[8 * kyBdfFieldSlotSize];
};
