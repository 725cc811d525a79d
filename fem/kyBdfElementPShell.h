#pragma once
// PSHELL: Shell property: PID MID1 T MID2 12I/T^3 MID3 TS/T NSM Z1 Z2 MID4.

#include "kyBdfElementAbstract.h"

class kyBdfElementPShell : public kyBdfElementAbstract
{
public:
    kyBdfElementPShell()
        : kyBdfElementAbstract(QStringLiteral("PSHELL"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPShell() override { destroyFields(); }
    // The four material ids MID1, MID2, MID3, MID4, each when defined.
    void renumberPropertyId(const int* map, int count) override
    {
        renumberField(fields.at(1), map, count, true);
        renumberField(fields.at(3), map, count, true);
        renumberField(fields.at(5), map, count, true);
        renumberField(fields.at(10), map, count, true);
    }

private:
    static constexpr const char* kLayout = "iifififfffi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
