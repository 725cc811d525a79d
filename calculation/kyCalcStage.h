#pragma once
// The current stage as the calculation reads it: the parts present, whether
// its gravity load is on, and its terms in stage order.

#include "calculation/kyCalcFixture.h"

#include <QVector>

struct kyCalcStage
{
    QVector<int> parts;
    bool loadIncluded = false;
    QVector<kyCalcFixture> fixtures;
};
