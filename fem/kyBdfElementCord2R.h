#pragma once
// CORD2R: Rectangular system on three points: CID RID A1-A3 B1-B3 C1-C3.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord2R : public kyBdfElementAbstract
{
public:
    kyBdfElementCord2R()
        : kyBdfElementAbstract(QStringLiteral("CORD2R"))
    {
        buildFields("iifffffffff", m_slots);
    }
    ~kyBdfElementCord2R() override { destroyFields(); }

private:
    alignas(8) char m_slots[11 * kyBdfFieldSlotSize];
};
