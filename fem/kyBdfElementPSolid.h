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
    static constexpr const char* kLayout = "iiiuuu";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
