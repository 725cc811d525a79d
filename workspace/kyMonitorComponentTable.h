#pragma once
// The monitor-component check table: per monitor-point type (0 node, 1 3-D,
// 2 2-D, 3 rod, 4 bar, 5 beam) the ordered check items of the monitor tree,
// each covering one result value or three consecutive ones (the axis
// components of a principal direction). The labels of the 3-D view and the
// monitor report write a value only when its entry's item is checked.
//
// The table is one for the run: its entries are fixed, only their items
// change. The items belong to the monitor tree once it has taken them.

#include <QVector>

class QTreeWidgetItem;

struct kyMonitorComponentEntry
{
    int type = 0;
    int count = 1;
    int values[3] = {0, 0, 0};
    QTreeWidgetItem* item = nullptr;

    // Deletes the old item, if any, and makes a new parentless unchecked
    // item named after the first covered value (for three values the axis
    // word at the end is cut off).
    void createItem();
    bool covers(int value) const;
};

class kyMonitorComponentTable
{
public:
    static constexpr int typeCount = 6;

    // The entries of a type (empty outside 0..5).
    static QVector<kyMonitorComponentEntry>& row(int type);
    // Refills the rows and makes a new item for every entry.
    static void build();
    // Forgets every item (after the tree that held them was cleared).
    static void reset();
    // Whether the entry of the type that covers the value is checked; false
    // before the table's items exist.
    static bool isRenderOptionChecked(int type, int value);
};

// The free form the monitor report takes.
bool isRenderOptionChecked(int type, int value);
