#pragma once
// CPENTA: Pentahedron: EID PID G1-G15.

#include "kyBdfElementAbstract.h"

class kyBdfElementPenta : public kyBdfElementAbstract
{
public:
    kyBdfElementPenta()
        : kyBdfElementAbstract(QStringLiteral("CPENTA"))
    {
        buildFields("iiiiiiiiiiiiiiiii");
        setNodeRange(2, 15);
    }
};
