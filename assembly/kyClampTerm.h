#pragma once
// A clamp: a force vector at each part of the stack.

#include "assembly/kyThroughConnectionTerm.h"

class kyClampTerm : public kyThroughConnectionTerm
{
public:
    kyClampTerm();

    bool readText(const char* text, const char** rest) override;
    bool writeText(QIODevice* device) const override;
    void copyFrom(const kyThroughConnectionTerm& other) override;
    bool writeBinary(QIODevice* device) const override;
    bool readBinary(QIODevice* device) override;
    QString typeName() const override;
    uint32_t stateColor(int state) const override;

    QVector<kyV3d> forces;   // one per part
    float result = 3.4e38f;  // 3.4e38 while not computed
    float thickness = 0.0f;
    int appliedPartIndex = 0; // row of the part whose force the edit dialog shows; not in the records
};
