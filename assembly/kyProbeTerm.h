#pragma once
// A probe: reads a result at its node.

#include "assembly/kyThroughConnectionTerm.h"

class kyProbeTerm : public kyThroughConnectionTerm
{
public:
    kyProbeTerm();

    void copyFrom(const kyThroughConnectionTerm& other) override;
    QString typeName() const override;
    uint32_t stateColor(int state) const override;

    float result = 3.4e38f; // 3.4e38 while not computed
};
