#pragma once
// Translates the cards of a run deck into a CalculiX input deck for a linear
// static step: nodes, S4 and S3 shell elements with their sections and
// materials, the selected single-point constraints (and those of the GRID
// cards; SPCADD unions), point forces and enforced displacements (SPCD) of
// the selected load set or LOAD combination, multipoint constraints and
// rigid elements, and a print of every node's displacement. A card it
// cannot translate is an error that names the card and its place.

#include "kyFeRotations.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class kyFeDeck;

class kyFeCcxInput
{
public:
    bool translate(const kyFeDeck& deck);

    QByteArray text;
    // The grid ids in ascending order: CalculiX node k + 1 is grid gridIds[k].
    QVector<int> gridIds;
    // Per grid, in the order of gridIds: its coordinates, and whether an
    // element, an equation or a rigid body connects it (a grid that nothing
    // connects has only its constrained values).
    QVector<kyFeVector> coordinates;
    QVector<bool> connected;
    // The shell elements by grid index (positions in gridIds).
    QVector<QVector<int>> elements;
    // The constrained degrees of freedom (grid index, component 1-6) with
    // their values, enforced displacements included.
    QMap<QPair<int, int>, double> constrained;
    QString error;
};
