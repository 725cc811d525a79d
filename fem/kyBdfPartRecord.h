#pragma once
// One part named by "$PART" comment lines: its number and, for each of the
// seven property kinds (PSOLID, PSHELL, PROD, PBAR, PBEAM, PFAST, PBUSH), the
// property ids assigned to it in the order given.

#include <QVector>

struct kyBdfPartRecord
{
    int partId = 0;
    QVector<int> propertyIds[7];
};
