/*
 * Keeps one file-wide set of rows, one per monitor-point type, that links result values to check
 * items. build() refills the rows and makes the items, a tree takes them over, and
 * isRenderOptionChecked reads their state back. The rows hold plain pointers, so reset() must
 * follow whenever the tree has deleted the items; otherwise the next build() would delete them a
 * second time.
 */
#include "kyMonitorComponentTable.h"

#include "view3d/kyMonitorPointSet.h"

#include <QTreeWidgetItem>

namespace {

QVector<kyMonitorComponentEntry> rows[kyMonitorComponentTable::typeCount];

kyMonitorComponentEntry single(int type, int value)
{
    kyMonitorComponentEntry e;
    e.type = type;
    e.count = 1;
    e.values[0] = value;
    return e;
}

// Three consecutive values under one item: first = 9 covers 9, 10 and 11.
kyMonitorComponentEntry triple(int type, int first)
{
    kyMonitorComponentEntry e;
    e.type = type;
    e.count = 3;
    for (int k = 0; k < 3; ++k)
        e.values[k] = first + k;
    return e;
}

} // namespace

void kyMonitorComponentEntry::createItem()
{
    delete item;
    QString text = monitorComponentDescription(type, values[0]);
    if (count == 3) {
        // Cuts the last word, which differs among the three values. A blank before position 2 is
        // ignored, so a very short text stays whole.
        const int blank = text.lastIndexOf(QLatin1Char(' '));
        if (blank >= 2)
            text.truncate(blank);
    }
    item = new QTreeWidgetItem(QStringList(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Unchecked);
}

bool kyMonitorComponentEntry::covers(int value) const
{
    for (int k = 0; k < count; ++k)
        if (values[k] == value)
            return true;
    return false;
}

QVector<kyMonitorComponentEntry>& kyMonitorComponentTable::row(int type)
{
    static QVector<kyMonitorComponentEntry> none;
    if (type < 0 || type >= typeCount) {
        // Callers get a writable reference, so anything appended to this shared vector earlier is
        // dropped first.
        none.clear();
        return none;
    }
    return rows[type];
}

void kyMonitorComponentTable::build()
{
    // The items of the previous build go with the new ones.
    QVector<QTreeWidgetItem*> old;
    // Clearing the rows does not delete the items, so their pointers are collected beforehand.
    for (const auto& r : rows)
        for (const kyMonitorComponentEntry& e : r)
            old.append(e.item);
    for (auto& r : rows)
        r.clear();
    const int valueCounts[typeCount] = {12, 40, 28, 4, 10, 8};
    for (int t = 0; t < typeCount; ++t) {
        if (t == 1) {
            // Type 1 gets 9 + 11 + 2 single entries and 3 + 3 triples: 28 items for the 40 values
            // 0 to 39.
            for (int v = 0; v <= 8; ++v)
                rows[t].append(single(t, v));
            for (int v : {9, 12, 15})
                rows[t].append(triple(t, v));
            for (int v = 18; v <= 28; ++v)
                rows[t].append(single(t, v));
            for (int v : {29, 32, 35})
                rows[t].append(triple(t, v));
            rows[t].append(single(t, 38));
            rows[t].append(single(t, 39));
        } else {
            for (int v = 0; v < valueCounts[t]; ++v)
                rows[t].append(single(t, v));
        }
    }
    qDeleteAll(old);
    for (auto& r : rows)
        for (kyMonitorComponentEntry& e : r)
            e.createItem();
}

void kyMonitorComponentTable::reset()
{
    for (auto& r : rows)
        for (kyMonitorComponentEntry& e : r)
            e.item = nullptr;
}

bool kyMonitorComponentTable::isRenderOptionChecked(int type, int value)
{
    if (type < 0 || type >= typeCount)
        return false;
    // The first entry covering the value decides, so values 9 to 11 of type 1 share one answer.
    for (const kyMonitorComponentEntry& e : rows[type])
        if (e.covers(value))
            return e.item && e.item->checkState(0) == Qt::Checked;
    return false;
}

bool isRenderOptionChecked(int type, int value)
{
    return kyMonitorComponentTable::isRenderOptionChecked(type, value);
}
