#pragma once
// Root of the monitor points: one place of a finite-element model whose result
// components are linear combinations of the node values of one part of a
// calculation net. The coefficients are stored node by node, one per
// component of the point.

#include "common/kyV3d.h"

#include <QString>
#include <QVector>

#include <cstdint>

class QIODevice;

class kyMonitorPointAbstract
{
public:
    explicit kyMonitorPointAbstract(int type) : type(type) {}
    virtual ~kyMonitorPointAbstract() = default;

    // Resets the component values to 0, 1, 2, ... (as floats).
    virtual void componentIndices() = 0;
    // The binary point record: written whole (false when the device took
    // fewer bytes), read whole (false, with the point unchanged, when the
    // record is truncated or its coefficient count does not fit).
    virtual bool save(QIODevice* device) const = 0;
    virtual bool load(QIODevice* device) = 0;
    // A new point of the same class with every field copied.
    virtual kyMonitorPointAbstract* clone() const = 0;

    int type;
    QString name = QStringLiteral("NA");
    int id = -1;
    QVector<float> coefficients;
    uint8_t flag = 0;
    int part = -1;
    kyV3d position;
    // Marked by a click on the point's item in the workspace's monitor tree.
    bool highlighted = false;
};
