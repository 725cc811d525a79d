#pragma once
// A sphere placed by its model matrix: balls, markers and the gizmo's centre.

#include "view3d/kyGlGeoM.h"

class kyGlSphere : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlSphere();

    // Allocates slices x (stacks + 1) vertices and 2 x stacks x slices
    // triangles with stacks = slices / 2 (at least 2 stacks and 4 slices).
    bool build(float radius, int slices);
    // New radius for a built sphere: the positions follow, normals and
    // indices stay. False when the sphere is not built.
    bool setRadius(float radius);

    float radius = 1.0f;
    int slices = 0;
    int stacks = 0;
};
