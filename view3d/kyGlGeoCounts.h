#pragma once
// Sizes of the primary array set of a drawable, passed to kyGlGeo::allocate.

struct kyGlGeoCounts
{
    int vertices = 0;
    int triangles = 0;
    int lines = 0;
    bool textureCoords = false;
};
