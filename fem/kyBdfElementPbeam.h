#pragma once
// PBEAM: Beam property with end A and one further station, end B (48 fields).

#include "kyBdfElementAbstract.h"

class kyBdfElementPbeam : public kyBdfElementAbstract
{
public:
    kyBdfElementPbeam()
        : kyBdfElementAbstract(QStringLiteral("PBEAM"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPbeam() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiffffffffffffffufffffffffffffffffffffffffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
