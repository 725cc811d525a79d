#pragma once
// A solid element (CTETRA, CPENTA, CHEXA).

#include "kyFemElement.h"

class kyFemElement3D : public kyFemElement
{
protected:
    kyFemElement3D(int type, unsigned cornerCount, unsigned extraCount)
        : kyFemElement(type, cornerCount, extraCount)
    {
    }
};
