#pragma once
// MAT2: Anisotropic shell material: MID G11-G33 RHO A1-A3 TREF GE ST SC SS MCSID.

#include "kyBdfElementAbstract.h"

class kyBdfElementMat2 : public kyBdfElementAbstract
{
public:
    kyBdfElementMat2()
        : kyBdfElementAbstract(QStringLiteral("MAT2"))
    {
        buildFields("ifffffffffffffffi");
    }
};
