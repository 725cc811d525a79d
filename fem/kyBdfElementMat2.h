#pragma once
// MAT2: Anisotropic shell material: MID G11-G33 RHO A1-A3 TREF GE ST SC SS MCSID.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat2 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat2()
        : kyBdfElementAbstract(QStringLiteral("MAT2"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementMat2() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "ifffffffffffffffi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
