#pragma once
// An arrow in window pixels: a shaft and a two-line head. The result arrows of
// the scene use it.

#include "view3d/kyGlLine2d.h"

class kyGlArrow : public kyGlLine2d
{
public:
    kyGlArrow() = default;

    // Four vertices and three lines into arrays the caller allocated (4
    // vertices, 3 lines); false when they are missing.
    bool build();
    // Line width = width, then the lines.
    void draw() override;

    float width = 1.0f;
};
