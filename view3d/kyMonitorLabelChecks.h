#pragma once
// What the monitor labels of the view show: which points are labelled and,
// per point type, whether the name, the position and each result component
// go into the label. The workspace's monitor tree supplies these checks;
// without one the defaults are the tree's state right after it is built
// (every point, every name, the position of every type but node points, and
// of node points only the three reaction forces).

#include <QString>

class kyMonitorPointAbstract;

class kyMonitorLabelChecks
{
public:
    virtual ~kyMonitorLabelChecks() = default;

    virtual bool pointChecked(int index) const;
    virtual bool nameChecked(int type) const;
    virtual bool positionChecked(int type) const;
    virtual bool componentChecked(int type, int component) const;

    // The label text of a point: its name, " Pos=(x y z)" in model
    // coordinates and, per checked component, two blanks, the component's
    // description, "=" and its value; each part only when checked.
    QString labelText(const kyMonitorPointAbstract& point) const;
};
