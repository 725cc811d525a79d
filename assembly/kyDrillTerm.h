#pragma once
// A drill in a hole: a force along the normal at each part of the stack.

#include "assembly/kyFixtureTerm.h"

class kyDrillTerm : public kyFixtureTerm
{
public:
    kyDrillTerm();

    bool readText(const char* text, const char** rest) override;
    bool writeText(QIODevice* device) const override;
    void copyFrom(const kyThroughConnectionTerm& other) override;
    bool writeBinary(QIODevice* device) const override;
    bool readBinary(QIODevice* device) override;
    QString typeName() const override;
    uint32_t stateColor(int state) const override;

    QVector<float> partForces; // force along the normal per part of the stack
};
