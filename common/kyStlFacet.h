#pragma once
// One facet of an STL mesh, in file order.

#include "common/kyV3d.h"

#include <cstdint>

class kyStlFacet
{
public:
    // The normal as stored in the file (not recomputed, not normalised).
    kyV3d normal;
    kyV3d vertices[3];
    // Attribute word of a binary file; 0 for an ASCII file. The view draws
    // facets with attribute 1 as a second group.
    std::uint16_t attribute = 0;
    // One per corner, each a copy of the facet normal.
    kyV3d vertexNormals[3];
};
