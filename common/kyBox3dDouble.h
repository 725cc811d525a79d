#pragma once
// Axis-aligned double-precision box. Valid when the minimum does not exceed
// the maximum on any axis; the operations do nothing on an invalid box.

#include "common/kyV3dDouble.h"

class kyMatrix4x4Double;

class kyBox3dDouble
{
public:
    kyV3dDouble min;
    kyV3dDouble max;

    kyBox3dDouble() = default;
    kyBox3dDouble(const kyV3dDouble& lo, const kyV3dDouble& hi) : min(lo), max(hi) {}

    bool isValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }

    // Grows the box to contain its minimum + v and its maximum + v.
    void extendByOffset(const kyV3dDouble& v);

    // The box becomes the bounding box of its image under M (exact for an
    // affine M): the transformed minimum corner, grown by the images of the
    // edge vectors through the linear part of M.
    void transform(const kyMatrix4x4Double& M);
};
