#pragma once
// A drill in a hole: a force along the normal at each part of the stack.
// Its per-part forces are its force (forceN is the first part's, the force
// vector that along the normal); it has no colour of its own (it is drawn in
// the drill's grey, and the records keep none), so it keeps the default.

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
    void settleForces() override;
    // A drill that has no per-part forces yet (one made from a rivet or
    // fastener) takes forceN at its first part and 0 at the others, as an
    // install gives it; then its forces are settled.
    void takeForceOnFirstPart();
    // A library prototype's force: one part carries it (a prototype without
    // a part gets one, as the built-in drills have, so that the library
    // file keeps the force).
    void setPrototypeForce(float value);

    QVector<float> partForces; // force along the normal per part of the stack
};
