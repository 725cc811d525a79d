#pragma once
// Monitor point of a bar element: axial force and strain, and the normal stress and strain extremes (10 components).

#include "view3d/kyMonitorPointBase.h"

class kyMonitorPointBar : public kyMonitorPointBase
{
public:
    kyMonitorPointBar() : kyMonitorPointBase(4, 10) {}
    void componentIndices() override;
    kyMonitorPointAbstract* clone() const override;
};
