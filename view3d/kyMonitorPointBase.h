#pragma once
// The fields every monitor-point kind shares beyond the root: its component
// count, the node count of the file it was read from and its component
// values, with the binary point record.

#include "view3d/kyMonitorPointAbstract.h"

class kyMonitorPointBase : public kyMonitorPointAbstract
{
public:
    kyMonitorPointBase(int type, int componentCount);

    bool save(QIODevice* device) const override;
    bool load(QIODevice* device) override;

    int componentCount;
    int netNodeCount = -1;
    QVector<float> values;   // componentCount entries

protected:
    // Sets the values to 0, 1, ..., componentCount - 1.
    void setIndexValues();
};

// Bytes of the name field of the binary point record (31 characters and a NUL).
constexpr int kyMonitorPointNameBytes = 32;
