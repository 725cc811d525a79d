#pragma once
// Point-in-polygon location for the lasso selection. The polygon is prepared
// once as horizontal slabs cut at every vertex height and every height where
// two edges cross; each slab keeps the edges spanning it from left to right.
// A query is two binary searches and the even-odd rule, so self-intersecting
// polygons are handled. Queries allocate nothing.

#include <vector>

class kyPolygonLocator
{
public:
    // count vertices, each two floats (x, y), borrowed: the caller keeps them
    // alive while the locator is used. Edge i runs from vertex i to vertex
    // i + 1, the last one back to vertex 0.
    kyPolygonLocator(int count, const float* vertices);
    ~kyPolygonLocator();
    kyPolygonLocator(const kyPolygonLocator&) = delete;
    kyPolygonLocator& operator=(const kyPolygonLocator&) = delete;

    // Even-odd inside test. Points on the bounding box count; a point on an
    // edge counts as lying right of it. A polygon without any slab (all
    // vertices at one height, or a vertex that is no finite number) contains
    // nothing.
    bool contains(float x, float y) const;

    struct Slab {
        float y;                // lower height of the slab
        std::vector<int> edges; // edges spanning it, left to right
    };
    const std::vector<Slab>& slabs() const { return m_slabs; }
    float minX() const { return m_minX; }
    float minY() const { return m_minY; }
    float maxX() const { return m_maxX; }
    float maxY() const { return m_maxY; }

private:
    // Positive when (x, y) lies right of the upward edge i, negative left.
    double edgeSide(double x, double y, int i) const;

    int m_count = 0;
    const float* m_vertices = nullptr;
    float m_minX = 0.0f;
    float m_minY = 0.0f;
    float m_maxX = 0.0f;
    float m_maxY = 0.0f;
    std::vector<Slab> m_slabs;
};
