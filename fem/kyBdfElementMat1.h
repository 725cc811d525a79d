#pragma once
// MAT1: Isotropic material: MID E G NU RHO A TREF GE ST SC SS MCSID.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat1 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat1()
        : kyBdfElementAbstract(QStringLiteral("MAT1"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementMat1() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iffffffffffi";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
