#pragma once
// The property group of a PSHELL card (kind code 2).

#include "kyFemGroup.h"

class kyFemGroupShell : public kyFemGroup
{
public:
    kyFemGroupShell();

    bool initFromBdf(const kyBdfElementAbstract& card) override;
    void writeCard(QByteArray& out) const override;
};
