#pragma once
// PFAST: Fastener property: PID D MCID MFLAG KT1-KT3 KR1-KR3 MASS GE.

#include "kyBdfElementAbstract.h"

class kyBdfElementPFast : public kyBdfElementAbstract
{
public:
    kyBdfElementPFast()
        : kyBdfElementAbstract(QStringLiteral("PFAST"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPFast() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "ifiiffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
