#include "kyNetGraph.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

kyNetGraph::kyNetGraph(int vertexCount)
    : m_count(vertexCount > 0 ? vertexCount : 0)
    , m_lists(static_cast<size_t>(m_count))
{
}

void kyNetGraph::addEdge(int i, int j, double weight)
{
    if (i < 0 || j < 0 || i >= m_count || j >= m_count || i == j)
        return;
    for (const Entry& e : m_lists[i])
        if (e.vertex == j)
            return;
    m_lists[i].push_back({j, weight});
    m_lists[j].push_back({i, weight});
}

float kyNetGraph::pointDistance(const float* a, const float* b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<double> kyNetGraph::shortestDistances(int start, const std::vector<float>& points, bool metric)
{
    (void)metric; // plain distances either way
    return distances(start, points, 4, 20.0);
}

std::vector<double> kyNetGraph::shortestDistancesWeighted(int start, const std::vector<float>& points)
{
    return distances(start, points, 3, 3.0);
}

std::vector<double> kyNetGraph::distances(int start, const std::vector<float>& points, int stride,
                                          double factor)
{
    if (start < 0 || start >= m_count || points.size() < static_cast<size_t>(m_count) * stride)
        return {};
    connect(start, points, stride, factor);
    return dijkstra(start);
}

// The vertices reached from the start by the edges are walked in the order
// they are found. While some are unreached, the closest reached-unreached
// pair at distance b is found, and every reached-unreached pair closer than
// factor x b gets a straight edge; the closest pair is always joined, also
// when b is 0 (two points at one place), so every round reaches a further
// vertex and the rounds end after at most one per vertex.
void kyNetGraph::connect(int start, const std::vector<float>& points, int stride, double factor)
{
    m_repairRounds = 0;
    std::vector<char> reached(static_cast<size_t>(m_count), 0);
    std::vector<int> list;
    list.reserve(static_cast<size_t>(m_count));
    list.push_back(start);
    reached[start] = 1;
    size_t walked = 0;
    auto walk = [&]() {
        for (; walked < list.size(); ++walked)
            for (const Entry& e : m_lists[list[walked]])
                if (!reached[e.vertex]) {
                    reached[e.vertex] = 1;
                    list.push_back(e.vertex);
                }
    };
    walk();
    const float* p = points.data();
    while (static_cast<int>(list.size()) < m_count && m_repairRounds < m_count) {
        ++m_repairRounds;
        double b = std::numeric_limits<double>::max();
        int closestR = -1, closestU = -1;
        for (int r : list)
            for (int u = 0; u < m_count; ++u) {
                if (reached[u])
                    continue;
                const double d = pointDistance(p + static_cast<size_t>(r) * stride,
                                               p + static_cast<size_t>(u) * stride);
                if (d < b) {
                    b = d;
                    closestR = r;
                    closestU = u;
                }
            }
        if (closestR < 0)
            break; // no finite distance (points not numbers): nothing to join
        const double bound = factor * b;
        const size_t reachedNow = list.size();
        for (size_t k = 0; k < reachedNow; ++k) {
            const int r = list[k];
            for (int u = 0; u < m_count; ++u) {
                if (reached[u])
                    continue;
                const double d = pointDistance(p + static_cast<size_t>(r) * stride,
                                               p + static_cast<size_t>(u) * stride);
                if (d < bound || (r == closestR && u == closestU))
                    addEdge(r, u, d);
            }
        }
        walked = 0;
        walk();
    }
}

std::vector<double> kyNetGraph::dijkstra(int start) const
{
    std::vector<double> dist(static_cast<size_t>(m_count), std::numeric_limits<double>::max());
    dist[start] = 0.0;
    using Item = std::pair<double, int>; // ties leave by the smaller vertex
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    heap.push({0.0, start});
    while (!heap.empty()) {
        const int u = heap.top().second;
        heap.pop();
        for (const Entry& e : m_lists[u]) {
            const double d = dist[u] + e.weight;
            if (d < dist[e.vertex]) {
                dist[e.vertex] = d;
                heap.push({d, e.vertex});
            }
        }
    }
    return dist;
}
