#pragma once
// MAT8: Orthotropic shell material: MID E1 E2 NU12 G12 G1Z G2Z RHO A1 A2 TREF XT XC YT YC S GE F12 STRN.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat8 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat8()
        : kyBdfElementAbstract(QStringLiteral("MAT8"))
    {
        buildFields(kLayout, m_slots);
    }
    ~kyBdfElementMat8() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iffffffffffffffffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
