#pragma once
// The constant vocabulary shared by several subsystems. Each table exists once,
// is built before main() runs and is never changed afterwards (the rendering
// option items excepted, which the workspace panel fills and empties).

#include <QList>
#include <QString>

class QTreeWidgetItem;

// Monitor-point type names, indexed by the type code 0..5.
extern const QString monitorPointTypeNames[6];
// Name of a monitor-point type code. The code is not checked: callers pass 0..5.
QString monitorPointTypeName(int type);

// Keyword values of bulk-data fields, indexed 0..4 ("" NO YES YESA THRU).
extern const QString bdfFlagWords[5];

// The card names the bulk-data reader recognises. The position of a name is
// the card-kind index; the reader relies on its ranges.
constexpr int bdfCardNameCount = 31;
extern const QString bdfCardNames[bdfCardNameCount];
enum kyBdfCardKindRange {
    kyBDF_FIRST_PROPERTY = 0, kyBDF_LAST_PROPERTY = 6,
    kyBDF_FIRST_POINT = 7, kyBDF_LAST_POINT = 8,
    kyBDF_FIRST_MATERIAL = 9, kyBDF_LAST_MATERIAL = 12,
    kyBDF_FIRST_ELEMENT = 13, kyBDF_LAST_ELEMENT = 24,
    kyBDF_FIRST_SHELL = 13, kyBDF_LAST_SHELL = 16,
    kyBDF_FIRST_COORD = 25, kyBDF_LAST_COORD = 30
};

// Placed between the arguments of logged script statements.
extern const QString scriptArgumentSeparator;

// Style sheets of the Calculate button by calculation state:
// 0 up to date (grey), 1 inputs changed (green), 2 running (red).
extern const QString calcStyleSheets[3];

// Rows of the rendering-option table of the geometry tree, each the row's
// items by column. The items belong to the tree; the table only borrows them.
extern QList<QTreeWidgetItem*> renderOptionItems[6];
