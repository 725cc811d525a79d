#pragma once
// GRID: A grid point: ID CP X1 X2 X3 CD PS SEID.

#include "kyBdfElementAbstract.h"

class kyBdfElementGrid : public kyBdfElementAbstract
{
public:
    kyBdfElementGrid()
        : kyBdfElementAbstract(QStringLiteral("GRID"))
    {
        buildFields("iifffisi", m_slots);
    }
    ~kyBdfElementGrid() override { destroyFields(); }

private:
    alignas(8) char m_slots[8 * kyBdfFieldSlotSize];
};
