#include "common/kyPolygonLocator.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

struct Edge {
    double ax, ay; // lower end
    double bx, by; // upper end
    double slope;  // dx / dy
    double xAt(double y) const { return ax + (y - ay) * slope; }
};

} // namespace

kyPolygonLocator::kyPolygonLocator(int count, const float* vertices)
    : m_count(count > 0 && vertices ? count : 0), m_vertices(vertices)
{
    if (m_count == 0)
        return;
    const int n = m_count;
    const float* v = m_vertices;
    // A vertex that is no finite number has no place in the height order.
    for (int i = 0; i < 2 * n; ++i)
        if (!std::isfinite(v[i]))
            return;

    // Vertices in ascending y, then x (vertex order).
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [v](int a, int b) {
        if (v[2 * a + 1] != v[2 * b + 1])
            return v[2 * a + 1] < v[2 * b + 1];
        return v[2 * a] < v[2 * b];
    });
    m_minY = v[2 * order.front() + 1];
    m_maxY = v[2 * order.back() + 1];
    m_minX = m_maxX = v[0];
    for (int i = 1; i < n; ++i) {
        m_minX = std::min(m_minX, v[2 * i]);
        m_maxX = std::max(m_maxX, v[2 * i]);
    }

    // Upward edges; horizontal edges never span a slab.
    std::vector<Edge> edges(n);
    std::vector<int> rising; // non-horizontal edges by their lower height
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const bool iLow = v[2 * i + 1] <= v[2 * j + 1];
        const int lo = iLow ? i : j;
        const int hi = iLow ? j : i;
        Edge& e = edges[i];
        e.ax = v[2 * lo];
        e.ay = v[2 * lo + 1];
        e.bx = v[2 * hi];
        e.by = v[2 * hi + 1];
        e.slope = e.by > e.ay ? (e.bx - e.ax) / (e.by - e.ay) : 0.0;
        if (e.by > e.ay)
            rising.push_back(i);
    }
    std::stable_sort(rising.begin(), rising.end(),
                     [&edges](int a, int b) { return edges[a].ay < edges[b].ay; });

    // Pending heights: every distinct vertex height; crossing heights join as
    // the sweep finds them.
    std::set<float> heights;
    for (int i = 0; i < n; ++i)
        heights.insert(v[2 * i + 1]);

    std::vector<int> active;
    std::vector<int> work;
    std::vector<double> xs;

    // Sorts the list by x at height y.
    auto sortByX = [&edges, &xs](std::vector<int>& list, double y) {
        xs.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i)
            xs[i] = edges[list[i]].xAt(y);
        for (size_t i = 1; i < list.size(); ++i) {
            const int e = list[i];
            const double xe = xs[i];
            size_t k = i;
            while (k > 0 && xe < xs[k - 1]) {
                list[k] = list[k - 1];
                xs[k] = xs[k - 1];
                --k;
            }
            list[k] = e;
            xs[k] = xe;
        }
    };
    // Every pair of the list whose order is inverted at height y crosses
    // between y and the list's own height; a crossing strictly between lo and
    // hi is added to the pending heights. True when one was added.
    auto findCrossings = [&edges, &work, &xs, &heights](const std::vector<int>& list, double y,
                                                        double lo, float hi) {
        bool added = false;
        const float low = float(lo);
        work = list;
        xs.resize(work.size());
        for (size_t i = 0; i < work.size(); ++i)
            xs[i] = edges[work[i]].xAt(y);
        for (size_t i = 1; i < work.size(); ++i) {
            const int e = work[i];
            const double xe = xs[i];
            size_t k = i;
            while (k > 0 && xe < xs[k - 1]) {
                const Edge& p = edges[e];
                const Edge& q = edges[work[k - 1]];
                const double ds = p.slope - q.slope;
                if (ds != 0.0) {
                    // p.ax + (y - p.ay) p.slope = q.ax + (y - q.ay) q.slope
                    const float yc = float((q.ax - p.ax + p.ay * p.slope - q.ay * q.slope) / ds);
                    if (yc > low && yc < hi && heights.insert(yc).second)
                        added = true;
                }
                work[k] = work[k - 1];
                xs[k] = xs[k - 1];
                --k;
            }
            work[k] = e;
            xs[k] = xe;
        }
        return added;
    };
    size_t nextRising = 0;
    while (!heights.empty()) {
        const float H = *heights.begin();
        heights.erase(heights.begin());
        if (heights.empty())
            break; // the top height starts no slab
        const double h = H;

        // Edges that end at or below H leave, edges that start at H enter.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&edges, h](int e) { return edges[e].by <= h; }),
                     active.end());
        while (nextRising < rising.size() && edges[rising[nextRising]].ay <= h) {
            if (edges[rising[nextRising]].by > h)
                active.push_back(rising[nextRising]);
            ++nextRising;
        }

        // Left-to-right order inside the slab: sort by x at its middle height,
        // then look for pairs that swap between H and the middle or between
        // the middle and the next height. Their crossing heights become slab
        // boundaries, which shrinks the slab; repeat until no pair swaps.
        // Insertion sorts: the order changes only where edges entered or crossed.
        for (;;) {
            const float next = *heights.begin();
            const double hn = next;
            const double mid = 0.5 * (h + hn);
            sortByX(active, mid);
            const bool above = findCrossings(active, hn, h, next);
            const bool below = findCrossings(active, h, h, next);
            if (!above && !below)
                break;
        }

        m_slabs.push_back(Slab{H, active});
    }
}

kyPolygonLocator::~kyPolygonLocator() = default;

double kyPolygonLocator::edgeSide(double x, double y, int i) const
{
    const float* v = m_vertices;
    const int j = (i + 1) % m_count;
    const bool iLow = v[2 * i + 1] <= v[2 * j + 1];
    const int lo = iLow ? i : j;
    const int hi = iLow ? j : i;
    const double ax = v[2 * lo], ay = v[2 * lo + 1];
    const double bx = v[2 * hi], by = v[2 * hi + 1];
    return (x - ax) * (by - ay) - (y - ay) * (bx - ax);
}

bool kyPolygonLocator::contains(float x, float y) const
{
    if (m_slabs.empty())
        return false;
    if (x < m_minX || x > m_maxX || y < m_minY || y > m_maxY)
        return false;

    int lo = 0;
    int hi = int(m_slabs.size()) - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (y < m_slabs[mid].y)
            hi = mid;
        else
            lo = mid;
    }
    const Slab& slab = m_slabs[m_slabs[hi].y > y ? lo : hi];
    const std::vector<int>& e = slab.edges;
    if (e.empty())
        return false;
    if (edgeSide(x, y, e.front()) < 0.0 || edgeSide(x, y, e.back()) > 0.0)
        return false;

    lo = 0;
    hi = int(e.size()) - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (edgeSide(x, y, e[mid]) < 0.0)
            hi = mid;
        else
            lo = mid;
    }
    return lo % 2 == 0;
}
