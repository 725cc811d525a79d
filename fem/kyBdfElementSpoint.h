#pragma once
// SPOINT: Scalar points: ID1, ID2 or the keyword THRU, ID3-ID8 (in the range form field 2 is the last id).

#include "kyBdfElementAbstract.h"

class kyBdfElementSpoint : public kyBdfElementAbstract
{
public:
    kyBdfElementSpoint()
        : kyBdfElementAbstract(QStringLiteral("SPOINT"))
    {
        buildFields("iuiiiiii", m_slots);
    }
    ~kyBdfElementSpoint() override { destroyFields(); }

private:
    alignas(8) char m_slots[8 * kyBdfFieldSlotSize];
};
