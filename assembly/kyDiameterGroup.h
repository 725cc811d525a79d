#pragma once
// The default fastener of the holes of one diameter. The links file and the
// operations come with the diameter groups' own code.

#include <QString>
#include <QVector>

struct kyDiameterGroup
{
    float diameter = 0.0f;
    QString fastenerName;
    QVector<int> holes;
};
