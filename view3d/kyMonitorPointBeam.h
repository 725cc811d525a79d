#pragma once
// Monitor point of a beam element: the normal stress and strain extremes on its two ends (8 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPointBeam : public kyMonitorPointBase
{
public:
    kyMonitorPointBeam() : kyMonitorPointBase(5, 8) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
