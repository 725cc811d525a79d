#include "gaps/kyRandomGapField.h"

#include "common/kyRandom.h"

#include <omp.h>

#include <cmath>
#include <cstdint>
#include <limits>

void kyRandomGapField::generate(const QVector<kyV3d>& points, const Params& params, QVector<float>& values)
{
    const int n = points.size();
    values.clear();
    values.fill(0.0f, n);
    const float a = params.alpha;
    const float b = params.beta;

    // Shift of the coordinates so that no wave has its crest at the origin
    // for every term; the smaller of the two offsets, 1e-5 when both
    // roughnesses are zero.
    const float c = 4.712389f / std::sqrt(2.0f);
    const float ka = c / (a * a);
    const float kb = c / (b * b);
    float k = kb < ka ? kb : ka;
    if (k > 3.4e38f)
        k = 1e-5f;

    // The shifted coordinates once, so that the terms' loop only multiplies.
    QVector<float> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
        xs[i] = points[i].x + k;
        ys[i] = points[i].y + k;
    }
    float* sum = values.data();
    const float* px = xs.constData();
    const float* py = ys.constData();

    const int terms = params.termCount;
    for (int t = 0; t < terms; ++t) {
        const float s = uniformRandom() < 0.5f ? -1.0f : 1.0f;
        float u = uniformRandom();
        if (u < 1e-8f)
            u = 1e-8f;
        const float r = s * std::sqrt(-std::log(u));
        const float kx = a * gaussianRandom(0.0f, 1.0f);
        const float ky = b * gaussianRandom(0.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            const float theta = kx * px[i] + ky * py[i];
            sum[i] += r * (std::cos(theta) + std::sin(theta));
        }
    }
    if (terms < 1)
        return;
    const float amplitude = float(double(params.amplitude) * 0.3882);
    const float root = std::sqrt(float(terms));
    for (int i = 0; i < n; ++i)
        sum[i] = sum[i] * amplitude / root;
}

unsigned kyRandomGapField::memberSeed(unsigned runSeed, int member)
{
    // splitmix64 finaliser over the pair, so that neighbouring members and
    // neighbouring run seeds start far apart in the generator's cycle.
    std::uint64_t z = (std::uint64_t(runSeed) << 32) ^ std::uint64_t(std::uint32_t(member));
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return unsigned(z ^ (z >> 32));
}

void kyRandomGapField::generateMember(const QVector<kyV3d>& points, const Params& params, unsigned runSeed,
                                      int member, QVector<float>& values)
{
    kySrand(memberSeed(runSeed, member));
    generate(points, params, values);
}

void kyRandomGapField::generateMembers(const QVector<kyV3d>& points, const Params& params, unsigned runSeed,
                                       int first, int count, QVector<QVector<float>>& fields, int threads)
{
    fields.clear();
    if (count <= 0)
        return;
    fields.resize(count);
    const int nThreads = threads > 0 ? threads : omp_get_max_threads();
    // One member per iteration; a member's work is the same everywhere, so
    // a static schedule shares it evenly.
#pragma omp parallel for schedule(static, 1) num_threads(nThreads)
    for (int k = 0; k < count; ++k)
        generateMember(points, params, runSeed, first + k, fields[k]);
}

float kyRandomGapField::standardDeviation(float amplitude)
{
    return float(double(amplitude) * 0.3882);
}
