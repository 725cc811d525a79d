#pragma once
// Axis-aligned single-precision box. An empty box has minimum 3.4e38 and
// maximum -3.4e38 on every axis; the users set it (see makeEmpty()).

#include "common/kyV3d.h"

class kyBox3d
{
public:
    kyV3d min;
    kyV3d max;

    kyBox3d() = default;
    kyBox3d(const kyV3d& lo, const kyV3d& hi) : min(lo), max(hi) {}

    void makeEmpty()
    {
        min = kyV3d(3.4e38f, 3.4e38f, 3.4e38f);
        max = kyV3d(-3.4e38f, -3.4e38f, -3.4e38f);
    }

    // True when the maximum is not below the minimum on any axis.
    bool isValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    // Grows each minimum and maximum to include the point.
    void extend(const kyV3d& p);
};
