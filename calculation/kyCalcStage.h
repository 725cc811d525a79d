#pragma once
// The current stage as the calculation reads it: the parts present, whether
// its gravity load is on, and its terms in stage order; and its name, which
// only words about it read.

#include "calculation/kyCalcFixture.h"

#include <QString>
#include <QVector>

struct kyCalcStage
{
    QString name;
    QVector<int> parts;
    bool loadIncluded = false;
    QVector<kyCalcFixture> fixtures;
};
