/*
 * Describes a 17-field integer card: two ids, then fifteen grids.
 */
#pragma once
// CPENTA: Pentahedron: EID PID G1-G15.

#include "kyBdfElementAbstract.h"

class kyBdfElementPenta : public kyBdfElementAbstract
{
public:
    kyBdfElementPenta()
        : kyBdfElementAbstract(QStringLiteral("CPENTA"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 15);
    }
    // Destroys the fields while m_slots, the buffer they were built in, still exists.
    ~kyBdfElementPenta() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiiiiiiiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
