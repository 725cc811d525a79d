#pragma once
// One best-fit measurement record: a measured point of the pivot part (with
// its measured surface normal) or of the joined part (normal left zero).

#include "common/kyV3d.h"

#include <QString>

struct kyBestFit
{
    kyV3d position;
    kyV3d normal;
    QString name = QStringLiteral("noName");
};
