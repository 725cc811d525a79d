#pragma once
// PSOLID: Solid property: PID MID CORDM IN STRESS ISOP.

#include "kyBdfElementAbstract.h"

class kyBdfElementPSolid : public kyBdfElementAbstract
{
public:
    kyBdfElementPSolid()
        : kyBdfElementAbstract(QStringLiteral("PSOLID"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPSolid() override { destroyFields(); }

private:
    // IN, STRESS and ISOP take numbers and keywords; other words (integration
    // and stress codes such as TWO, GAUSS, REDUCED) are kept as text.
    static constexpr const char* kLayout = "iiiwww";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
