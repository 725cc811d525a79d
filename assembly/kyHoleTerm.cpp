/*
 * Gives a hole its type, colours and copying, and builds its marker cones, which it deletes on
 * destruction.
 */
#include "kyHoleTerm.h"

#include "view3d/kyGlCone.h"

kyHoleTerm::kyHoleTerm()
{
    type = kyTERM_HOLE;
}

kyHoleTerm::~kyHoleTerm()
{
    qDeleteAll(partCones);
}

QString kyHoleTerm::typeName() const
{
    return name;
}

uint32_t kyHoleTerm::stateColor(int state) const
{
    static const uint32_t colors[3] = {0xFF787878u, 0xFFB4B4B4u, 0xFFF0F0F0u};
    // A state outside 0 to 2 gets a colour of its own instead of reading past the table.
    return (state >= 0 && state < 3) ? colors[state] : 0xFFFF0000u;
}

void kyHoleTerm::copyFrom(const kyThroughConnectionTerm& other)
{
    // The common values are taken even when the other term is not a hole; the hole's own then
    // stay.
    copyCommon(other);
    const kyHoleTerm* o = dynamic_cast<const kyHoleTerm*>(&other);
    if (!o)
        return;
    gap = o->gap;
    size = o->size;
    installedFixture = o->installedFixture;
    partTransforms = o->partTransforms;
}

bool kyHoleTerm::buildCone(kyGlCone& cone, float size)
{
    // A size of 0.1 gives a height of 0.015.
    if (!buildConeMesh(cone, kyV3d(), kyV3d(0.0f, 0.15f * size, 0.0f), size))
        return false;
    return cone.buildPickTriangles();
}

void kyHoleTerm::updateDisplayGeometry(float scale)
{
    for (kyGlGeo* geo : partCones)
        if (auto* cone = qobject_cast<kyGlCone*>(geo))
            buildCone(*cone, scale * cone->baseRadius);
}
