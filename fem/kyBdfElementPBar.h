#pragma once
// PBAR: Bar property: PID MID A I1 I2 J NSM, spare, C1-F2, K1 K2 I12.

#include "kyBdfElementAbstract.h"

class kyBdfElementPBar : public kyBdfElementAbstract
{
public:
    kyBdfElementPBar()
        : kyBdfElementAbstract(QStringLiteral("PBAR"))
    {
        buildFields("iifffffifffffffffff");
    }
};
