#pragma once
// A rivet installed in a hole.

#include "assembly/kyFixtureTerm.h"

class kyRivetTerm : public kyFixtureTerm
{
public:
    kyRivetTerm();

    QString typeName() const override;
    uint32_t stateColor(int state) const override;
};
