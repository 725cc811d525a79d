#pragma once
// PSOLID: Solid property: PID MID CORDM IN STRESS ISOP.

#include "kyBdfElementAbstract.h"

class kyBdfElementPSolid : public kyBdfElementAbstract
{
public:
    kyBdfElementPSolid()
        : kyBdfElementAbstract(QStringLiteral("PSOLID"))
    {
        buildFields("iiiuuu", m_slots);
    }
    ~kyBdfElementPSolid() override { destroyFields(); }

private:
    alignas(8) char m_slots[6 * kyBdfFieldSlotSize];
};
