#pragma once
// MAT9: Anisotropic solid material: MID G11-G66 RHO A1-A6 TREF GE.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat9 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat9()
        : kyBdfElementAbstract(QStringLiteral("MAT9"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementMat9() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iffffffffffffffffffffffffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
