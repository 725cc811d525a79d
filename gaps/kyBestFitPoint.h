#pragma once
// One entry of the scene's best-fit point table: a best-fit point or an
// additional point of the best-fit pattern, with the contact node matched to
// it and its gap.

#include "common/kyV3d.h"

#include <QString>

struct kyBestFitPoint
{
    int nodeID = -1;      // matched contact node (the pattern's position until the fit)
    kyV3d position;
    QString name;
    float gap = -100.0f;  // -100 until known
};
