/*
 * Captures the placed values of a term with of(), writes them back with applyTo() and compares two
 * captures to tell whether a placement changed anything. The three functions walk the same set of
 * values, so a value added to one must be added to the others, or an undo loses it or a change
 * goes unnoticed. Values of a particular kind of term are reached by dynamic_cast.
 */
#include "kyHolePlacementChange.h"

#include "kyDrillTerm.h"
#include "kyFixtureTerm.h"
#include "kyHoleTerm.h"

#include <cstring>

namespace {

bool sameBits(float a, float b)
{
    // Unlike ==, this tells 0.0 from -0.0 and takes a NaN as equal to a NaN of the same bits, so
    // an unchanged NaN is not reported as a change.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameBits(const kyV3d& a, const kyV3d& b)
{
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

template <class T, class Same>
bool sameLists(const QVector<T>& a, const QVector<T>& b, Same same)
{
    // Checked first because the loop indexes b by the size of a; two empty lists are the same.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (!same(a.at(i), b.at(i)))
            return false;
    return true;
}

bool sameMatrix(const kyMatrix4x4& a, const kyMatrix4x4& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

} // namespace

kyPlacedValues kyPlacedValues::of(const kyThroughConnectionTerm& term)
{
    kyPlacedValues v;
    v.partIndices = term.partIndices;
    v.startPositions = term.startPositions;
    v.endPositions = term.endPositions;
    v.subAreaIndex = term.subAreaIndex;
    v.pivotPartIndex = term.pivotPartIndex;
    v.pivotCellIndex = term.pivotCellIndex;
    v.pivotPosition = term.pivotPosition;
    v.uTexCoord = term.uTexCoord;
    v.vTexCoord = term.vTexCoord;
    v.normal = term.normal;
    // Values the term does not have keep their defaults, so two captures of the same kind of term
    // never differ in them.
    if (const auto* hole = dynamic_cast<const kyHoleTerm*>(&term)) {
        v.partTransforms = hole->partTransforms;
        v.netLocations = hole->netLocations;
    }
    if (const auto* fixture = dynamic_cast<const kyFixtureTerm*>(&term)) {
        v.force = fixture->force;
        v.forceN = fixture->forceN;
    }
    // Not an else: a drill is a fixture too and has already given its force and forceN above.
    if (const auto* drill = dynamic_cast<const kyDrillTerm*>(&term))
        v.partForces = drill->partForces;
    return v;
}

// The term must be of the kind the values were taken from. Values taken from a fixture and applied
// to a hole would empty its partTransforms and netLocations.
void kyPlacedValues::applyTo(kyThroughConnectionTerm& term) const
{
    term.partIndices = partIndices;
    term.startPositions = startPositions;
    term.endPositions = endPositions;
    term.subAreaIndex = subAreaIndex;
    term.pivotPartIndex = pivotPartIndex;
    term.pivotCellIndex = pivotCellIndex;
    term.pivotPosition = pivotPosition;
    term.uTexCoord = uTexCoord;
    term.vTexCoord = vTexCoord;
    term.normal = normal;
    if (auto* hole = dynamic_cast<kyHoleTerm*>(&term)) {
        hole->partTransforms = partTransforms;
        hole->netLocations = netLocations;
    }
    if (auto* fixture = dynamic_cast<kyFixtureTerm*>(&term)) {
        fixture->force = force;
        fixture->forceN = forceN;
    }
    if (auto* drill = dynamic_cast<kyDrillTerm*>(&term))
        drill->partForces = partForces;
}

bool kyPlacedValues::operator==(const kyPlacedValues& o) const
{
    auto samePoint = [](const kyV3d& a, const kyV3d& b) { return sameBits(a, b); };
    auto sameFloat = [](float a, float b) { return sameBits(a, b); };
    return partIndices == o.partIndices && sameLists(startPositions, o.startPositions, samePoint)
           && sameLists(endPositions, o.endPositions, samePoint) && subAreaIndex == o.subAreaIndex
           && pivotPartIndex == o.pivotPartIndex && pivotCellIndex == o.pivotCellIndex
           && sameBits(pivotPosition, o.pivotPosition) && sameBits(uTexCoord, o.uTexCoord)
           && sameBits(vTexCoord, o.vTexCoord) && sameBits(normal, o.normal)
           && sameLists(partTransforms, o.partTransforms, sameMatrix) && netLocations == o.netLocations
           && sameBits(force, o.force) && sameBits(forceN, o.forceN)
           && sameLists(partForces, o.partForces, sameFloat);
}
