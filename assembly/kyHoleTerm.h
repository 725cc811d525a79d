#pragma once
// A hole drilled through the stack: its size, its gap, the fixture installed in
// it (borrowed from its stage) and the cones that show it, one per part.

#include "assembly/kyThroughConnectionTerm.h"
#include "common/kyMatrix4x4.h"

#include <QList>

class kyGlCone;
class kyGlGeo;

class kyHoleTerm : public kyThroughConnectionTerm
{
public:
    kyHoleTerm();
    ~kyHoleTerm() override;
    kyHoleTerm(const kyHoleTerm&) = delete;
    kyHoleTerm& operator=(const kyHoleTerm&) = delete;

    void copyFrom(const kyThroughConnectionTerm& other) override;
    // The hole's own name.
    QString typeName() const override;
    uint32_t stateColor(int state) const override;
    QString defaultFastenerName() const { return m_defaultFastenerName; }
    void setDefaultFastenerName(const QString& name) { m_defaultFastenerName = name; }
    // Rescales every cone by the factor (its base radius times the factor)
    // and rebuilds it with its pick triangles.
    void updateDisplayGeometry(float scale);
    // Builds a marker cone of base radius size at the origin, pointing along
    // +y with height 0.15 x size, with its pick triangles.
    static bool buildCone(kyGlCone& cone, float size);

    float gap = -1.0f;
    kyV3d shift;
    float size = 0.1f;
    kyThroughConnectionTerm* installedFixture = nullptr; // not owned
    QVector<kyMatrix4x4> partTransforms;                 // per part: display transform of its marker
    QList<kyGlGeo*> partCones;                           // owned kyGlCone objects, one per part

private:
    QString m_defaultFastenerName;
};

// -1 when the first hole's size is smaller, 1 when greater, else 0.
int compareHolesByDiameter(const kyHoleTerm* a, const kyHoleTerm* b);
