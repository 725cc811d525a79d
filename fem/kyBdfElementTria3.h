#pragma once
// CTRIA3: Triangle: EID PID G1-G3 THETA/MCID ZOFFS, two spares, TFLAG T1-T3.

#include "kyBdfElementAbstract.h"

class kyBdfElementTria3 : public kyBdfElementAbstract
{
public:
    kyBdfElementTria3()
        : kyBdfElementAbstract(QStringLiteral("CTRIA3"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 3);
    }
    ~kyBdfElementTria3() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiufiiifff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
