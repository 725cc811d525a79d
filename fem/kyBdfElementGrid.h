#pragma once
// GRID: A grid point: ID CP X1 X2 X3 CD PS SEID.

#include "kyBdfElementAbstract.h"

class kyBdfElementGrid : public kyBdfElementAbstract
{
public:
    kyBdfElementGrid()
        : kyBdfElementAbstract(QStringLiteral("GRID"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementGrid() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iifffisi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
