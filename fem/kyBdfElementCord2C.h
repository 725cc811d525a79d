#pragma once
// CORD2C: Cylindrical system on three points: CID RID A1-A3 B1-B3 C1-C3.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord2C : public kyBdfElementAbstract
{
public:
    kyBdfElementCord2C()
        : kyBdfElementAbstract(QStringLiteral("CORD2C"))
    {
        buildFields("iifffffffff", m_slots);
    }
    ~kyBdfElementCord2C() override { destroyFields(); }

private:
    alignas(8) char m_slots[11 * kyBdfFieldSlotSize];
};
