#pragma once
// Monitor point of a shell element: stresses and strains on its two faces (28 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPoint2D : public kyMonitorPointBase
{
public:
    kyMonitorPoint2D() : kyMonitorPointBase(2, 28) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
