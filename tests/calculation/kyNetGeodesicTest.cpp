// Distances over the quadrangles of a net: the graph (edges, repair of
// unconnected vertices, Dijkstra) and the distances of a part on hand-built
// and generated flat nets against straight distances.

#include "kyCalcTestSupport.h"
#include "kyTestEnv.h"

#include "calculation/kyCalcNet.h"
#include "calculation/kyCalcNetSet.h"
#include "calculation/kyCalcQuad.h"
#include "calculation/kyNetGeodesic.h"
#include "calculation/kyNetGraph.h"
#include "common/kyPromptService.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace kycalctest;

namespace {

// The 8-neighbour grid's worst ratio of path length to straight distance.
const double kOctileBound = 1.0 / std::cos(std::acos(-1.0) / 8.0);

// A patch of cols x rows one-cell quadrangles of the part, spacing s, lower
// left corner at (x0, y0); quadrangle ids from idBase + 1, linked to their
// neighbours inside the patch (below, right, above, left).
void addPatch(kyNetScene& scene, kyCalcNet& net, int part, float x0, float y0, int cols, int rows,
              float s, int idBase)
{
    const int first = scene.complexNodes.size();
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            kyComplexNode n;
            n.nodeId = part * 100000 + first + j * (cols + 1) + i + 1;
            n.partIndex = part;
            n.position = kyV3d(x0 + i * s, y0 + j * s, 0.0f);
            n.normal = kyV3d(0, 0, -1);
            scene.complexNodes.append(n);
            net.nodes.append(scene.complexNodes.size() - 1);
        }
    auto id = [&](int a, int b) { return idBase + b * cols + a + 1; };
    for (int b = 0; b < rows; ++b)
        for (int a = 0; a < cols; ++a) {
            auto* q = new kyCalcQuad;
            q->id = id(a, b);
            q->partId = part;
            q->redCount = 2;
            q->blueCount = 2;
            q->links[0] = b > 0 ? id(a, b - 1) : -1;
            q->links[1] = a + 1 < cols ? id(a + 1, b) : -1;
            q->links[2] = b + 1 < rows ? id(a, b + 1) : -1;
            q->links[3] = a > 0 ? id(a - 1, b) : -1;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    q->nodes.append(first + (b + r) * (cols + 1) + a + c);
            q->net = &net;
            net.appendQuad(q);
        }
}

double straight(const std::vector<float>& rec, int stride, int a, int b)
{
    const double dx = rec[a * stride] - rec[b * stride];
    const double dy = rec[a * stride + 1] - rec[b * stride + 1];
    const double dz = rec[a * stride + 2] - rec[b * stride + 2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Every distance of every start between the straight distance and bound
// times it.
void expectWithinBound(kyNetGeodesic& g, int part, int count, double bound, bool partNodes)
{
    const int stride = partNodes ? 4 : 5;
    for (int start = 0; start < count; ++start) {
        const std::vector<float> rec =
            partNodes ? g.partNodeDistances(start, part) : g.quadDistances(start, {}, 0, true, part, 1);
        ASSERT_EQ(rec.size(), size_t(count) * stride);
        EXPECT_EQ(rec[start * stride + 3], 0.0f);
        for (int k = 0; k < count; ++k) {
            const double s = straight(rec, stride, start, k);
            const double d = rec[k * stride + 3];
            EXPECT_GE(d, s - 1e-3) << start << " -> " << k;
            EXPECT_LE(d, bound * s + 1e-3) << start << " -> " << k;
        }
    }
}

} // namespace

TEST(NetGraph, EdgesAreAddedOnceAndKeepTheirOrder)
{
    kyNetGraph g(4);
    g.addEdge(0, 1, 2.0);
    g.addEdge(0, 3, 5.0);
    g.addEdge(0, 2, 1.0);
    struct Ignored { int i, j; };
    for (const Ignored& c : {Ignored{1, 0}, Ignored{0, 1}, Ignored{2, 2}, Ignored{-1, 0}, Ignored{0, 4}})
        g.addEdge(c.i, c.j, 99.0);
    ASSERT_EQ(g.neighbours(0).size(), 3u);
    EXPECT_EQ(g.neighbours(0)[0].vertex, 1);
    EXPECT_EQ(g.neighbours(0)[0].weight, 2.0); // the first weight stays
    EXPECT_EQ(g.neighbours(0)[1].vertex, 3);
    EXPECT_EQ(g.neighbours(0)[2].vertex, 2);
    ASSERT_EQ(g.neighbours(1).size(), 1u);
    EXPECT_EQ(g.neighbours(1)[0].vertex, 0);
    EXPECT_TRUE(g.neighbours(2).size() == 1u && g.neighbours(3).size() == 1u);
}

TEST(NetGraph, DijkstraTakesTheShortestPathOverTheEdges)
{
    // A square 0-1-2-3 with a long diagonal 0-2: the path round the side wins.
    const std::vector<float> pts = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0};
    kyNetGraph g(4);
    g.addEdge(0, 1, 1.0);
    g.addEdge(1, 2, 1.0);
    g.addEdge(2, 3, 1.0);
    g.addEdge(3, 0, 1.0);
    g.addEdge(0, 2, 5.0);
    const std::vector<double> d = g.shortestDistances(0, pts, true);
    EXPECT_EQ(d, (std::vector<double>{0.0, 1.0, 2.0, 1.0}));
    EXPECT_EQ(g.lastRepairRounds(), 0);
    EXPECT_TRUE(g.shortestDistances(4, pts, true).empty());
    EXPECT_TRUE(g.shortestDistances(-1, pts, true).empty());
}

// Vertices without edges are joined by straight edges; two points at one
// place (closest distance 0) are joined too, and the repair ends.
TEST(NetGraph, RepairJoinsEveryVertexEvenAtDistanceZero)
{
    struct Case {
        const char* what;
        std::vector<float> xs;
        std::vector<double> expected;
    };
    const std::vector<Case> cases = {
        {"coincident pair, then a far one", {0, 0, 10}, {0, 0, 10}},
        {"all at one place", {3, 3, 3, 3}, {0, 0, 0, 0}},
        {"a line", {0, 1, 2, 4, 8}, {0, 1, 2, 4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.xs.size());
        for (bool weighted : {false, true}) {
            kyNetGraph g(n);
            std::vector<float> pts;
            for (float x : c.xs) {
                pts.insert(pts.end(), {x, 0.0f, 0.0f});
                if (!weighted)
                    pts.push_back(0.0f);
            }
            const std::vector<double> d = weighted ? g.shortestDistancesWeighted(0, pts)
                                                   : g.shortestDistances(0, pts, true);
            EXPECT_EQ(d, c.expected);
            EXPECT_GE(g.lastRepairRounds(), 1);
            EXPECT_LE(g.lastRepairRounds(), n - 1);
        }
    }
}

// A flat grid of 6 x 5 square quadrangles: distances over the eight
// neighbours (the quadrangle distances) are within the octile bound of the
// straight distance and equal to it along rows, columns and diagonals; the
// part distances (every neighbour of a neighbour joined) are exact two
// steps away.
TEST(NetGeodesic, FlatGridDistancesFollowTheStraightDistance)
{
    auto s = sceneWithParts(2);
    kyCalcNet* net = addNet(*s, 0);
    addPatch(*s, *net, 0, 0, 0, 6, 5, 10, 0);
    addPatch(*s, *net, 1, 0, 0, 3, 1, 10, 100);
    kyNetGeodesic g(s.get());
    expectWithinBound(g, 0, 30, kOctileBound, false);
    expectWithinBound(g, 0, 30, kOctileBound, true);

    const std::vector<float> q = g.quadDistances(0, {}, 0, true, 0, 1);
    ASSERT_EQ(g.quadCount(), 30);
    EXPECT_FLOAT_EQ(q[0], 5.0f); // centre of the first cell
    EXPECT_FLOAT_EQ(q[1], 5.0f);
    EXPECT_FLOAT_EQ(q[5 * 5 + 3], 50.0f);                    // along the row
    EXPECT_FLOAT_EQ(q[(4 * 6) * 5 + 3], 40.0f);              // along the column
    EXPECT_FLOAT_EQ(q[(4 * 6 + 4) * 5 + 3], 40.0f * std::sqrt(2.0f)); // diagonal
    EXPECT_NEAR(q[(1 * 6 + 2) * 5 + 3], 10.0 + 10.0 * std::sqrt(2.0), 1e-4); // knight's move

    g.partNodeDistances(0, 0);
    EXPECT_EQ(g.quadCount(), 30);

    // The other part's own vertices.
    const std::vector<float> q1 = g.quadDistances(2, {}, 0, true, 1, 1);
    ASSERT_EQ(q1.size(), 15u);
    EXPECT_FLOAT_EQ(q1[3], 20.0f);
}

// Two patches of one part that no link joins: every distance is finite, the
// far patch is reached through straight edges, within the bound.
TEST(NetGeodesic, UnlinkedPatchesGetFiniteDistances)
{
    auto s = sceneWithParts(1);
    kyCalcNet* net = addNet(*s, 0);
    addPatch(*s, *net, 0, 0, 0, 3, 3, 10, 0);
    addPatch(*s, *net, 0, 70, 0, 3, 3, 10, 100);
    // A third patch that sits exactly on the first one (closest distance 0).
    addPatch(*s, *net, 0, 0, 0, 1, 1, 10, 200);
    kyNetGeodesic g(s.get());
    for (bool partNodes : {false, true}) {
        SCOPED_TRACE(partNodes ? "part nodes" : "quadrangles");
        const int stride = partNodes ? 4 : 5;
        const std::vector<float> rec =
            partNodes ? g.partNodeDistances(0, 0) : g.quadDistances(0, {}, 0, true, 0, 1);
        ASSERT_EQ(rec.size(), size_t(19) * stride);
        for (int k = 0; k < 19; ++k) {
            EXPECT_TRUE(std::isfinite(rec[k * stride + 3])) << k;
            EXPECT_LT(rec[k * stride + 3], 1000.0f) << k;
            EXPECT_GE(rec[k * stride + 3], straight(rec, stride, 0, k) - 1e-3) << k;
        }
        EXPECT_EQ(rec[18 * stride + 3], 0.0f); // on the start's point
        // The nearest quadrangle of the far patch: straight from the start's
        // row (the repair joins every pair closer than F x 40).
        EXPECT_FLOAT_EQ(rec[9 * stride + 3], 70.0f);
    }
    expectWithinBound(g, 0, 19, kOctileBound, false);
}

// Modes of the kept graph, the fall-back to part 1, the warning, and the
// value of a quadrangle (mean over its corner nodes).
TEST(NetGeodesic, KeptGraphModesValuesAndMissingNet)
{
    kyUnattendedPrompts& prompts = unattendedPrompts();
    prompts.clearTranscript();
    auto s = sceneWithParts(3);
    kyCalcNet* net = addNet(*s, 0);
    addPatch(*s, *net, 1, 0, 0, 2, 1, 10, 0);
    addPatch(*s, *net, 2, 0, 0, 1, 1, 10, 100);
    kyNetGeodesic g(s.get());

    // Values: node c's value is c (second float); quadrangle 0 holds nodes
    // 0, 1, 3, 4, quadrangle 1 nodes 1, 2, 4, 5.
    QVector<QPair<float, float>> values;
    for (int c = 0; c < s->complexNodes.size(); ++c)
        values.append({-1.0f, float(c)});
    std::vector<float> r = g.quadDistances(0, values, values.size(), true, 0, 1); // part 0: none -> part 1
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[4], 2.0f);
    EXPECT_EQ(r[9], 3.0f);
    EXPECT_EQ(r[8], 10.0f);
    const kyNetGraph* kept = g.keptGraph();
    ASSERT_TRUE(kept);
    // Entries beyond the given count count as 0.
    r = g.quadDistances(1, values, 1, true, 1, 0);
    EXPECT_EQ(g.keptGraph(), kept);
    EXPECT_EQ(r[4], 0.0f);
    EXPECT_EQ(r[3], 10.0f);
    EXPECT_EQ(r[8], 0.0f);
    // Mode 0 for another part builds that part's graph.
    r = g.quadDistances(0, values, values.size(), true, 2, 0);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[3], 0.0f); // a single quadrangle: one record, distance 0
    // A start outside the vertices gives nothing.
    EXPECT_TRUE(g.quadDistances(5, values, values.size(), true, 2, 1).empty());
    EXPECT_TRUE(g.partNodeDistances(5, 2).empty());
    EXPECT_TRUE(g.partNodeDistances(0, 0).empty()); // no quadrangle on the part
    EXPECT_TRUE(prompts.transcript().isEmpty());
    // Mode 2 frees the graph without a word.
    EXPECT_TRUE(g.quadDistances(0, values, values.size(), true, 7, 2).empty());
    EXPECT_FALSE(g.hasKeptGraph());
    EXPECT_TRUE(prompts.transcript().isEmpty());

    // No quadrangle on the part nor on part 1: the warning, and the kept graph stays.
    g.quadDistances(0, values, values.size(), true, 2, 1);
    ASSERT_TRUE(g.hasKeptGraph());
    const kyNetGraph* keptNow = g.keptGraph();
    EXPECT_TRUE(g.quadDistances(0, values, values.size(), true, 4, 1).empty() == false); // part 1 stands in
    auto other = sceneWithParts(2);
    kyCalcNet* onlyPart0 = addNet(*other, 0);
    addPatch(*other, *onlyPart0, 0, 0, 0, 1, 1, 10, 0);
    kyNetGeodesic h(other.get());
    ASSERT_EQ(h.quadDistances(0, {}, 0, true, 0, 1).size(), 5u);
    keptNow = h.keptGraph();
    prompts.clearTranscript();
    EXPECT_TRUE(h.quadDistances(0, {}, 0, true, 3, 1).empty());
    EXPECT_EQ(h.keptGraph(), keptNow);
    EXPECT_EQ(prompts.transcript(), QStringList{QStringLiteral("Error: \r\nComputation net is missing ")});
    prompts.clearTranscript();
}

// The generated lap joint's net 0 (2 x 2 quadrangles per plate): on a square
// grid every distance is the straight one; on the default 9 x 7 grid the
// diagonals that the running bound leaves out keep the distances within the
// four-neighbour bound.
TEST(NetGeodesic, GeneratedFlatNet)
{
    struct Case {
        const char* grid;
        double bound;
    };
    for (const Case& c : {Case{"--grid=9x9", 1.0 + 1e-6}, Case{"--grid=9x7", std::sqrt(2.0)}}) {
        SCOPED_TRACE(c.grid);
        QString dir;
        auto gen = generate(QStringLiteral("geodesic"), {QString::fromLatin1(c.grid)}, dir);
        ASSERT_TRUE(gen);
        auto scene = open(dir);
        ASSERT_TRUE(scene->netSet && scene->netSet->defaultNet());
        kyNetGeodesic g(scene.get());
        for (int part = 0; part < 2; ++part) {
            expectWithinBound(g, part, 4, c.bound, false);
            expectWithinBound(g, part, 4, 1.0 + 1e-6, true);
        }
        if (gen->ny() == 7) {
            // Quadrangle points 60 apart along x, 45 along y: the diagonal
            // 1 -> 2 (75) exceeds 1.5 x the shortest edge and is not an edge
            // of the quadrangle graph, but is one of the part graph.
            EXPECT_FLOAT_EQ(g.quadDistances(1, {}, 0, true, 0, 1)[2 * 5 + 3], 105.0f);
            EXPECT_FLOAT_EQ(g.partNodeDistances(1, 0)[2 * 4 + 3], 75.0f);
        }
    }
}
