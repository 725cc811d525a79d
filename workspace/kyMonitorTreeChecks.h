#pragma once
// The monitor labels' checks read from the workspace panel's monitor tree:
// a point is labelled while its item under "Monitor points" is checked; a
// type's name and position while its "Name" and "Position" items are; a
// result value while its entry of the monitor-component table is.

#include "view3d/kyMonitorLabelChecks.h"

class kyWinWork;

class kyMonitorTreeChecks : public kyMonitorLabelChecks
{
public:
    explicit kyMonitorTreeChecks(const kyWinWork* panel) : m_panel(panel) {}

    bool pointChecked(int index) const override;
    bool nameChecked(int type) const override;
    bool positionChecked(int type) const override;
    bool componentChecked(int type, int component) const override;

private:
    const kyWinWork* m_panel;
};
