#pragma once
// A box of 12 lines around the segment between two points: the selection mark
// of glyphs and holes.

#include "view3d/kyGlGeoM.h"

class kyGlLineBox : public kyGlGeoM
{
    Q_OBJECT
public:
    kyGlLineBox();

    // Allocates 8 vertices and 12 lines around a -> b with the half-width;
    // vertex colours are left to the caller. False when the allocation fails.
    bool buildBox(const kyV3d& a, const kyV3d& b, float halfWidth);
    // Line width 5, then the lines placed by the model matrix.
    void draw() override;

    float centre[3] = {0.0f, 0.0f, 0.0f};
};
