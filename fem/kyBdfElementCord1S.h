#pragma once
// CORD1S: Spherical system on three grids: CIDA G1A G2A G3A CIDB G1B G2B G3B.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord1S : public kyBdfElementAbstract
{
public:
    kyBdfElementCord1S()
        : kyBdfElementAbstract(QStringLiteral("CORD1S"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord1S() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
