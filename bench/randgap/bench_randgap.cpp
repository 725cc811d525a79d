// A cloud of random gap fields (200 members over 10,000 points, 200 terms
// each) made with 1 thread and with 8, alternately and several times in the
// same run. Prints each pair's times, the ratio 1 thread / 8 threads, and
// whether the two clouds are the same bit for bit.
//
// The CPU time over the wall time of the 8-thread run shows how many cores
// it got on a shared machine.
//
// bench_randgap [members] [points] [repeats]

#include "gaps/kyRandomGapField.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Wall time of one cloud; cores receives the CPU time of the process over
// that wall time (how many cores the run actually got on a shared machine).
double timeCloud(const QVector<kyV3d>& points, const kyRandomGapField::Params& p, int members, int threads,
                 QVector<QVector<float>>& fields, double& cores)
{
    const std::clock_t c0 = std::clock();
    const auto t0 = Clock::now();
    kyRandomGapField::generateMembers(points, p, 4242u, 0, members, fields, threads);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    cores = double(std::clock() - c0) / CLOCKS_PER_SEC / wall;
    return wall;
}

bool sameBits(const QVector<QVector<float>>& a, const QVector<QVector<float>>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].size() != b[i].size()
            || std::memcmp(a[i].constData(), b[i].constData(), sizeof(float) * size_t(a[i].size())) != 0)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int members = argc > 1 ? std::atoi(argv[1]) : 200;
    const int pointCount = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
    // A slot of 100 x 100 contact nodes 5 mm apart.
    QVector<kyV3d> points;
    const int side = 100;
    for (int i = 0; i < pointCount; ++i)
        points.append(kyV3d(5.0f * float(i % side), 5.0f * float(i / side), 0.0f));
    kyRandomGapField::Params p;
    p.alpha = 0.0025f;
    p.beta = 0.004f;
    p.amplitude = 0.5f;
    p.termCount = 200;

    std::printf("random gap cloud: %d members x %d points x %d terms\n", members, pointCount, p.termCount);
    double best = 0, worst = 1e30;
    bool identical = true;
    for (int r = 0; r < repeats; ++r) {
        QVector<QVector<float>> one, eight;
        double cores1 = 0, cores8 = 0;
        const double t1 = timeCloud(points, p, members, 1, one, cores1);
        const double t8 = timeCloud(points, p, members, 8, eight, cores8);
        const bool same = sameBits(one, eight);
        identical = identical && same;
        const double ratio = t1 / t8;
        best = ratio > best ? ratio : best;
        worst = ratio < worst ? ratio : worst;
        std::printf("  run %d: 1 thread %.3f s, 8 threads %.3f s (%.1f cores busy), ratio %.2f, bit-identical %s\n",
                    r + 1, t1, t8, cores8, ratio, same ? "yes" : "NO");
    }
    std::printf("ratio 1 thread / 8 threads: %.2f .. %.2f (target >= 5), bit-identical: %s\n", worst, best,
                identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
