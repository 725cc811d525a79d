#pragma once
// CHEXA: Hexahedron: EID PID G1-G20.

#include "kyBdfElementAbstract.h"

class kyBdfElementHexa : public kyBdfElementAbstract
{
public:
    kyBdfElementHexa()
        : kyBdfElementAbstract(QStringLiteral("CHEXA"))
    {
        buildFields("iiiiiiiiiiiiiiiiiiiiii", m_slots);
        setNodeRange(2, 20);
    }
    ~kyBdfElementHexa() override { destroyFields(); }

private:
    alignas(8) char m_slots[22 * kyBdfFieldSlotSize];
};
