#pragma once
// A black-fix fastener. Copying from one copies nothing.

#include "assembly/kyFixtureTerm.h"

class kyBlackFixTerm : public kyFixtureTerm
{
public:
    kyBlackFixTerm();

    QString typeName() const override;
    uint32_t stateColor(int state) const override;
};
