/*
 * Answers nearest-point queries with a tree of bounding boxes over its own copy of the points. The
 * constructor fills m_order with list positions and build reorders them in place, so a tree node
 * stands for a contiguous range of m_order while the points themselves never move. A query walks
 * the tree from node 0, keeps its best candidates in a bounded heap and skips boxes that lie too
 * far away.
 */
#include "kyNearestPointIndex.h"

#include <algorithm>
#include <cfloat>
#include <numeric>

namespace {

float coordinate(const kyV3d& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

} // namespace

kyNearestPointIndex::kyNearestPointIndex(const std::vector<kyV3d>& points)
    : m_points(points)
{
    m_order.resize(points.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (!m_order.empty())
        build(0, int(m_order.size()));
}

std::vector<int> kyNearestPointIndex::nearest(const kyV3d& p, int k) const
{
    if (k <= 0 || m_nodes.empty())
        return {};
    std::vector<Candidate> heap;
    heap.reserve(std::min(size_t(k), m_points.size()));
    search(0, p, size_t(k), heap);
    // The heap keeps its worst candidate in front, so sort_heap leaves the nearest one first.
    std::sort_heap(heap.begin(), heap.end());
    std::vector<int> out;
    out.reserve(heap.size());
    for (const Candidate& c : heap)
        out.push_back(c.index);
    return out;
}

int kyNearestPointIndex::build(int first, int end)
{
    const int index = int(m_nodes.size());
    // Taking the slot before the recursion makes the root node 0. The node is filled in a local
    // and stored at the end, because building the children can reallocate m_nodes and a reference
    // into it would dangle.
    m_nodes.emplace_back();
    Node node;
    node.first = first;
    node.end = end;
    node.lo = node.hi = m_points[size_t(m_order[size_t(first)])];
    for (int i = first; i < end; ++i) {
        const kyV3d& q = m_points[size_t(m_order[size_t(i)])];
        node.lo = kyV3d(std::min(node.lo.x, q.x), std::min(node.lo.y, q.y), std::min(node.lo.z, q.z));
        node.hi = kyV3d(std::max(node.hi.x, q.x), std::max(node.hi.y, q.y), std::max(node.hi.z, q.z));
    }
    // A range of up to 8 points stays a leaf. Splitting at the middle position, 9 points into 4
    // and 5, leaves neither half empty, so the recursion ends even when all points coincide.
    if (end - first > 8) {
        const kyV3d extent = node.hi - node.lo;
        const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
        const int middle = first + (end - first) / 2;
        std::nth_element(m_order.begin() + first, m_order.begin() + middle, m_order.begin() + end,
                         [&](int a, int b) {
                             return coordinate(m_points[size_t(a)], axis) < coordinate(m_points[size_t(b)], axis);
                         });
        node.left = build(first, middle);
        node.right = build(middle, end);
    }
    m_nodes[size_t(index)] = node;
    return index;
}

// Squared, to be comparable with Candidate::distance; an axis on which p lies within the box's
// range adds 0.
float kyNearestPointIndex::boxDistance(const Node& n, const kyV3d& p)
{
    const float dx = std::max({n.lo.x - p.x, 0.0f, p.x - n.hi.x});
    const float dy = std::max({n.lo.y - p.y, 0.0f, p.y - n.hi.y});
    const float dz = std::max({n.lo.z - p.z, 0.0f, p.z - n.hi.z});
    return dx * dx + dy * dy + dz * dz;
}

void kyNearestPointIndex::search(int index, const kyV3d& p, size_t k, std::vector<Candidate>& heap) const
{
    const Node& n = m_nodes[size_t(index)];
    // A box whose nearest corner is farther than the k-th point found cannot
    // improve the list (an equally near point may, by its list position; the
    // margin keeps rounding of the box distance from losing it).
    if (heap.size() == k && boxDistance(n, p) > heap.front().distance * 1.0001f + FLT_MIN)
        return;
    if (n.left < 0) {
        for (int i = n.first; i < n.end; ++i) {
            const int at = m_order[size_t(i)];
            const Candidate c{(m_points[size_t(at)] - p).squaredLength(), at};
            if (heap.size() < k) {
                heap.push_back(c);
                std::push_heap(heap.begin(), heap.end());
            } else if (c < heap.front()) {
                std::pop_heap(heap.begin(), heap.end());
                heap.back() = c;
                std::push_heap(heap.begin(), heap.end());
            }
        }
        return;
    }
    // The nearer box goes first, so that the heap fills with close points early and the other box
    // can be skipped more often.
    const bool leftFirst = boxDistance(m_nodes[size_t(n.left)], p) <= boxDistance(m_nodes[size_t(n.right)], p);
    search(leftFirst ? n.left : n.right, p, k, heap);
    search(leftFirst ? n.right : n.left, p, k, heap);
}
