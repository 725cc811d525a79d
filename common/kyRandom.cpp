/*
 * Steps a per-thread integer state and derives the uniform, time-seeded and approximately normal
 * values from it.
 */
#include "common/kyRandom.h"

#include <QTime>

#include <cstdint>

namespace {

thread_local std::uint32_t randomState = 1u;

} // namespace

void kySrand(unsigned int seed)
{
    randomState = std::uint32_t(seed);
}

int kyRand()
{
    // Unsigned arithmetic supplies the mod 2^32 by wrapping. From state 1 the sum is 2745024, and
    // shifted right by 16 bits that is 41.
    randomState = randomState * 214013u + 2531011u;
    return int((randomState >> 16) & 0x7fffu);
}

float uniformRandom()
{
    return float(kyRand() - 1) / 32767.0f;
}

int seedRandomFromTime(const QTime& time)
{
    // At most 86399999, so it fits 32 bits.
    const std::uint32_t ms = std::uint32_t(time.msec()) + 1000u * std::uint32_t(time.second()) +
                             60000u * std::uint32_t(time.minute()) +
                             3600000u * std::uint32_t(time.hour());
    const int seed = int(ms % 32767u);
    kySrand(unsigned(seed));
    return seed;
}

int seedRandomFromTime()
{
    return seedRandomFromTime(QTime::currentTime());
}

float gaussianRandom(float mean, float deviation)
{
    float sum = 0.0f;
    for (int i = 0; i < 12; ++i)
        sum += float(double(kyRand() - 1) / 32767.0);
    return (sum - 6.0f) * deviation + mean;
}
