#pragma once
// CORD1C: Cylindrical system on three grids: CIDA G1A G2A G3A CIDB G1B G2B G3B.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord1C : public kyBdfElementAbstract
{
public:
    kyBdfElementCord1C()
        : kyBdfElementAbstract(QStringLiteral("CORD1C"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord1C() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
