#pragma once
// The single-point constraint and scalar-point data of a finite-element model.

#include "kyBdfSpcEntry.h"

#include <QVector>

struct kyBdfConstraintSet
{
    int firstScalarPoint = 0;
    int lastScalarPoint = 0;          // set only when there is more than one scalar point
    QVector<int> constrainedPoints;   // ids of SPC1 cards whose components are "0" or blank
    QVector<kyBdfSpcEntry> spcEntries;
};
