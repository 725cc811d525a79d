/*
 * Answers each label question from the current check state of a tree item, caching nothing, so a
 * changed check counts at the next call. A missing item or an index out of range reads as
 * unchecked. The panel must outlive this object.
 */
#include "kyMonitorTreeChecks.h"

#include "kyMonitorComponentTable.h"
#include "kyWinWork.h"

#include <QTreeWidgetItem>

namespace {

bool checked(const QTreeWidgetItem* item)
{
    return item && item->checkState(0) == Qt::Checked;
}

} // namespace

bool kyMonitorTreeChecks::pointChecked(int index) const
{
    const QTreeWidgetItem* points = m_panel->monitorPointsItem();
    return points && index >= 0 && index < points->childCount() && checked(points->child(index));
}

bool kyMonitorTreeChecks::nameChecked(int type) const
{
    return checked(m_panel->monitorNameItem(type));
}

bool kyMonitorTreeChecks::positionChecked(int type) const
{
    return checked(m_panel->monitorPositionItem(type));
}

bool kyMonitorTreeChecks::componentChecked(int type, int component) const
{
    return kyMonitorComponentTable::isRenderOptionChecked(type, component);
}
