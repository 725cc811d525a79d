#include "kyMonitorLabelChecks.h"

#include "kyMonitorPointBase.h"
#include "kyMonitorPointSet.h"

#include <algorithm>

bool kyMonitorLabelChecks::pointChecked(int) const
{
    return true;
}

bool kyMonitorLabelChecks::nameChecked(int) const
{
    return true;
}

bool kyMonitorLabelChecks::positionChecked(int type) const
{
    return type != 0;
}

bool kyMonitorLabelChecks::componentChecked(int type, int component) const
{
    return type == 0 && component >= 6 && component <= 8;
}

QString kyMonitorLabelChecks::labelText(const kyMonitorPointAbstract& point) const
{
    QString text;
    if (nameChecked(point.type))
        text += point.name;
    if (positionChecked(point.type))
        text += QString::asprintf(" Pos=(%5.2f %5.2f %5.2f)", double(point.position.x), double(point.position.y),
                                  double(point.position.z));
    // Every point of the set is a kyMonitorPointBase; the root alone has no values.
    const auto* base = dynamic_cast<const kyMonitorPointBase*>(&point);
    if (!base)
        return text;
    const int count = std::min(base->componentCount, monitorComponentCount(point.type));
    for (int j = 0; j < count; ++j)
        if (componentChecked(point.type, j))
            text += QStringLiteral("  ") + monitorComponentDescription(point.type, j) + QStringLiteral("=")
                    + QString::number(double(base->values.value(j)), 'g', 6);
    return text;
}
