#pragma once
// PROD: Rod property: PID MID A J C NSM.

#include "kyBdfElementAbstract.h"

class kyBdfElementPRod : public kyBdfElementAbstract
{
public:
    kyBdfElementPRod()
        : kyBdfElementAbstract(QStringLiteral("PROD"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPRod() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
