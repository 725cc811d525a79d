#pragma once
#include "common/kyRandom.h"

#include <cstdint>

// The generator's draws come from the system's random numbers (seed 1 gives
// 41, then 18467), seeded once per project so that a seed repeats a project
// byte for byte.
class kyGenRandom
{
public:
    explicit kyGenRandom(uint32_t seed = 1) { kySrand(seed); }
    void seed(uint32_t s) { kySrand(s); }
    int next() { return kyRand(); }
    // Uniform in [0, 1].
    double uniform() { return next() / 32767.0; }
    // Uniform in [a, b].
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
};
