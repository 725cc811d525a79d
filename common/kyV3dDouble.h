#pragma once
// Double-precision 3-D point or vector.

#include <cmath>

class kyV3dDouble
{
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    kyV3dDouble() = default;
    kyV3dDouble(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

    // Scales to unit length when the squared length is positive; returns the
    // former length (0 for a zero vector).
    double normalize()
    {
        const double len2 = x * x + y * y + z * z;
        if (!(len2 > 0.0))
            return 0.0;
        const double len = std::sqrt(len2);
        x /= len;
        y /= len;
        z /= len;
        return len;
    }
};
