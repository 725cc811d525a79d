#pragma once
// CTRIA6: Six-node triangle: EID PID G1-G6 THETA/MCID ZOFFS T1-T3 TFLAG.

#include "kyBdfElementAbstract.h"

class kyBdfElementTria6 : public kyBdfElementAbstract
{
public:
    kyBdfElementTria6()
        : kyBdfElementAbstract(QStringLiteral("CTRIA6"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 6);
    }
    ~kyBdfElementTria6() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiiiuffffi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
