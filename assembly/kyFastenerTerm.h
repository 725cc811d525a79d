#pragma once
// A fastener installed in a hole; its display colour follows its own colour.

#include "assembly/kyFixtureTerm.h"

class kyFastenerTerm : public kyFixtureTerm
{
public:
    kyFastenerTerm();

    QString typeName() const override;
    uint32_t stateColor(int state) const override;
};
