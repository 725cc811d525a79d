#pragma once
// Translates the cards of a run deck into a CalculiX input deck for a linear
// static step: nodes, S4 and S3 shell elements with their sections and
// materials, the selected single-point constraints (and those of the GRID
// cards; SPCADD unions), point forces and enforced displacements (SPCD) of
// the selected load set or LOAD combination, multipoint constraints and
// rigid elements, and a print of every node's displacement. A card it
// cannot translate is an error that names the card and its place.

#include <QByteArray>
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
    QString error;
};
