/*
 * Maps a value to a colour by clamping it, finding its quarter of the scale and blending the two
 * stops at that quarter's ends.
 */
#include "common/kyColorScale.h"

namespace {

struct Stop {
    float r, g, b;
};

const Stop stops[5] = {
    {0.0f, 0.0f, 255.0f},   // blue
    {0.0f, 255.0f, 255.0f}, // cyan
    {0.0f, 255.0f, 0.0f},   // green
    {255.0f, 255.0f, 0.0f}, // yellow
    {255.0f, 0.0f, 0.0f},   // red
};

std::uint32_t blend(float a, float b, float t)
{
    return std::uint32_t(int(a * (1.0f - t) + b * t));
}

} // namespace

std::uint32_t colorScaleArgb(float value)
{
    // The negated comparison is also true for NaN, which a plain value < 0 would let through.
    if (!(value >= 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    int q;
    float start;
    if (value < 0.25f) {
        q = 0;
        start = 0.0f;
    } else if (value < 0.5f) {
        q = 1;
        start = 0.25f;
    } else if (value < 0.75f) {
        q = 2;
        start = 0.5f;
    } else {
        q = 3;
        start = 0.75f;
    }
    // t runs from 0 to 1 within the quarter, so no channel leaves 0 to 255. For 0.375, q is 1 and
    // t is 0.5; blue becomes 127.5, cut to 127, and the result is 0xff00ff7f.
    const float t = (value - start) * 4.0f;
    const Stop& a = stops[q];
    const Stop& b = stops[q + 1];
    return 0xff000000u | (blend(a.r, b.r, t) << 16) | (blend(a.g, b.g, t) << 8) | blend(a.b, b.b, t);
}
