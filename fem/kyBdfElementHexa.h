#pragma once
// CHEXA: Hexahedron: EID PID G1-G20.

#include "kyBdfElementAbstract.h"

class kyBdfElementHexa : public kyBdfElementAbstract
{
public:
    kyBdfElementHexa()
        : kyBdfElementAbstract(QStringLiteral("CHEXA"))
    {
        buildFields("iiiiiiiiiiiiiiiiiiiiii");
        setNodeRange(2, 20);
    }
};
