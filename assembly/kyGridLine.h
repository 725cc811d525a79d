#pragma once
// One named polyline of the coordinate grid: its points in net coordinates,
// in file order, and one line shape per segment (owned by the scene).

#include "common/kyV3d.h"

#include <QVector>

class kyGlGeoLine;

struct kyGridLine
{
    QVector<kyV3d> points;
    QVector<kyGlGeoLine*> shapes;
};
