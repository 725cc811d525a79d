#pragma once
// CORD2C: Cylindrical system on three points: CID RID A1-A3 B1-B3 C1-C3.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord2C : public kyBdfElementAbstract
{
public:
    kyBdfElementCord2C()
        : kyBdfElementAbstract(QStringLiteral("CORD2C"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord2C() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iifffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
