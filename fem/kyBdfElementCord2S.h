#pragma once
// CORD2S: Spherical system on three points: CID RID A1-A3 B1-B3 C1-C3.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord2S : public kyBdfElementAbstract
{
public:
    kyBdfElementCord2S()
        : kyBdfElementAbstract(QStringLiteral("CORD2S"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord2S() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iifffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
