#pragma once
// SPOINT: Scalar points: ID1, ID2 or the keyword THRU, ID3-ID8 (in the range form field 2 is the last id).

#include "kyBdfElementAbstract.h"

class kyBdfElementSpoint : public kyBdfElementAbstract
{
public:
    kyBdfElementSpoint()
        : kyBdfElementAbstract(QStringLiteral("SPOINT"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementSpoint() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iuiiiiii";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
