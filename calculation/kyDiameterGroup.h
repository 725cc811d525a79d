#pragma once
// The holes of one diameter and the library fastener installed in them by
// default. The assembly scene keeps an ordered list of groups by value.

#include <QString>
#include <QVector>

struct kyDiameterGroup
{
    float diameter = 0.0f;          // size of the first hole that made the group
    QString defaultFastenerName;    // library prototype; empty until chosen
    QVector<int> holeIndices;       // in the order the holes joined
};
