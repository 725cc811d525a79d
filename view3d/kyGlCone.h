#pragma once
// A cone of 16 segments built along the local -z axis from its base circle to
// its apex and placed by its model matrix: arrow heads and hole markers.

#include "view3d/kyGlGeoM.h"

class kyGlCone : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlCone();

    kyV3d base;
    kyV3d apex;
    int segments = 0;
    float baseRadius = 0.0f;
};

// Allocates 17 vertices and 30 triangles and builds the cone; false when the
// allocation fails.
bool buildConeMesh(kyGlCone& cone, const kyV3d& base, const kyV3d& apex, float radius);
