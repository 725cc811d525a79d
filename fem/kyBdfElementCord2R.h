#pragma once
// CORD2R: Rectangular system on three points: CID RID A1-A3 B1-B3 C1-C3.

#include "kyBdfElementAbstract.h"

class kyBdfElementCord2R : public kyBdfElementAbstract
{
public:
    kyBdfElementCord2R()
        : kyBdfElementAbstract(QStringLiteral("CORD2R"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementCord2R() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iifffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
