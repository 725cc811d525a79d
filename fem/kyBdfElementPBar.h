#pragma once
// PBAR: Bar property: PID MID A I1 I2 J NSM, spare, C1-F2, K1 K2 I12.

#include "kyBdfElementAbstract.h"

class kyBdfElementPBar : public kyBdfElementAbstract
{
public:
    kyBdfElementPBar()
        : kyBdfElementAbstract(QStringLiteral("PBAR"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementPBar() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iifffffifffffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
