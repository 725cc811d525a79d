/*
 * Describes a solid element card as 22 integer fields held in the object's own buffer.
 */
#pragma once
// CHEXA: Hexahedron: EID PID G1-G20.

#include "kyBdfElementAbstract.h"

class kyBdfElementHexa : public kyBdfElementAbstract
{
public:
    kyBdfElementHexa()
        : kyBdfElementAbstract(QStringLiteral("CHEXA"))
    {
        buildFields(kLayout, m_slots);
        // Start and count, not start and end: fields 2 to 21.
        setNodeRange(2, 20);
    }
    ~kyBdfElementHexa() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiiiiiiiiiiiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
