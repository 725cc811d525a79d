// The random gap field: reproducible clouds whatever the thread count, the
// roles of alpha and beta, the clamp of the amplitude draw, and the field's
// mean, deviation and correlation against the values its formula gives.

#include "common/kyRandom.h"
#include "gaps/kyRandomGapField.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <cstring>

namespace {

QVector<kyV3d> gridPoints(int nx, int ny, float step)
{
    QVector<kyV3d> points;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            points.append(kyV3d(i * step, j * step, 0.37f * i - 0.11f * j));
    return points;
}

bool sameBits(const QVector<float>& a, const QVector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), sizeof(float) * size_t(a.size())) == 0;
}

// Characteristic function of the normal draw (12 uniform draws less 6).
double phi(double t)
{
    if (std::fabs(t) < 1e-12)
        return 1.0;
    return std::pow(std::sin(t / 2) / (t / 2), 12);
}

} // namespace

TEST(RandomGapField, CloudIsBitIdenticalForOneAndEightThreadsAndPerMember)
{
    const QVector<kyV3d> points = gridPoints(37, 23, 4.5f);
    kyRandomGapField::Params p;
    p.alpha = 0.013f;
    p.beta = 0.0071f;
    p.amplitude = 0.5f;
    QVector<QVector<float>> one, eight, again;
    kyRandomGapField::generateMembers(points, p, 12345u, 3, 21, one, 1);
    kyRandomGapField::generateMembers(points, p, 12345u, 3, 21, eight, 8);
    kyRandomGapField::generateMembers(points, p, 12345u, 3, 21, again, 8);
    ASSERT_EQ(one.size(), 21);
    ASSERT_EQ(eight.size(), 21);
    for (int k = 0; k < 21; ++k) {
        ASSERT_EQ(one[k].size(), points.size());
        EXPECT_TRUE(sameBits(one[k], eight[k])) << "member " << k + 3;
        EXPECT_TRUE(sameBits(one[k], again[k])) << "member " << k + 3;
    }
    // A member made alone, after other draws of this thread, is the same.
    for (int i = 0; i < 17; ++i)
        kyRand();
    QVector<float> alone;
    kyRandomGapField::generateMember(points, p, 12345u, 10, alone);
    EXPECT_TRUE(sameBits(alone, one[7]));
    // Members differ from each other and from the members of another seed.
    EXPECT_FALSE(sameBits(one[0], one[1]));
    QVector<QVector<float>> other;
    kyRandomGapField::generateMembers(points, p, 12346u, 3, 1, other, 2);
    EXPECT_FALSE(sameBits(one[0], other[0]));
    // Seeds of neighbouring members and runs do not collide.
    QSet<unsigned> seeds;
    for (unsigned run = 0; run < 50; ++run)
        for (int m = 0; m < 200; ++m)
            seeds.insert(kyRandomGapField::memberSeed(run, m));
    EXPECT_EQ(seeds.size(), 50 * 200);
}

TEST(RandomGapField, AlphaActsAlongXBetaAlongYAndZeroRoughnessIsFlat)
{
    const QVector<kyV3d> points = gridPoints(6, 5, 17.0f);
    struct Case {
        float alpha, beta;
        bool dependsOnX, dependsOnY;
    } cases[] = {{0.0f, 0.0f, false, false}, {0.0f, 0.02f, false, true}, {0.02f, 0.0f, true, false},
                 {0.02f, 0.03f, true, true}};
    for (const Case& c : cases) {
        kyRandomGapField::Params p;
        p.alpha = c.alpha;
        p.beta = c.beta;
        p.amplitude = 2.0f;
        p.termCount = 50;
        QVector<float> v;
        kyRandomGapField::generateMember(points, p, 99u, 0, v);
        ASSERT_EQ(v.size(), points.size());
        bool variesX = false, variesY = false;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 6; ++i) {
                const float value = v[j * 6 + i];
                ASSERT_TRUE(std::isfinite(value));
                variesX |= value != v[j * 6];
                variesY |= value != v[i];
            }
        EXPECT_EQ(variesX, c.dependsOnX) << c.alpha << " " << c.beta;
        EXPECT_EQ(variesY, c.dependsOnY) << c.alpha << " " << c.beta;
    }
}

TEST(RandomGapField, AmplitudeDrawOfZeroOrBelowIsClampedNotANumberNever)
{
    // A seed whose second draw (the amplitude's) gives a uniform value of
    // -1/32767 or 0.
    unsigned seed = 0;
    int draw = -1;
    for (unsigned s = 1; s < 2000000u && draw < 0; ++s) {
        kySrand(s);
        kyRand();
        const int r = kyRand();
        if (r <= 1) {
            seed = s;
            draw = r;
        }
    }
    ASSERT_GE(draw, 0);
    kySrand(seed);
    const float sign = uniformRandom() < 0.5f ? -1.0f : 1.0f;
    kySrand(seed);
    kyRandomGapField::Params p;
    p.alpha = 0.0f;
    p.beta = 0.0f;
    p.amplitude = 1.0f;
    p.termCount = 1;
    QVector<float> v;
    kyRandomGapField::generate({kyV3d(1, 2, 3), kyV3d(-40, 7, 0)}, p, v);
    // Both roughnesses zero: every wave number is zero, theta = 0, so each
    // value is R (cos 0 + sin 0) = R scaled.
    const float expected = sign * std::sqrt(-std::log(1e-8f)) * float(0.3882);
    ASSERT_EQ(v.size(), 2);
    EXPECT_FLOAT_EQ(v[0], expected);
    EXPECT_FLOAT_EQ(v[1], expected);
}

// Over many members (independent draws of the field) the standardised value
// has mean 0 and variance 1, and values dx apart along x correlate as
// phi(alpha dx), dy apart along y as phi(beta dy). The members are
// independent, so each statistic is tested with its own standard error
// across members: |mean - expected| < 4.5 standard errors.
TEST(RandomGapField, SampleMeanVarianceAndCorrelationMatchTheFormula)
{
    const float alpha = 0.004f, beta = 0.008f, amplitude = 0.8f;
    const float d = 1.0f / alpha; // alpha d = 1, beta d = 2
    // Ten clusters far apart (at least 40/alpha), each a point with a
    // neighbour d along x and one d along y.
    QVector<kyV3d> points;
    const int clusters = 10;
    for (int c = 0; c < clusters; ++c) {
        const kyV3d o(c * 40.0f / alpha, (c % 3) * 50.0f / alpha, 0);
        points << o << o + kyV3d(d, 0, 0) << o + kyV3d(0, d, 0);
    }
    kyRandomGapField::Params p;
    p.alpha = alpha;
    p.beta = beta;
    p.amplitude = amplitude;
    const int members = 600;
    QVector<QVector<float>> fields;
    kyRandomGapField::generateMembers(points, p, 2718u, 0, members, fields, 8);
    const double sigma = kyRandomGapField::standardDeviation(amplitude);
    EXPECT_NEAR(sigma, 0.3882 * amplitude, 1e-6);

    struct Stat {
        const char* name;
        double expected;
        double sum = 0, sumSq = 0;
    } stats[] = {{"mean", 0.0}, {"variance", 1.0}, {"correlation along x", phi(alpha * d)},
                 {"correlation along y", phi(beta * d)}};
    for (const QVector<float>& f : fields) {
        double m = 0, v = 0, cx = 0, cy = 0;
        for (int c = 0; c < clusters; ++c) {
            const double z0 = f[3 * c] / sigma, zx = f[3 * c + 1] / sigma, zy = f[3 * c + 2] / sigma;
            m += z0 + zx + zy;
            v += z0 * z0 + zx * zx + zy * zy;
            cx += z0 * zx;
            cy += z0 * zy;
        }
        const double per[4] = {m / (3 * clusters), v / (3 * clusters), cx / clusters, cy / clusters};
        for (int s = 0; s < 4; ++s) {
            stats[s].sum += per[s];
            stats[s].sumSq += per[s] * per[s];
        }
    }
    for (const Stat& s : stats) {
        const double mean = s.sum / members;
        const double sd = std::sqrt(std::max(0.0, s.sumSq / members - mean * mean));
        const double standardError = sd / std::sqrt(double(members));
        EXPECT_LT(std::fabs(mean - s.expected), 4.5 * standardError)
            << s.name << ": sample " << mean << ", formula " << s.expected << ", standard error " << standardError;
        // The test must be able to tell the statistics apart.
        EXPECT_LT(standardError, 0.05) << s.name;
    }
}
