#pragma once
// Monitor point of a rod element: axial and torsional stress and strain (4 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPointRod : public kyMonitorPointBase
{
public:
    kyMonitorPointRod() : kyMonitorPointBase(3, 4) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
