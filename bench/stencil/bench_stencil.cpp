// The initial gap of sub-area pairs from a stencil: the spline interpolation
// (side curves of G samples per interval, the nearest rung found by the
// search over runs of rungs) against the bilinear interpolation of the same
// points, and against the spline value read by a scan of every rung. The
// stencil is a strip of wavy quadrangles between two sides of stg points,
// the points those of a grid of contact nodes over it. Each method is timed
// as the tool runs it: its build (the side curves and their search tree for
// the spline; the linear one builds nothing) and then every pair. Rounds of
// the two alternate; the ratios of each round are printed with the load
// average, then min / median / max. The first round also reads every pair
// by a scan of every rung and counts the pairs where the search differs
// (the program exits 1 when any does).
//
//   bench_stencil [--pairs=N] [--points=K] [--grid=G] [--rounds=R]
//   e.g. for K in 9 30 100; do bench_stencil --points=$K; done

#include "gaps/kyInterpolationSettings.h"
#include "gaps/kyStencil.h"
#include "gaps/kyStgSideCurvePair.h"

#include "../kyBenchStats.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int option(int argc, char** argv, const char* name, int fallback)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return std::atoi(argv[i] + n + 1);
    return fallback;
}

// Side A along y = 3 sin(x / 40), side B 300 mm away, K points each.
kyStencil* makeStencil(int K, float length)
{
    auto* s = new kyStencil(0, 1);
    s->allocatePoints(2 * K);
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < K; ++i) {
            kyStgPoint p;
            p.x = length * float(i) / float(K - 1);
            p.y = (side == 0 ? 0.0f : 300.0f) + 3.0f * std::sin(p.x / 40.0f + 1.3f * side);
            p.z = 0.0f;
            p.name = (side == 0 ? QStringLiteral("A") : QStringLiteral("B")) + QString::number(i + 1);
            p.value = 0.2f + 0.05f * std::sin(0.01f * p.x + side) + 0.01f * side;
            s->setPoint(side * K + i, p);
            s->addMasterIndex(side * K + i + 1);
        }
    for (int i = 0; i + 1 < K; ++i) {
        kyStgQuadrangle q;
        q.number = i;
        const int c[4] = {i + 1, i + 2, K + i + 2, K + i + 1};
        for (int e = 0; e < 4; ++e) {
            q.corners[e] = c[e];
            q.knownCorners.append(c[e]);
        }
        s->addQuadrangle(q);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int pairs = option(argc, argv, "--pairs", 10000);
    const int K = option(argc, argv, "--points", 9);
    const int G = option(argc, argv, "--grid", 5000);
    const int rounds = option(argc, argv, "--rounds", 5);
    const float length = 1200.0f;

    std::unique_ptr<kyStencil> stencil(makeStencil(K, length));
    kyInterpolationSettings spline;
    spline.type = 2;
    spline.gridFactor = G;
    kyInterpolationSettings linear;
    linear.type = 0;
    auto build = [&](const kyInterpolationSettings& settings) {
        const auto b0 = Clock::now();
        stencil->rebuildInterpolation(&settings);
        return std::chrono::duration<double>(Clock::now() - b0).count();
    };
    build(spline);
    if (!stencil->sideCurves()) {
        std::fprintf(stderr, "bench_stencil: the side curves could not be built\n");
        return 1;
    }

    // The contact nodes: a grid over the stencil's area, a little beyond it.
    std::vector<kyV3d> points;
    const int columns = int(std::ceil(std::sqrt(double(pairs) * 4.0)));
    for (int k = 0; int(points.size()) < pairs; ++k) {
        const int i = k % columns, j = k / columns;
        points.push_back(kyV3d(length * (float(i) + 0.37f) / float(columns), -5.0f + 310.0f * (float(j) + 0.5f) /
                                                                                      float(pairs / columns + 1),
                               0.0f));
    }
    const kyV3d tolerance(10.0f, 10.0f, 1.0f);

    double check = 0.0;
    auto timed = [&](auto&& f) {
        const auto t0 = Clock::now();
        for (const kyV3d& p : points)
            check += f(p);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    std::printf("bench_stencil: %d pairs, %d points per side, G = %d (%d rungs); times include each method's build\n",
                pairs, K, G, stencil->sideCurves()->rungCount());
    std::vector<double> ratios;
    double scanOverLinear = 0.0;
    int mismatches = 0;
    for (int r = 0; r < rounds; ++r) {
        const double linearBuild = build(linear);
        const double linearTime = linearBuild + timed([&](const kyV3d& p) { return stencil->gapAt(p, 0, tolerance); });
        const double splineBuild = build(spline);
        const kyStgSideCurvePair* curves = stencil->sideCurves();
        const double splineTime = splineBuild + timed([&](const kyV3d& p) { return stencil->gapAt(p, 2, tolerance); });
        const double ratio = splineTime / linearTime;
        ratios.push_back(ratio);
        std::printf("round %d: linear %.4f s, spline %.4f s (build %.4f s), spline / linear = %.2f", r + 1,
                    linearTime, splineTime, splineBuild, ratio);
        if (r == 0 && curves) {
            const double scan = timed([&](const kyV3d& p) {
                const float a = curves->gapAtByScan(p);
                mismatches += a != stencil->gapAt(p, 2, tolerance);
                return a;
            });
            scanOverLinear = scan / linearTime;
            std::printf(", scan of every rung %.3f s", scan);
        }
        std::printf("; %s\n", benchLoadAverage().c_str());
        std::fflush(stdout);
    }
    const kyBenchSpread spread = benchSpread(ratios);
    std::printf("spline / linear, builds included, %d points per side: %s (target <= 10 at 100 points); search "
                "differs from the scan on %d of %d pairs; %s\n",
                K, benchSpreadText(ratios, "%.2f").c_str(), mismatches, pairs, benchLoadAverage().c_str());
    std::printf("{\"pairs\": %d, \"points\": %d, \"rungs\": %d, \"spline_over_linear_min\": %.2f, "
                "\"spline_over_linear_median\": %.2f, \"spline_over_linear_max\": %.2f, \"scan_over_linear\": %.0f, "
                "\"search_differs_from_scan\": %d, \"check\": %.6g}\n",
                pairs, K, stencil->sideCurves() ? stencil->sideCurves()->rungCount() : 0, spread.min, spread.median,
                spread.max, scanOverLinear, mismatches, check);
    return mismatches == 0 ? 0 : 1;
}
