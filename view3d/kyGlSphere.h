#pragma once
// A sphere placed by its model matrix (balls, markers). Its mesh builder comes
// with the shapes and mesh builders.

#include "view3d/kyGlGeoM.h"

class kyGlSphere : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlSphere();

    float radius = 1.0f;
    int slices = 0;
    int stacks = 0;
};
