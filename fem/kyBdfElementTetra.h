#pragma once
// CTETRA: Tetrahedron: EID PID G1-G10.

#include "kyBdfElementAbstract.h"

class kyBdfElementTetra : public kyBdfElementAbstract
{
public:
    kyBdfElementTetra()
        : kyBdfElementAbstract(QStringLiteral("CTETRA"))
    {
        buildFields("iiiiiiiiiiii");
        setNodeRange(2, 10);
    }
};
