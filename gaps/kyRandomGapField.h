#pragma once
// Random, spatially correlated gap fields: one value per point, a sum of
// randomly oriented cosine waves with random amplitudes and phases.
//
// A field's values over points (x, y, .) with roughness alpha (along x) and
// beta (along y), amplitude A and M terms have mean 0 and standard deviation
// 0.3882 A; two points (dx, dy) apart correlate as phi(alpha dx) phi(beta dy),
// where phi(t) = (sin(t/2) / (t/2))^12 is the characteristic function of the
// normal draw (sum of 12 uniform draws less 6). Only x and y of the points
// are used. All arithmetic is single precision.
//
// Random numbers come from the system's generator (common/kyRandom.h). A
// cloud of fields is reproducible from one run seed: member i draws from its
// own stream, seeded with memberSeed(runSeed, i), so any member can be made
// alone, in any order and on any thread, and a cloud is the same bit for bit
// whatever the thread count.

#include "common/kyV3d.h"

#include <QVector>

class kyRandomGapField
{
public:
    struct Params {
        float alpha = 0.0025f;    // roughness along the first axis (x)
        float beta = 0.0025f;     // roughness along the second axis (y)
        float amplitude = 5.0f;   // A, in mm
        int termCount = 200;      // M, at least 1
    };

    // One field from the calling thread's generator (as it stands): clears
    // values and appends one value per point, in point order. Each term
    // draws 26 integers (sign, amplitude, 12 + 12 for the two wave numbers).
    // A term count below 1 gives no term and every value 0.
    static void generate(const QVector<kyV3d>& points, const Params& params, QVector<float>& values);

    // The seed of member `member` of the run seeded with runSeed (a mix of
    // both, never the same for two members of one run in practice).
    static unsigned memberSeed(unsigned runSeed, int member);

    // Member `member` of the run: seeds the calling thread's generator with
    // memberSeed(runSeed, member), then generate().
    static void generateMember(const QVector<kyV3d>& points, const Params& params, unsigned runSeed, int member,
                               QVector<float>& values);

    // Members first .. first + count - 1 of the run, fields[k] holding member
    // first + k, made in parallel over the members (OpenMP; threads <= 0
    // takes the current OpenMP default). The same for every thread count.
    static void generateMembers(const QVector<kyV3d>& points, const Params& params, unsigned runSeed, int first,
                                int count, QVector<QVector<float>>& fields, int threads = 0);

    // The field's standard deviation for amplitude A: 0.3882 A.
    static float standardDeviation(float amplitude);
};
