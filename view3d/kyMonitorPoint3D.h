#pragma once
// Monitor point of a solid element: stresses and strains with their principal values and axes (40 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPoint3D : public kyMonitorPointBase
{
public:
    kyMonitorPoint3D() : kyMonitorPointBase(1, 40) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
