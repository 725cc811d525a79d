// Nearest-node search with the per-part k-d trees and point location with the
// polygon locator, each timed against a brute-force answer in the same run.
// Prints the times and the ratios brute force / tuned.

#include "calculation/kyComplexNode.h"
#include "common/kyKdTree.h"
#include "common/kyPolygonLocator.h"
#include "common/kyRandom.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

float uniform(float lo, float hi)
{
    return lo + (hi - lo) * float(kyRand()) / 32767.0f;
}

float dist(const kyV3d& a, const kyV3d& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool bruteContains(const std::vector<float>& v, float px, float py)
{
    const int n = int(v.size() / 2);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float yi = v[2 * i + 1], yj = v[2 * j + 1];
        if ((yi > py) != (yj > py)) {
            const float x = v[2 * j] + (py - yj) * (v[2 * i] - v[2 * j]) / (yi - yj);
            if (px < x)
                inside = !inside;
        }
    }
    return inside;
}

void benchKdTree(int nodeCount, int queryCount)
{
    const int parts = 2;
    std::vector<kyComplexNode> nodes(static_cast<size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        // Two curved contact surfaces of 1000 x 400 mm, one per part.
        const float u = uniform(0, 1000), v = uniform(0, 400);
        nodes[size_t(i)].position = kyV3d(u, v, 1e-4f * u * u + 0.3f * float(i % parts));
        nodes[size_t(i)].partIndex = i % parts;
        nodes[size_t(i)].netPosition = i;
    }
    QVector<kyComplexNode*> records;
    for (kyComplexNode& n : nodes)
        records.push_back(&n);
    // Points near the surfaces (fixtures, probes and measurement points) and,
    // one in four, anywhere in the box around them.
    std::vector<kyV3d> queries(static_cast<size_t>(queryCount));
    for (size_t q = 0; q < queries.size(); ++q) {
        const float u = uniform(-20, 1020), v = uniform(-20, 420);
        queries[q] = q % 4 == 3 ? kyV3d(u, v, uniform(-5, 105))
                                : kyV3d(u, v, 1e-4f * u * u + uniform(-3, 3));
    }

    auto t0 = Clock::now();
    kyKdTreeForest forest = createPartKdTrees(parts);
    buildPartKdTrees(forest, records);
    const double build = secondsSince(t0);

    t0 = Clock::now();
    std::vector<const kyComplexNode*> treeAnswers(queries.size());
    for (size_t q = 0; q < queries.size(); ++q)
        treeAnswers[q] = static_cast<const kyComplexNode*>(findNearestInPartKdTree(forest, queries[q], int(q % parts)));
    const double search = secondsSince(t0);

    t0 = Clock::now();
    std::vector<const kyComplexNode*> bruteAnswers(queries.size());
    for (size_t q = 0; q < queries.size(); ++q) {
        const int part = int(q % parts);
        const kyComplexNode* best = nullptr;
        float bestD = 0;
        for (const kyComplexNode& n : nodes) {
            if (n.partIndex != part)
                continue;
            const float d = dist(n.position, queries[q]);
            if (!best || d < bestD) {
                best = &n;
                bestD = d;
            }
        }
        bruteAnswers[q] = best;
    }
    const double brute = secondsSince(t0);

    int mismatches = 0, nulls = 0;
    for (size_t q = 0; q < queries.size(); ++q) {
        if (!treeAnswers[q]) {
            ++nulls;
            continue;
        }
        if (dist(treeAnswers[q]->position, queries[q]) != dist(bruteAnswers[q]->position, queries[q]))
            ++mismatches;
    }
    deletePartKdTrees(forest);

    std::printf("k-d tree: %d nodes in %d parts, %d nearest queries\n", nodeCount, parts, queryCount);
    std::printf("  build            %10.4f s\n", build);
    std::printf("  tree queries     %10.4f s  (%.2f us per query)\n", search, 1e6 * search / queryCount);
    std::printf("  brute force      %10.4f s  (%.2f us per query)\n", brute, 1e6 * brute / queryCount);
    std::printf("  ratio brute / tree queries          %10.1f\n", brute / search);
    std::printf("  ratio brute / (build + tree queries) %9.1f\n", brute / (build + search));
    std::printf("  answers differing from brute force: %d, empty: %d\n", mismatches, nulls);
}

void benchPolygon(const char* name, const std::vector<float>& poly, int pointCount)
{
    std::vector<float> pts(2 * size_t(pointCount));
    for (size_t i = 0; i < pts.size(); i += 2) {
        pts[i] = uniform(-1.2f, 1.2f);
        pts[i + 1] = uniform(-1.2f, 1.2f);
    }
    const int n = int(poly.size() / 2);

    auto t0 = Clock::now();
    kyPolygonLocator locator(n, poly.data());
    const double build = secondsSince(t0);
    t0 = Clock::now();
    std::vector<char> fast(static_cast<size_t>(pointCount));
    for (int i = 0; i < pointCount; ++i)
        fast[size_t(i)] = locator.contains(pts[2 * size_t(i)], pts[2 * size_t(i) + 1]);
    const double query = secondsSince(t0);

    t0 = Clock::now();
    std::vector<char> slow(static_cast<size_t>(pointCount));
    for (int i = 0; i < pointCount; ++i)
        slow[size_t(i)] = bruteContains(poly, pts[2 * size_t(i)], pts[2 * size_t(i) + 1]);
    const double brute = secondsSince(t0);

    int differ = 0, inside = 0;
    for (int i = 0; i < pointCount; ++i) {
        differ += fast[size_t(i)] != slow[size_t(i)];
        inside += slow[size_t(i)];
    }
    std::printf("polygon locator: %s, %d vertices, %zu slabs, %d points (%d inside)\n", name, n,
                locator.slabs().size(), pointCount, inside);
    std::printf("  build            %10.4f s\n", build);
    std::printf("  locator queries  %10.4f s\n", query);
    std::printf("  brute force      %10.4f s\n", brute);
    std::printf("  ratio brute / locator queries          %8.1f\n", brute / query);
    std::printf("  ratio brute / (build + locator queries) %7.1f\n", brute / (build + query));
    std::printf("  answers differing from brute force: %d\n", differ);
}

} // namespace

int main(int argc, char** argv)
{
    const int nodes = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int queries = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int points = argc > 3 ? std::atoi(argv[3]) : 100000;
    kySrand(12345);
    benchKdTree(nodes, queries);

    // A hand-drawn lasso: a wobbly closed curve of 2000 vertices.
    std::vector<float> lasso;
    const int m = 2000;
    for (int i = 0; i < m; ++i) {
        const float t = 6.2831853f * float(i) / float(m);
        const float r = 0.8f + 0.15f * std::sin(7 * t) + 0.05f * std::sin(31 * t);
        lasso.push_back(r * std::cos(t));
        lasso.push_back(r * std::sin(t));
    }
    benchPolygon("lasso", lasso, points);

    // A lasso that crosses itself: a curve wound three times with wobbles.
    std::vector<float> loops;
    for (int i = 0; i < m; ++i) {
        const float t = 3 * 6.2831853f * float(i) / float(m);
        const float r = 0.6f + 0.3f * std::sin(1.3f * t);
        loops.push_back(r * std::cos(t));
        loops.push_back(r * std::sin(t));
    }
    benchPolygon("self-intersecting lasso", loops, points);
    return 0;
}
