#pragma once
// PSOLID: Solid property: PID MID CORDM IN STRESS ISOP.

#include "kyBdfElementAbstract.h"

class kyBdfElementPSolid : public kyBdfElementAbstract
{
public:
    kyBdfElementPSolid()
        : kyBdfElementAbstract(QStringLiteral("PSOLID"))
    {
        buildFields("iiiuuu");
    }
};
