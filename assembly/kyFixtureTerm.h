#pragma once
// Base of the fixtures with a diameter, length, force and colour: rivets,
// fasteners, black-fix fasteners and drills.

#include "assembly/kyThroughConnectionTerm.h"

class kyFixtureTerm : public kyThroughConnectionTerm
{
public:
    kyFixtureTerm() = default;

    bool readText(const char* text, const char** rest) override;
    bool writeText(QIODevice* device) const override;
    void copyFrom(const kyThroughConnectionTerm& other) override;
    bool writeBinary(QIODevice* device) const override;
    bool readBinary(QIODevice* device) override;

    // The force has one source of truth, what a save keeps: a rivet's or
    // fastener's force vector (the text and binary records hold it, and a
    // reopen derives forceN from it), a drill's per-part forces. Every change
    // of a force goes through these, so that forceN, which the solve reads,
    // is always what a reopen gives.
    // The force vector becomes f; forceN its part along the normal.
    void setForceVector(const kyV3d& f);
    // The part along the normal becomes `value`, the part across it stays;
    // forceN is then what the vector gives (with a zero normal the vector
    // has no part along it, and forceN stays 0).
    void setForceAlongNormal(float value);
    // forceN (and a drill's force vector) made what the records give: a
    // rivet's or fastener's forceN from its vector, a drill's from its
    // per-part forces.
    virtual void settleForces();
    // The part along the normal of a force vector as the readers derive
    // forceN from it.
    float forceAlong(const kyV3d& f) const { return forceAlongNormal(f); }

    float diameter = 1.0f;
    float length = 10.0f;
    static constexpr uint32_t defaultColor = 0xFFAAAA1Fu;
    uint32_t color = defaultColor;
    kyV3d force;
    float forceN = 0.0f;
    float forceT = 0.0f;     // not in the records
    float forceAbs = 0.0f;   // not in the records
    float pressure = 0.0f;
    float thickness = 0.0f;
    int holeIndex = -1;
    float rigidity = 0.0f;   // not in the records
    bool sliping = false;    // not in the records
    int partIndex = -1;      // not in the records, not copied
    bool visible = true;     // not in the records
    // The displayed result at the fixture, stored by the result colouring
    // and shown by the fastening labels; not in the records, not copied (a
    // result of the calculation shown, never the fixture's own `pressure`).
    float displayedValue = 0.0f;

protected:
    // The fixture fields shared with the drill, for copyFrom; false when the
    // source is a black-fix term, which gives nothing.
    bool copyFixture(const kyThroughConnectionTerm& other);
    // The lines after the base block other than the force.
    void writeScalarsText(QIODevice* device) const;
    bool readScalarsText(kyTextCursor& cursor);
};
