// Nearest-node search with the per-part k-d trees over a series of sizes and
// point location with the polygon locator, each timed against a brute-force
// answer in the same run. Prints the times, the ratios brute force / tuned
// and, for the search, the exponent of its time per query over the sizes.
//
//   bench_kdtree [--sizes 10000,100000,1000000] [--queries 10000] [--repeat 3] [--points 100000]

#include "calculation/kyComplexNode.h"
#include "common/kyKdTree.h"
#include "common/kyPolygonLocator.h"
#include "common/kyRandom.h"

#include "../kyBenchStats.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// One query class of the series: its points and, per round, the seconds per
// query of the tree, of the plane-rule search and of the brute force.
struct QueryClass {
    const char* name;
    std::vector<kyV3d> points;
    std::vector<double> tree, planes, brute, ratio;
};

// Two curved contact surfaces of 1000 x 400 mm, one per part, nodeCount
// nodes in all; the queries of each class, part q % 2 for query q.
void benchKdTreeSize(int nodeCount, int queryCount, int bruteCount, int rounds, QueryClass* classes, int classCount,
                     double& buildSeconds, int& mismatches)
{
    const int parts = 2;
    kySrand(12345);
    std::vector<kyComplexNode> nodes(static_cast<size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        const float u = uniform(0, 1000), v = uniform(0, 400);
        nodes[size_t(i)].position = kyV3d(u, v, 1e-4f * u * u + 0.3f * float(i % parts));
        nodes[size_t(i)].partIndex = i % parts;
        nodes[size_t(i)].netPosition = i;
    }
    QVector<kyComplexNode*> records;
    for (kyComplexNode& n : nodes)
        records.push_back(&n);
    for (int c = 0; c < classCount; ++c) {
        QueryClass& k = classes[c];
        k.points.assign(size_t(queryCount), kyV3d());
        for (kyV3d& q : k.points) {
            const float u = uniform(-20, 1020), v = uniform(-20, 420);
            if (c == 0) // near the surfaces: fixtures, probes, measurement points
                q = kyV3d(u, v, 1e-4f * u * u + uniform(-3, 3));
            else if (c == 1) // anywhere in the box around them
                q = kyV3d(u, v, uniform(-5, 105));
            else // well above them
                q = kyV3d(u, v, 1e-4f * u * u + uniform(20, 60));
        }
        k.tree.clear();
        k.planes.clear();
        k.brute.clear();
        k.ratio.clear();
    }

    auto t0 = Clock::now();
    kyKdTreeForest forest = createPartKdTrees(parts);
    buildPartKdTrees(forest, records);
    buildSeconds = secondsSince(t0);

    mismatches = 0;
    std::vector<const kyKdTreeRecord*> answers(static_cast<size_t>(queryCount));
    for (int r = 0; r < rounds; ++r)
        for (int c = 0; c < classCount; ++c) {
            QueryClass& k = classes[c];
            t0 = Clock::now();
            for (size_t q = 0; q < k.points.size(); ++q)
                answers[q] = findNearestInPartKdTree(forest, k.points[q], int(q % parts));
            const double tree = secondsSince(t0) / queryCount;

            t0 = Clock::now();
            for (size_t q = 0; q < k.points.size(); ++q) {
                const kyKdTreeRecord* plain = kyKdTree::findNearestByPlanes(forest[q % parts], &k.points[q]);
                mismatches += plain != answers[q];
            }
            const double planes = secondsSince(t0) / queryCount;

            t0 = Clock::now();
            for (int q = 0; q < bruteCount; ++q) {
                const int part = q % parts;
                const kyV3d& p = k.points[size_t(q)];
                const kyComplexNode* best = nullptr;
                float bestD = 0;
                for (const kyComplexNode& n : nodes) {
                    if (n.partIndex != part)
                        continue;
                    const float d = dist(n.position, p);
                    if (!best || d < bestD) {
                        best = &n;
                        bestD = d;
                    }
                }
                if (!answers[size_t(q)] || dist(answers[size_t(q)]->position, p) != bestD)
                    ++mismatches;
            }
            const double brute = secondsSince(t0) / bruteCount;
            k.tree.push_back(tree);
            k.planes.push_back(planes);
            k.brute.push_back(brute);
            k.ratio.push_back(brute / tree);
        }
    deletePartKdTrees(forest);
}

// The nearest-node search over a series of sizes: per query class the time
// per query of the tree (box and plane pruning), of the search by the split
// planes alone (the rule before the box test) and of the brute force over
// every node, each round of the three interleaved, and the exponent of the
// per-query time fitted over the sizes (1 is linear; the brute force is the
// reference of that figure).
void benchKdTree(const std::vector<int>& sizes, int queryCount, int rounds)
{
    QueryClass classes[3] = {{"near", {}, {}, {}, {}, {}}, {"box", {}, {}, {}, {}, {}}, {"above", {}, {}, {}, {}, {}}};
    std::vector<double> x;
    std::vector<std::vector<double>> yTree(3), yPlanes(3), yBrute(3);
    std::printf("k-d tree nearest-node search: two curved surfaces of 1000 x 400 mm, %d queries per class and "
                "round, %d rounds\n", queryCount, rounds);
    std::printf("  classes: near = within 3 mm of the surfaces, box = anywhere in the box around them (off the "
                "surfaces), above = 20 to 60 mm above them\n");
    std::printf("%9s %6s %10s %12s %12s %12s   %-40s %s\n", "nodes", "class", "build s", "tree us/q", "planes us/q",
                "brute us/q", "brute / tree", "load");
    for (int n : sizes) {
        const int bruteCount = std::max(20, std::min(queryCount, int(2e8 / double(n))));
        double build = 0;
        int mismatches = 0;
        benchKdTreeSize(n, queryCount, bruteCount, rounds, classes, 3, build, mismatches);
        x.push_back(n);
        for (int c = 0; c < 3; ++c) {
            const QueryClass& k = classes[c];
            yTree[size_t(c)].push_back(benchSpread(k.tree).median);
            yPlanes[size_t(c)].push_back(benchSpread(k.planes).median);
            yBrute[size_t(c)].push_back(benchSpread(k.brute).median);
            std::printf("%9d %6s %10.4f %12.3f %12.3f %12.1f   %-40s %s\n", n, k.name, build,
                        1e6 * benchSpread(k.tree).median, 1e6 * benchSpread(k.planes).median,
                        1e6 * benchSpread(k.brute).median, benchSpreadText(k.ratio, "%.0f").c_str(),
                        benchLoadAverage().c_str());
        }
        if (mismatches)
            std::printf("  %d answers differ from the plane search or the brute force\n", mismatches);
        std::fflush(stdout);
    }
    for (int c = 0; c < 3; ++c)
        std::printf("exponent of the time per query over the sizes, %-5s: tree %.2f, planes only %.2f, brute force "
                    "%.2f\n",
                    classes[c].name, benchFittedExponent(x, yTree[size_t(c)]),
                    benchFittedExponent(x, yPlanes[size_t(c)]), benchFittedExponent(x, yBrute[size_t(c)]));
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
    std::vector<int> sizes{10000, 100000, 1000000};
    int queries = 10000, rounds = 3, points = 100000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (readSizesOrRepeat(i, argv, sizes, rounds))
            continue;
        const std::string a = argv[i];
        if (a == "--queries") {
            queries = std::max(100, std::atoi(argv[++i]));
        } else if (a == "--points") {
            points = std::max(100, std::atoi(argv[++i]));
        }
    }
    benchKdTree(sizes, queries, rounds);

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
