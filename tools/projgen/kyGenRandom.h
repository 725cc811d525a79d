#pragma once
#include <cstdint>

// The system's linear congruential generator (state * 214013 + 2531011 mod 2^32,
// output bits 16..30), kept inside the generator until the shared one is in common/.
// Seed 1 gives 41, then 18467.
class kyGenRandom
{
public:
    explicit kyGenRandom(uint32_t seed = 1) : state(seed) {}
    void seed(uint32_t s) { state = s; }
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7fff);
    }
    // Uniform in [0, 1].
    double uniform() { return next() / 32767.0; }
    // Uniform in [a, b].
    double uniform(double a, double b) { return a + (b - a) * uniform(); }

private:
    uint32_t state;
};
