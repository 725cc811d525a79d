#pragma once
// Monitor point of a node: translations, rotations, reactions and moments (12 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPointNode : public kyMonitorPointBase
{
public:
    kyMonitorPointNode() : kyMonitorPointBase(0, 12) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
