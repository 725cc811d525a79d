#pragma once
// CROD: Rod: EID PID G1 G2.

#include "kyBdfElementAbstract.h"

class kyBdfElementRod : public kyBdfElementAbstract
{
public:
    kyBdfElementRod()
        : kyBdfElementAbstract(QStringLiteral("CROD"))
    {
        buildFields("iiii", m_slots);
        setNodeRange(2, 2);
    }
    ~kyBdfElementRod() override { destroyFields(); }

private:
    alignas(8) char m_slots[4 * kyBdfFieldSlotSize];
};
