#pragma once
// CORD1R: Rectangular system on three grids: CIDA G1A G2A G3A CIDB G1B G2B G3B.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord1R : public kyBdfElementAbstract
{
public:
    kyBdfElementCord1R()
        : kyBdfElementAbstract(QStringLiteral("CORD1R"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord1R() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
