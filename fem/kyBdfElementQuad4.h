#pragma once
// CQUAD4: Quadrilateral: EID PID G1-G4 THETA/MCID ZOFFS, spare, TFLAG T1-T4.

#include "kyBdfElementAbstract.h"

class kyBdfElementQuad4 : public kyBdfElementAbstract
{
public:
    kyBdfElementQuad4()
        : kyBdfElementAbstract(QStringLiteral("CQUAD4"))
    {
        buildFields(kLayout, m_slots);
        setNodeRange(2, 4);
    }
    ~kyBdfElementQuad4() override { destroyFields(); }

private:
    static constexpr const char* kLayout = "iiiiiiufiiffff";
    alignas(8) char m_slots[kyBdfSlotBytes(kLayout)];
};
