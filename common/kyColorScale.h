#pragma once
// The result colour scale: blue, cyan, green, yellow, red at 0, 0.25, 0.5,
// 0.75 and 1, blended linearly in single precision.

#include <cstdint>

// Opaque ARGB colour of a normalised value. Values below 0 (and NaN) give the
// colour of 0, values above 1 the colour of 1.
std::uint32_t colorScaleArgb(float value);
