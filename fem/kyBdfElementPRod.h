#pragma once
// PROD: Rod property: PID MID A J C NSM.

#include "kyBdfElementAbstract.h"

class kyBdfElementPRod : public kyBdfElementAbstract
{
public:
    kyBdfElementPRod()
        : kyBdfElementAbstract(QStringLiteral("PROD"))
    {
        buildFields("iiffff", m_slots);
    }
    ~kyBdfElementPRod() override { destroyFields(); }

private:
    alignas(8) char m_slots[6 * kyBdfFieldSlotSize];
};
