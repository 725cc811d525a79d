/*
 * Describes a two-node line element whose four integer fields sit in a buffer inside the object.
 */
#pragma once
// CROD: Rod: EID PID G1 G2.

#include "kyBdfElementAbstract.h"

class kyBdfElementRod : public kyBdfElementAbstract
{
public:
    kyBdfElementRod()
        : kyBdfElementAbstract(QStringLiteral("CROD"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 2);
    }
    ~kyBdfElementRod() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiii";
    // The size follows from kLayout, so both change together.
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
