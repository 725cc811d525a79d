#pragma once
// CQUAD8: Eight-node quadrilateral: EID PID G1-G8 T1-T4 THETA/MCID ZOFFS TFLAG.

#include "kyBdfElementAbstract.h"

class kyBdfElementQuad8 : public kyBdfElementAbstract
{
public:
    kyBdfElementQuad8()
        : kyBdfElementAbstract(QStringLiteral("CQUAD8"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 8);
    }
    ~kyBdfElementQuad8() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiiiiiffffufi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
