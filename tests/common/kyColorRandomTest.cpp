/*
 * Pins the colour scale to exact packed colours, and the random helpers to known sequences, seeds
 * and bounds. The random tests set the seed themselves before comparing values, since a draw
 * depends on the state its thread was left in.
 */
#include "common/kyColorScale.h"
#include "common/kyRandom.h"

#include <QTime>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

TEST(ColorScale, StopsBlendsAndEnds)
{
    // Blue falls from 255 at 0.25 to 0 at 0.5, so 0.3 gives just under 204 and the expected 0xcb
    // (203) shows truncation, not rounding. NaN takes the low end's colour.
    const struct {
        float value;
        std::uint32_t argb;
    } cases[] = {
        {0.0f, 0xff0000ffu},   {0.1f, 0xff0066ffu},  {0.25f, 0xff00ffffu},
        {0.3f, 0xff00ffcbu},   {0.5f, 0xff00ff00u},  {0.75f, 0xffffff00u},
        {1.0f, 0xffff0000u},   {0.99999994f, 0xffff0000u},
        // Beyond the ends: the colour of the nearest end.
        {-0.5f, 0xff0000ffu},  {-1e30f, 0xff0000ffu}, {1.5f, 0xffff0000u},
        {1e30f, 0xffff0000u},  {NAN, 0xff0000ffu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorScaleArgb(c.value), c.argb) << c.value;
}

TEST(Random, FirstValuesOfSeedOne)
{
    kySrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(kyRand(), e);
    kySrand(1);
    // The first draw of seed 1 is 41, and the expected numerator is one less.
    EXPECT_FLOAT_EQ(uniformRandom(), 40.0f / 32767.0f);
}

TEST(Random, StateIsPerThread)
{
    kySrand(1);
    int other = -1;
    std::thread t([&other] {
        kySrand(7);
        kyRand();
        other = kyRand();
    });
    // Joining first makes reading other free of a data race.
    t.join();
    EXPECT_EQ(kyRand(), 41);
    kySrand(7);
    kyRand();
    EXPECT_EQ(other, kyRand());
}

TEST(Random, SeedFromTimeOfDay)
{
    // The seed is the milliseconds since midnight modulo 32767, so 32.767 s wraps to 0 and the
    // day's last millisecond gives 26187.
    EXPECT_EQ(seedRandomFromTime(QTime(0, 0, 0, 0)), 0);
    EXPECT_EQ(seedRandomFromTime(QTime(0, 0, 32, 767)), 0);
    EXPECT_EQ(seedRandomFromTime(QTime(0, 0, 32, 768)), 1);
    EXPECT_EQ(seedRandomFromTime(QTime(23, 59, 59, 999)), int(86399999u % 32767u));
    // Matching draws show that the returned seed was also installed.
    const int drawn = kyRand();
    kySrand(86399999u % 32767u);
    EXPECT_EQ(drawn, kyRand());
    const int s = seedRandomFromTime();
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 32767);
}

TEST(Random, GaussianBoundsAndZeroDeviation)
{
    kySrand(123);
    EXPECT_EQ(gaussianRandom(2.5f, 0.0f), 2.5f);
    double sum = 0.0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float g = gaussianRandom(1.0f, 2.0f);
        ASSERT_GE(g, 1.0f - 6.00037f * 2.0f);
        ASSERT_LE(g, 1.0f + 5.99963f * 2.0f);
        sum += g;
    }
    EXPECT_NEAR(sum / n, 1.0, 0.05);
    // The same seed repeats the run.
    kySrand(5);
    const float a = gaussianRandom(0.0f, 1.0f);
    kySrand(5);
    EXPECT_EQ(gaussianRandom(0.0f, 1.0f), a);
}
