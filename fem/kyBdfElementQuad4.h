#pragma once
// CQUAD4: Quadrilateral: EID PID G1-G4 THETA/MCID ZOFFS, spare, TFLAG T1-T4.

#include "kyBdfElementAbstract.h"

class kyBdfElementQuad4 : public kyBdfElementAbstract
{
public:
    kyBdfElementQuad4()
        : kyBdfElementAbstract(QStringLiteral("CQUAD4"))
    {
        buildFields("iiiiiiufiiffff");
        setNodeRange(2, 4);
    }
};
