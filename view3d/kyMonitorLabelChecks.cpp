/*
 * Builds a monitor label by asking the virtual checks about the point's type, so a subclass
 * changes the text by overriding a check and leaves the assembly alone.
 */
#include "kyMonitorLabelChecks.h"

#include "kyMonitorPointBase.h"
#include "kyMonitorPointSet.h"

#include "common/kyNumberText.h"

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
        text += QStringLiteral(" Pos=(") + kyShownNumber(double(point.position.x), 5, 'f', 2) + QLatin1Char(' ')
                + kyShownNumber(double(point.position.y), 5, 'f', 2) + QLatin1Char(' ')
                + kyShownNumber(double(point.position.z), 5, 'f', 2) + QLatin1Char(')');
    // Every point of the set is a kyMonitorPointBase; the root alone has no values.
    const auto* base = dynamic_cast<const kyMonitorPointBase*>(&point);
    if (!base)
        return text;
    // load can replace type without changing componentCount, so the smaller count keeps j inside
    // both the values and the descriptions; type 0 with 12 components runs j from 0 to 11 and by
    // default prints 6, 7 and 8.
    const int count = std::min(base->componentCount, monitorComponentCount(point.type));
    for (int j = 0; j < count; ++j)
        if (componentChecked(point.type, j))
            text += QStringLiteral("  ") + monitorComponentDescription(point.type, j) + QStringLiteral("=")
                    + kyShownNumber(double(base->values.value(j)));
    return text;
}
