/*
 * Describes a solid element card with its fields built in a buffer inside the object.
 */
#pragma once
// CTETRA: Tetrahedron: EID PID G1-G10.

#include "kyBdfElementAbstract.h"

class kyBdfElementTetra : public kyBdfElementAbstract
{
public:
    kyBdfElementTetra()
        : kyBdfElementAbstract(QStringLiteral("CTETRA"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 10);
    }
    ~kyBdfElementTetra() override { destroyFields(); }

private:
    // One letter per field: two ids and ten grids make twelve.
    static constexpr const char* kLayout = "iiiiiiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
