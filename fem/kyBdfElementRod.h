#pragma once
// CROD: Rod: EID PID G1 G2.

#include "kyBdfElementAbstract.h"

class kyBdfElementRod : public kyBdfElementAbstract
{
public:
    kyBdfElementRod()
        : kyBdfElementAbstract(QStringLiteral("CROD"))
    {
        buildFields("iiii");
        setNodeRange(2, 2);
    }
};
