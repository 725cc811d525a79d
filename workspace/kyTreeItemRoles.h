#pragma once
// What an item of a workspace tree stands for. Every item the rebuilders make
// carries its kind under the user role and, where the kind names one object
// of a list (a stage, a part, a hole, a term, a point), that object's
// position under a role of its own. The handlers decide by these two values
// alone, never by an item's text or by numbers packed into one value, so
// that no position can be read as another kind's.

#include <Qt>

class QTreeWidgetItem;

namespace kyTreeRole {
constexpr int Kind = Qt::UserRole;
constexpr int Index = Qt::UserRole + 1;
} // namespace kyTreeRole

enum kyTreeItemKind {
    kyITEM_NONE = 0,
    // Headers and plain rows without an action of their own.
    kyITEM_HEADER,
    kyITEM_ROW,
    // Switches of the fixture and hole trees: index the term kind code, the
    // colour switch (0 by diameter, 1 by tension), the hole colour mode (0 to 2).
    kyITEM_KIND_VISIBLE,
    kyITEM_FASTENER_COLOUR,
    kyITEM_HOLE_COLOUR,
    // Fixture library prototype p; installed terms by their current-stage
    // position; diameter group g; hole h.
    kyITEM_PROTOTYPE,
    kyITEM_FASTENER,
    kyITEM_CLAMP,
    kyITEM_PROBE,
    kyITEM_DIAMETER_GROUP,
    kyITEM_HOLE,
    // Stage tree: stage i, its part row, count rows and its external-load row.
    kyITEM_STAGE,
    kyITEM_STAGE_PART,
    kyITEM_STAGE_LOAD,
    // Geometry tree: part i, neighbour part o of its parent part, net b,
    // and the display switches.
    kyITEM_PARTS,
    kyITEM_PART,
    kyITEM_NEIGHBOUR,
    kyITEM_NETS,
    kyITEM_NET,
    kyITEM_LINES,
    kyITEM_NODES,
    kyITEM_ROSE,
    kyITEM_GRID,
    kyITEM_PROJECTED_POINTS,
    // Monitor tree: type t with its name and position switches, a component
    // check (index the entry of the type's row), the points' header, point k.
    kyITEM_MONITOR_TYPE,
    kyITEM_MONITOR_NAME,
    kyITEM_MONITOR_POSITION,
    kyITEM_MONITOR_COMPONENT,
    kyITEM_MONITOR_POINTS,
    kyITEM_MONITOR_POINT,
    // Initial-gap tree: stencil i, its two point headers, master point k and
    // slave point k (k the position in the stencil's index list).
    kyITEM_STENCIL,
    kyITEM_MASTER_POINTS,
    kyITEM_SLAVE_POINTS,
    kyITEM_MASTER_POINT,
    kyITEM_SLAVE_POINT,
    // Best-fit tree: the show switch, best-fit point or extra node at list
    // entry k, the gap row of the extra node at entry k, the extra nodes'
    // header.
    kyITEM_BESTFIT_SHOW,
    kyITEM_BESTFIT_POINT,
    kyITEM_BESTFIT_GAP,
    kyITEM_BESTFIT_EXTRA
};

// The kind of an item (kyITEM_NONE for null) and its index (-1 when it has none).
int treeItemKind(const QTreeWidgetItem* item);
int treeItemIndex(const QTreeWidgetItem* item);
// Sets both roles in column 0.
void setTreeItemRoles(QTreeWidgetItem* item, int kind, int index = -1);
