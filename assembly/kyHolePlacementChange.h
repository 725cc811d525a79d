#pragma once
// What placing the holes on the nets again changed
// (kyNetScene::placeHolesAsReopened): the placed values of every hole and
// every installed fixture it changed, as they were before and after, so
// that an undo puts them back (kyNetScene::undoHolePlacement).

#include "common/kyMatrix4x4.h"
#include "common/kyV3d.h"

#include <QHash>
#include <QVector>

class kyThroughConnectionTerm;

// The values a placement sets: on a hole its parts and points, its
// sub-area, quadrangle and local coordinates, normal, display frames and
// sub-area in every net; on a fixture that follows its hole the hole's
// parts, points, pivot and normal, and the force that goes with the normal.
struct kyPlacedValues
{
    QVector<int> partIndices;
    QVector<kyV3d> startPositions;
    QVector<kyV3d> endPositions;
    int subAreaIndex = -1;
    int pivotPartIndex = -1;
    int pivotCellIndex = -1;
    kyV3d pivotPosition;
    float uTexCoord = -1.0f;
    float vTexCoord = -1.0f;
    kyV3d normal;
    // A hole's.
    QVector<kyMatrix4x4> partTransforms;
    QVector<int> netLocations;
    // A fixture's.
    kyV3d force;
    float forceN = 0.0f;
    QVector<float> partForces;

    static kyPlacedValues of(const kyThroughConnectionTerm& term);
    void applyTo(kyThroughConnectionTerm& term) const;
    // Every value the same, bit for bit where it is a number.
    bool operator==(const kyPlacedValues& o) const;
    bool operator!=(const kyPlacedValues& o) const { return !(*this == o); }
};

class kyHolePlacementChange
{
public:
    // Nothing changed.
    bool isEmpty() const { return holes.isEmpty() && fixtures.isEmpty(); }
    // What a placement changed is cleared; placedBefore is kept.
    void clear()
    {
        holes.clear();
        fixtures.clear();
    }

    // Given before a placement: where holes stood before an edit that
    // already set their placed values (a rollback to a copy), by hole
    // index; the fixtures in them follow them from there.
    QHash<int, kyPlacedValues> placedBefore;

    // A hole by its index, a fixture by its stage and its position there,
    // in the order the placement changed them.
    struct HoleEntry
    {
        int hole = -1;
        kyPlacedValues before;
        kyPlacedValues after;
    };
    struct FixtureEntry
    {
        int stage = -1;
        int position = -1;
        kyPlacedValues before;
        kyPlacedValues after;
    };
    QVector<HoleEntry> holes;
    QVector<FixtureEntry> fixtures;
};
