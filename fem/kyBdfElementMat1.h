#pragma once
// MAT1: Isotropic material: MID E G NU RHO A TREF GE ST SC SS MCSID.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat1 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat1()
        : kyBdfElementAbstract(QStringLiteral("MAT1"))
    {
        buildFields("iffffffffffi", m_slots);
    }
    ~kyBdfElementMat1() override { destroyFields(); }

private:
    alignas(8) char m_slots[12 * kyBdfFieldSlotSize];
};
