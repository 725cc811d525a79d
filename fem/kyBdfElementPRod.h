#pragma once
// PROD: Rod property: PID MID A J C NSM.

#include "kyBdfElementAbstract.h"

class kyBdfElementPRod : public kyBdfElementAbstract
{
public:
    kyBdfElementPRod()
        : kyBdfElementAbstract(QStringLiteral("PROD"))
    {
        buildFields("iiffff");
    }
};
