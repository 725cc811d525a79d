/*
 * Checks a point-in-polygon locator that cuts a polygon into horizontal slabs, each listing its
 * edges from left to right. Small hand-made polygons pin down the slab heights, the edge order and
 * the answers on borders and for degenerate input. Random polygons are then compared point by
 * point with a plain crossing count that shares no code with the locator. Vertices are passed as
 * x, y pairs with the vertex count, and edge i runs from vertex i to the next, wrapping at the
 * end.
 */
#include "common/kyPolygonLocator.h"
#include "common/kyRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Even-odd crossing count: edges with lowY <= y < highY whose x at y lies left of the point.
bool bruteForceContains(const std::vector<float>& v, float px, float py)
{
    const int n = int(v.size() / 2);
    bool inside = false;
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        double ax = v[2 * i], ay = v[2 * i + 1], bx = v[2 * j], by = v[2 * j + 1];
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        // The half-open range counts a vertex between two stacked edges once, and drops horizontal
        // edges, so by - ay below is never zero.
        if (!(ay <= py && py < by))
            continue;
        const double x = ax + (py - ay) * (bx - ax) / (by - ay);
        if (x < px)
            inside = !inside;
    }
    return inside;
}

float uniform01()
{
    return float(kyRand()) / 32767.0f;
}

} // namespace

TEST(PolygonLocator, SquareHasOneSlab)
{
    const float sq[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    kyPolygonLocator loc(4, sq);
    ASSERT_EQ(loc.slabs().size(), 1u);
    EXPECT_EQ(loc.slabs()[0].y, 0.0f);
    // Edge 3 is the left side and edge 1 the right; the horizontal edges 0 and 2 are in no slab.
    EXPECT_EQ(loc.slabs()[0].edges, (std::vector<int>{3, 1}));
    EXPECT_EQ(loc.minX(), 0.0f);
    EXPECT_EQ(loc.maxY(), 1.0f);
    // Borders count as inside here, unlike in bruteForceContains: at (0, 0.5) its test 0 < 0 fails
    // and it answers false.
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {0.5f, 0.5f, true},  {1.5f, 0.5f, false}, {0.5f, -0.1f, false},
        {0.0f, 0.5f, true},  // on the left edge
        {1.0f, 0.5f, true},  // on the right edge: on its right side, not beyond it
        {0.5f, 0.0f, true},  // on the bottom of the box
        {0.5f, 1.0f, true},  // on the top of the box
        {1.0f, 1.0f, true},  {-0.001f, 0.5f, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loc.contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(PolygonLocator, FigureEightGetsASlabAtTheCrossing)
{
    // Two triangles meeting where the edges 0 and 2 cross at (1, 1).
    const float bowTie[8] = {0, 0, 2, 2, 2, 0, 0, 2};
    kyPolygonLocator loc(4, bowTie);
    ASSERT_EQ(loc.slabs().size(), 2u);
    EXPECT_EQ(loc.slabs()[0].y, 0.0f);
    EXPECT_EQ(loc.slabs()[1].y, 1.0f);
    // At y = 0.5 the edges 3, 0, 2, 1 lie at x = 0, 0.5, 1.5, 2; above the crossing 0 and 2 change
    // places. The point (1, 0.5) has two edges to its left, hence outside.
    EXPECT_EQ(loc.slabs()[0].edges, (std::vector<int>{3, 0, 2, 1}));
    EXPECT_EQ(loc.slabs()[1].edges, (std::vector<int>{3, 2, 0, 1}));
    EXPECT_TRUE(loc.contains(0.3f, 1.0f));
    EXPECT_TRUE(loc.contains(1.7f, 1.0f));
    EXPECT_TRUE(loc.contains(0.2f, 0.5f));
    EXPECT_TRUE(loc.contains(1.8f, 1.5f));
    EXPECT_FALSE(loc.contains(1.0f, 0.5f));
    EXPECT_FALSE(loc.contains(1.0f, 1.5f));
}

TEST(PolygonLocator, DegeneratePolygons)
{
    // All vertices share one height, so no slab arises and even a point on the line is outside.
    const float flat[6] = {0, 1, 2, 1, 5, 1};
    kyPolygonLocator flatLoc(3, flat);
    EXPECT_TRUE(flatLoc.slabs().empty());
    EXPECT_FALSE(flatLoc.contains(1, 1));
    EXPECT_FALSE(flatLoc.contains(9, 9));

    kyPolygonLocator none(0, nullptr);
    EXPECT_FALSE(none.contains(0, 0));

    // A single NaN coordinate empties the whole polygon.
    const float withNan[8] = {0, 0, 1, 0, NAN, 1, 0, 1};
    kyPolygonLocator nanLoc(4, withNan);
    EXPECT_TRUE(nanLoc.slabs().empty());
    EXPECT_FALSE(nanLoc.contains(0.5f, 0.5f));

    const float segment[4] = {0, 0, 1, 1};
    kyPolygonLocator seg(2, segment);
    EXPECT_FALSE(seg.contains(0.2f, 0.7f));
}

TEST(PolygonLocator, AgreesWithBruteForceOnRandomPolygons)
{
    // The fixed seed lets a failing round be repeated.
    kySrand(2024);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        const int n = 3 + round % 40;
        std::vector<float> v(2 * n);
        const bool grid = round % 3 == 0; // shared heights, horizontal edges, duplicates
        for (int i = 0; i < n; ++i) {
            if (grid) {
                v[2 * i] = float(kyRand() % 6) * 0.2f;
                v[2 * i + 1] = float(kyRand() % 6) * 0.2f;
            } else {
                v[2 * i] = uniform01();
                v[2 * i + 1] = uniform01();
            }
        }
        // Vertex 1 repeats vertex 0, giving an edge of no length, and vertex 4 returns to vertex
        // 2; index 9 needs at least five vertices.
        if (round % 5 == 1 && n > 4) { // repeated vertices
            v[2] = v[0];
            v[3] = v[1];
            v[8] = v[4];
            v[9] = v[5];
        }
        kyPolygonLocator loc(n, v.data());
        for (int k = 0; k < 400; ++k) {
            // The margin of 0.1 also yields points beyond the polygon's box.
            const float x = uniform01() * 1.2f - 0.1f;
            const float y = uniform01() * 1.2f - 0.1f + 1e-4f;
            ASSERT_EQ(loc.contains(x, y), bruteForceContains(v, x, y))
                << "round " << round << " n " << n << " point " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 300 * 400);
}
